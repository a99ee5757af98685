# SPDX-License-Identifier: MIT
"""pexa-capture of the build tree against pexa-sim, without a display: each
documented exit status from the device's behaviour, the lines byte for byte
against the simulator's wire log, every line valid against the shipped
schema, SIGINT mid-run ending with a summary and the line put back (the poll
it cut short as absent from the recording's whole polls as from the lines),
and a recording cut off by a file size limit ending the run with status 2
after polling on, as one whose file takes no more before the stop does
without the stop's wait counted in the run's time; outputs that would
overwrite each other or reach the device refused before anything is touched,
"-" as standard output, and a FIFO's reader waited for."""

import fcntl
import functools
import json
import os
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

from desktop import check, run_cases, stty, wait_for, wire_log_events
from poll_table import poll_requests
from wire_log import polls_ended  # scripts/lib, on the path desktop sets

BUILD = Path(os.environ["PEXA_BUILD_DIR"])
SOURCE = Path(os.environ["PEXA_SOURCE_DIR"])
CAPTURE = BUILD / "src/capture/pexa-capture"
SIM = BUILD / "tools/pexa-sim/pexa-sim"
SCHEMA = SOURCE / "docs/pexa-capture.schema.json"
VALIDATOR = SOURCE / "tests/capture/validate_json_lines.py"


class Device:
    """pexa-sim on a pty of its own, ended with the test."""

    def __init__(self, artifacts, name, *options):
        self.log = artifacts / f"{name}-wire.log"
        # pexa-capture opens the device by a link of this test's own: a
        # device that went away cannot come back as another test's terminal
        # that took its number.
        self.path = str(artifacts / f"{name}-device")
        self.process = subprocess.Popen([str(SIM), "--log", str(self.log), "--link", self.path,
                                         *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        terminal = self.process.stdout.readline().decode().strip()
        check(terminal.startswith("/dev/"), f"{name}: pexa-sim gave no device path")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)

    def wire(self):
        """The bytes received, and each request with its whole reply, in order."""
        events = wire_log_events(self.log)
        received = bytes(byte for kind, byte, _ in events if kind == "rx")
        replies, answered = [], None
        for kind, byte, data in events:
            if kind == "rx":
                answered = (byte, b"")
                replies.append(answered)
            elif kind == "tx":
                replies[-1] = (byte, data)
        return received, replies


def capture(artifacts, name, *arguments, timeout=60):
    """Runs pexa-capture to its end: its status, its lines, its standard error."""
    output = artifacts / f"{name}.jsonl"
    result = subprocess.run([str(CAPTURE), "--quiet", "--output", str(output), *arguments],
                            capture_output=True, text=True, timeout=timeout)
    (artifacts / f"{name}.stderr").write_text(result.stderr)
    lines = output.read_text().splitlines() if output.exists() else []
    return result.returncode, lines, result.stderr


def valid(artifacts, name):
    result = subprocess.run([sys.executable, str(VALIDATOR), str(SCHEMA),
                             str(artifacts / f"{name}.jsonl")], capture_output=True, text=True)
    check(result.returncode == 0, f"{name}: lines the schema refuses:\n{result.stdout}{result.stderr}")


def summary_of(name, lines):
    check(lines, f"{name}: no lines written")
    summary = json.loads(lines[-1])
    check(summary["type"] == "summary", f"{name}: the last line is no summary: {lines[-1]}")
    return summary


def failed_checks(summary):
    return sorted(c["name"] for c in summary["checks"] if not c["held"])


def normal_run(artifacts):
    requests = poll_requests()
    with Device(artifacts, "normal") as device:
        settings_found = stty(device.path, "-g")
        status, lines, errors = capture(
            artifacts, "normal", "--polls", "10", "--get", "--min-rate", "5", "--max-short", "0",
            "--max-timeouts", "0", "--max-lost", "0", device.path)
        check(status == 0, f"a normal device: status {status}, {errors.strip()}")
        valid(artifacts, "normal")
        check(stty(device.path, "-g") == settings_found, "the line settings were not put back")
        received, replies = device.wire()
    check(received == bytes([0x00, 0x01]) + requests * 10,
          f"the wire order: {received.hex(' ')}")
    objects = [json.loads(line) for line in lines]
    check([o["type"] for o in objects] == ["get"] + ["poll"] * 10 + ["summary"],
          f"the lines' types: {[o['type'] for o in objects]}")
    # Every reply, in wire order, is in the lines as the simulator sent it.
    sent = iter(replies)
    ident = objects[0]["registers"]
    for reg in ("0", "1"):
        request, reply = next(sent)
        check(request == int(reg) and ident[reg] == reply[0], f"register {reg}: {ident[reg]}, sent {reply.hex()}")
    for poll in objects[1:-1]:
        request, frame = next(sent)
        check(request == 0x41 and bytes(poll["frame"]["samples"]) == frame and poll["frame"]["length"] == 256,
              f"poll {poll['sequence']}: the frame differs from the one sent")
        for reg in requests[1:]:
            request, reply = next(sent)
            check(request == reg and poll["registers"][str(reg)] == reply[0],
                  f"poll {poll['sequence']}, register {reg}: {poll['registers'][str(reg)]}, sent {reply.hex()}")
    summary = objects[-1]
    check((summary["polls"], summary["whole_frames"], summary["verdict"]) == (10, 10, "pass"),
          f"the summary: {lines[-1]}")


# name, pexa-sim's fault, pexa-capture's bounds and checks, status, failed checks
FAULTY_DEVICES = [
    ("short", ["--short", "200"], ["--polls", "3", "--max-short", "0"], 1, ["max-short"]),
    ("silent", ["--silent"], ["--polls", "1", "--max-timeouts", "0", "--max-short", "0"], 1,
     ["max-short", "max-timeouts"]),
    # Random bytes in place of the replies: the counts cannot tell them.
    ("garbage", ["--garbage", "1", "--seed", "7"], ["--polls", "3", "--max-short", "0"], 0, []),
    # Gone after three polls and a half, and never back.
    ("hangup", ["--hangup-after", "28"], ["--seconds", "2", "--max-lost", "0"], 4, ["max-lost"]),
]


def faulty_device(artifacts, name, fault, arguments, expected, failing):
    with Device(artifacts, name, *fault) as device:
        status, lines, errors = capture(artifacts, name, *arguments, device.path)
    valid(artifacts, name)
    summary = summary_of(name, lines)
    check(status == expected and summary["exit_status"] == expected,
          f"{name}: status {status}, summary {summary['exit_status']}, expected {expected}")
    check(failed_checks(summary) == failing, f"{name}: failed checks {failed_checks(summary)}")
    for failed in failing:
        check(f"pexa-capture: check failed: {failed}: " in errors, f"{name}: stderr {errors!r}")


def no_device(artifacts):
    status, lines, errors = capture(artifacts, "missing", "--polls", "3", str(artifacts / "no-such-device"))
    check(status == 3, f"a missing device: status {status}")
    check("couldn't open port for device" in errors and "reason: No such file or directory" in errors,
          f"a missing device: stderr {errors!r}")
    check(summary_of("missing", lines)["device"] == "not opened", "the summary does not say so")


def interrupted(artifacts):
    # Paced, a poll fills nearly all of its 50 ms: the signal comes in the
    # middle of one, whose reads it ends at once.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        name = f"interrupted-{sig.name}"
        with Device(artifacts, name, "--pace-baud", "57600") as device:
            settings_found = stty(device.path, "-g")
            output = artifacts / f"{name}.jsonl"
            record = artifacts / f"{name}-recorded.log"
            run = subprocess.Popen([str(CAPTURE), "--quiet", "--output", str(output), "--max-short", "0",
                                    "--max-timeouts", "0", "--max-lost", "0", "--record", str(record),
                                    device.path],
                                   stderr=subprocess.DEVNULL)
            wait_for(lambda: output.exists() and output.read_text().count("\n") >= 5, 10, "five polls")
            run.send_signal(sig)
            asked = time.monotonic()
            status = run.wait(timeout=10)
            check(time.monotonic() - asked < 2, f"{sig.name} took more than 2 s to end the run")
            check(status == 0, f"{sig.name}: status {status}")
            check(stty(device.path, "-g") == settings_found,
                  f"{sig.name}: the line settings were not put back")
        valid(artifacts, name)
        lines = output.read_text().splitlines()
        summary = summary_of(name, lines)
        check(summary["polls"] >= 5 and summary["verdict"] == "pass", f"{sig.name}: the summary {summary}")
        # The poll the signal cut short is no poll of the link's: left out.
        for line in lines[:-1]:
            poll = json.loads(line)
            check(set(poll["endings"].values()) == {"complete"} and poll["frame"]["length"] == 256,
                  f"{sig.name}: a poll cut short was written: {line[:120]}")
        # The recording keeps the cut poll's bytes, but ends no poll the
        # lines leave out.
        ended = polls_ended(record)
        check(record.read_text().splitlines()[-1].split()[1] == "close",
              f"{sig.name}: the recording does not end with the close")
        check(ended == list(range(1, summary["polls"] + 1)),
              f"{sig.name}: {summary['polls']} polls written, the recording ends polls {ended[-3:]}")


def recording_cut_off(artifacts):
    """A file size limit (ulimit -f) stops the recording with its console
    line; polling goes on to the run's end, and the status says the rig did
    not get the whole recording."""
    with Device(artifacts, "cut-off") as device:
        settings_found = stty(device.path, "-g")
        record = artifacts / "cut-off-recorded.log"
        # Room for the first line, the open and a few polls; the lines go to
        # a pipe, which no limit stops.
        limit = 8192
        run = subprocess.run(
            [str(CAPTURE), "--quiet", "--seconds", "2", "--record", str(record), device.path],
            capture_output=True, text=True, timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                  (limit, resource.RLIM_INFINITY)))
        (artifacts / "cut-off.stderr").write_text(run.stderr)
        check(run.returncode == 2, f"status {run.returncode}, stderr {run.stderr!r}")
        check(stty(device.path, "-g") == settings_found, "the line settings were not put back")
    stopped = f"stopped recording the wire log to {record}: File too large"
    check(run.stderr.count(stopped) == 1, f"stderr {run.stderr!r}")
    lines = run.stdout.splitlines()
    summary = summary_of("cut-off", lines)
    recorded = len(polls_ended(record))
    check(summary["exit_status"] == 2 and summary["polls"] > recorded + 10,
          f"{summary['polls']} polls, {recorded} recorded, summary {lines[-1]}")


def recording_stuck_at_the_stop(artifacts):
    """A FIFO whose reader never reads, its pipe filled long before the
    queue's bound: the stop gives up on the write with its console line once,
    the status says the recording is not whole, and the run's time and rate
    leave out the stop's wait."""
    fifo = artifacts / "stuck-recorded.fifo"
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        # A page's room: the log outgrows it within the first polls.
        fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
        asked = 3
        with Device(artifacts, "stuck") as device:
            status, lines, errors = capture(artifacts, "stuck", "--seconds", str(asked),
                                            "--record", str(fifo), device.path)
    finally:
        os.close(reader)
    valid(artifacts, "stuck")
    summary = summary_of("stuck", lines)
    stopped = f"stopped recording the wire log to {fifo}: the file took no more of the log within 1 s"
    check(status == 2 and summary["exit_status"] == 2 and errors.count(stopped) == 1
          and summary["seconds"] < asked + 1.5,
          f"status {status}, stderr {errors!r}, summary {lines[-1]}")


def holdings(folder):
    """Every file under folder, with its contents or its link's target."""
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.is_symlink():
            found[str(path.relative_to(folder))] = "-> " + os.readlink(path)
        elif path.is_file():
            found[str(path.relative_to(folder))] = path.read_bytes()
        else:
            found[str(path.relative_to(folder))] = "folder"
    return found


def outputs_refused(artifacts):
    """Outputs that would overwrite each other or go down the line, and a
    --frames folder holding frames already, are refused with status 2 and a
    line naming them, before any file is made or changed and before the
    device hears a byte."""
    folder = artifacts / "refused"
    (folder / "frames").mkdir(parents=True)
    (folder / "kept.jsonl").write_text("a file of the user's\n")
    (folder / "alias.jsonl").symlink_to("kept.jsonl")
    (folder / "old").mkdir()
    (folder / "old/frame-000003.png").write_bytes(b"an earlier run's frame")
    (folder / "old/notes.txt").write_text("the user's notes\n")
    with Device(artifacts, "refused") as device:
        terminal = os.path.realpath(device.path)
        cases = [
            # name, the outputs asked for, the line on standard error
            ("csv", ["-o", "x", "--csv", "x"], "-o 'x' and --csv 'x' are the same file"),
            ("junit", ["-o", "x", "--junit", "./x"], "-o 'x' and --junit './x' are the same file"),
            ("record", ["--record", "x", "-o", "x"], "-o 'x' and --record 'x' are the same file"),
            ("csv and record", ["-o", "y", "--csv", "x", "--record", "frames/../x"],
             "--csv 'x' and --record 'frames/../x' are the same file"),
            ("a link to the file", ["-o", "kept.jsonl", "--csv", "alias.jsonl"],
             "-o 'kept.jsonl' and --csv 'alias.jsonl' are the same file"),
            ("the device", ["-o", device.path], f"-o '{device.path}' is the device"),
            ("the device's terminal", ["-o", "y", "--csv", terminal],
             f"--csv '{terminal}' is the device"),
            ("a frame", ["-o", "frames/frame-000001.png", "--frames", "frames"],
             "-o 'frames/frame-000001.png' is a frame --frames 'frames' would write"),
            ("the frames folder", ["-o", "y", "--junit", "frames", "--frames", "frames"],
             "--junit 'frames' is the --frames folder"),
            ("frames of an earlier run", ["-o", "y", "--frames", "old"],
             "--frames 'old' already holds frame-000003.png; pexa-capture deletes no files: "
             "move them or name another folder"),
            ("a report on a device node", ["-o", "y", "--junit", "/dev/full"],
             "couldn't write /dev/full: Not a regular file"),
            ("a recording in a missing folder", ["-o", "/dev/null", "--record", "missing/wire.log"],
             "couldn't write missing/wire.log: No such file or directory"),
        ]
        for name, outputs, error in cases:
            before = holdings(folder)
            result = subprocess.run([str(CAPTURE), "--quiet", "--polls", "3", *outputs, device.path],
                                    capture_output=True, text=True, timeout=30, cwd=folder)
            check((result.returncode, result.stderr) == (2, f"pexa-capture: {error}\n"),
                  f"{name}: status {result.returncode}, stderr {result.stderr!r}")
            check(holdings(folder) == before, f"{name}: files were made or changed")
            received, _ = device.wire()
            check(received == b"", f"{name}: the device received {received[:16].hex(' ')}...")


def outputs_shared(artifacts):
    """/dev/null takes several outputs, as rigs use it; "-" is standard output."""
    folder = artifacts / "shared"
    folder.mkdir()
    with Device(artifacts, "shared") as device:
        for name, outputs, first_line in [
                ("/dev/null twice", ["-o", "/dev/null", "--csv", "/dev/null"], None),
                ("-o -", ["-o", "-"], '{"type":"poll"'),
                ("--csv -", ["-o", "run.jsonl", "--csv", "-"], "sequence,time_us,"),
        ]:
            result = subprocess.run([str(CAPTURE), "--quiet", "--polls", "2", *outputs, device.path],
                                    capture_output=True, text=True, timeout=30, cwd=folder)
            lines = result.stdout.splitlines()
            check(result.returncode == 0, f"{name}: status {result.returncode}, {result.stderr!r}")
            check(first_line is None and lines == [] or len(lines) == 3 and lines[0].startswith(first_line),
                  f"{name}: standard output {result.stdout[:200]!r}")
            check(not (folder / "-").exists(), f"{name}: a file named '-' was written")


def fifo_waits_for_its_reader(artifacts):
    """-o on a FIFO nobody reads yet says that it waits, and waits before the
    device is opened; the reader that comes gets every line."""
    fifo = artifacts / "waiting.fifo"
    os.mkfifo(fifo)
    errors = artifacts / "waiting.stderr"
    with Device(artifacts, "waiting") as device, open(errors, "w") as stderr:
        run = subprocess.Popen([str(CAPTURE), "--quiet", "--polls", "2", "-o", str(fifo), device.path],
                               stderr=stderr)
        try:
            wait_for(lambda: errors.read_text(), 10, "a line on standard error")
            check(errors.read_text() == f"pexa-capture: waiting for a program to read the FIFO {fifo}\n",
                  f"stderr {errors.read_text()!r}")
            check(device.wire()[0] == b"", "the device was polled before the FIFO had a reader")
            with open(fifo) as reader:
                lines = reader.read().splitlines()
            check(run.wait(timeout=10) == 0, "the run failed once read")
        finally:
            if run.poll() is None:
                run.kill()
    check([json.loads(line)["type"] for line in lines] == ["poll", "poll", "summary"],
          f"the reader got {lines}")


CASES = {
    "normal_run": normal_run,
    # The silent device's poll alone takes its eight reads' 8 s.
    **{f"faulty_{case[0]}": functools.partial(faulty_device, name=case[0], fault=case[1],
                                             arguments=case[2], expected=case[3],
                                             failing=case[4])
       for case in FAULTY_DEVICES},
    "no_device": no_device,
    "interrupted": interrupted,
    "recording_cut_off": recording_cut_off,
    "recording_stuck_at_the_stop": recording_stuck_at_the_stop,
    "outputs_refused": outputs_refused,
    "outputs_shared": outputs_shared,
    "fifo_waits_for_its_reader": fifo_waits_for_its_reader,
}


if __name__ == "__main__":
    run_cases("capture", CASES)
