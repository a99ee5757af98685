# SPDX-License-Identifier: MIT
"""pexa-capture's verdict against pexa-sim, on the binaries of the build
tree: the asked time ends a run in the middle of a silent device's poll,
which is neither written nor recorded as ended; a run that finished no poll
never passes, whether its time went on --get's reads, on a poll cut short
or on a signal, while a device lost keeps its own status; and replies out
of step fail the check asked for them."""

import json
import signal
import subprocess
import time
import xml.etree.ElementTree as ElementTree

from capture_test import CAPTURE, Device, capture, failed_checks, polls_ended, summary_of, valid
from desktop import check, run_test, wait_for, wire_log_events

# A silent device's poll: eight reads of 1 s each.
SILENT_POLL_SECONDS = 8


def time_up_mid_poll(artifacts):
    with Device(artifacts, "time-up", "--silent") as device:
        record = artifacts / "time-up-recorded.log"
        started = time.monotonic()
        status, lines, errors = capture(artifacts, "time-up", "--seconds", "1", "--record",
                                        str(record), device.path)
        took = time.monotonic() - started
    print(f"--seconds 1 against a silent device: ended after {took:.2f} s")
    check(took < SILENT_POLL_SECONDS / 2,
          f"--seconds 1 took {took:.2f} s: the silent poll was not cut at the asked time")
    valid(artifacts, "time-up")
    check(len(lines) == 1, f"a poll cut at the asked time was written: {lines[0][:120]}")
    summary = summary_of("time-up", lines)
    check(summary["polls"] == 0 and summary["seconds"] < 2, f"the summary: {lines[-1]}")
    check(polls_ended(record) == [], "the recording ends the poll cut short")
    check(record.read_text().splitlines()[-1].split()[1] == "close",
          "the recording does not end with the close")
    check(status == 1, f"status {status}, stderr {errors!r}")


def junit_failures(path):
    return {case.get("name"): case.find("failure") is not None
            for case in ElementTree.parse(path).getroot().iter("testcase")}


def no_poll_finished(artifacts):
    checks = ["--max-short", "0", "--max-timeouts", "0"]
    cases = [
        # name, pexa-sim's fault, how the run ends, its status
        ("dead-get", ["--silent"], ["--seconds", "1", "--get"], 1),
        ("dead-get-short", ["--silent"], ["--seconds", "0.04", "--get"], 1),
        ("dead-signalled", ["--silent"], ["--signal"], 1),
        # Hung up in --get's reads and never back: the device's fate first.
        ("lost-in-get", ["--hangup-after", "1"], ["--seconds", "2", "--get"], 4),
    ]
    for name, fault, ending, expected in cases:
        junit = artifacts / f"{name}.xml"
        with Device(artifacts, name, *fault) as device:
            if ending == ["--signal"]:
                status, lines, errors = signalled_in_first_poll(artifacts, name, device, junit,
                                                                checks)
            else:
                status, lines, errors = capture(artifacts, name, *ending, *checks, "--junit",
                                                str(junit), device.path)
        valid(artifacts, name)
        summary = summary_of(name, lines)
        check(status == expected and summary["exit_status"] == expected
              and summary["verdict"] == "fail",
              f"{name}: status {status}, expected {expected}, summary {lines[-1]}")
        check(summary["polls"] == 0 and "min-polls" in failed_checks(summary),
              f"{name}: the summary {lines[-1]}")
        check("pexa-capture: check failed: min-polls: 0 polls, at least 1 allowed" in errors,
              f"{name}: stderr {errors!r}")
        check(junit_failures(junit).get("min-polls") is True,
              f"{name}: the JUnit report's cases {junit_failures(junit)}")


def signalled_in_first_poll(artifacts, name, device, junit, checks):
    output = artifacts / f"{name}.jsonl"
    run = subprocess.Popen([str(CAPTURE), "--quiet", "--output", str(output), *checks, "--junit",
                            str(junit), device.path],
                           stderr=subprocess.PIPE, text=True)
    wait_for(lambda: device.log.exists() and ("rx", 0x41, b"") in wire_log_events(device.log), 10,
             "the first frame request")
    run.send_signal(signal.SIGTERM)
    errors = run.communicate(timeout=10)[1]
    return run.returncode, output.read_text().splitlines(), errors


def out_of_step(artifacts):
    with Device(artifacts, "extra", "--extra", "3") as device:
        status, lines, errors = capture(artifacts, "extra", "--polls", "5", "--max-out-of-step",
                                        "0", device.path)
    check(status == 1, f"status {status}, stderr {errors!r}")
    valid(artifacts, "extra")
    summary = summary_of("extra", lines)
    check(failed_checks(summary) == ["max-out-of-step"], f"the summary {lines[-1]}")
    check(f"pexa-capture: check failed: max-out-of-step: {summary['out_of_step_polls']} "
          "out-of-step polls, at most 0 allowed" in errors, f"stderr {errors!r}")
    check(summary["out_of_step_polls"] == sum(json.loads(line)["out_of_step"] for line in lines[:-1]),
          f"the summary counts other polls out of step than the lines: {lines[-1]}")


def body(artifacts):
    time_up_mid_poll(artifacts)
    no_poll_finished(artifacts)
    out_of_step(artifacts)


if __name__ == "__main__":
    run_test("capture_verdict", body)
