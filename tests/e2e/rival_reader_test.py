# SPDX-License-Identifier: MIT
"""Another program reading the device's line, cat DEVICE >/dev/null, takes
replies before pexa can. The installed pexa-capture and pexa's window poll on
all the same, each read within its bounds as the simulator's wire log times
them (a register read at most 1 s, a frame read under 2 s), and SIGTERM,
SIGINT and SIGHUP each end them within seconds, the line put back as found."""

import json
import os
import signal
import subprocess
import time
from pathlib import Path

from desktop import (CHECKABLE, Failure, Session, Simulator, check, find, open_device, run_test, stty,
                     wait_exit, wait_for, wait_gone_from_bus)
from poll_table import poll_requests

PREFIX = Path(os.environ.get("PEXA_PREFIX", "/usr/local"))
FRAME_REQUEST = 0x41
READ_TIMEOUT = 1.0
# Beyond the reads: the write, the timer's next tick after a poll, and a
# busy machine's scheduling.
SLACK = 0.25
# A quit signal must end the program by this; the goal is under 2 s.
QUIT_BOUND = 10.0
# Two polls whose every read times out take 16 s.
CAPTURE_BOUND = 40
SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def line_with_rival(session, name):
    """A simulated device, its line settings before anyone opened it, and cat
    reading its line from then on."""
    sim = Simulator(session, PREFIX / "bin/pexa-sim", name=f"pexa-sim-{name}")
    settings_found = stty(sim.path, "-g")
    session.spawn(f"rival-{name}", ["cat", sim.path], stdout=subprocess.DEVNULL)
    return sim, settings_found


def check_read_bounds(sim, what):
    """Each read lasts from its request to the next request: a frame read
    under 2 s, a register read at most 1 s."""
    requests = sim.received_at()
    longest = 0.0
    for (at, byte), (next_at, _) in zip(requests, requests[1:]):
        took = next_at - at
        bound = (2 if byte == FRAME_REQUEST else 1) * READ_TIMEOUT + SLACK
        check(took < bound, f"{what}: the read after request {byte:#04x} lasted {took:.3f} s")
        longest = max(longest, took)
    print(f"{what}: {len(requests)} requests, the longest read {longest:.3f} s")


def wait_for_reads(sim, count, what):
    """Until count requests went out, and the read after the last is under way."""
    wait_for(lambda: len(sim.received()) >= count, 20, f"{what}: {count} requests on the wire")
    last = sim.received_at()[-1][0]
    wait_for(lambda: time.monotonic() - last >= 0.3, 1, f"{what}: the read to be under way")


def quit_and_time(process, signum, sim, settings_found, what, artifacts):
    """Sends signum; the program's status once it ended by itself, within
    QUIT_BOUND, with the line put back."""
    signalled = time.monotonic()
    process.send_signal(signum)
    status = wait_exit(process, QUIT_BOUND, what, artifacts)
    took = time.monotonic() - signalled
    print(f"{what}: gone after {took:.3f} s")
    check(status >= 0, f"{what}: killed by signal {-status}, not ended by itself")
    restored = stty(sim.path, "-g")
    check(restored == settings_found,
          f"{what}: line settings {restored}, found before the open: {settings_found}")
    return status


def capture_polls_on(session, artifacts):
    sim, settings_found = line_with_rival(session, "capture")
    output = artifacts / "capture-rival.jsonl"
    try:
        run = subprocess.run([str(PREFIX / "bin/pexa-capture"), "--quiet", "--polls", "2",
                              "--output", str(output), sim.path],
                             capture_output=True, text=True, timeout=CAPTURE_BOUND)
    except subprocess.TimeoutExpired:
        raise Failure(f"pexa-capture --polls 2 beside a rival still running after "
                      f"{CAPTURE_BOUND} s") from None
    (artifacts / "capture-rival.stderr").write_text(run.stderr)
    check(run.returncode == 0, f"pexa-capture --polls 2 beside a rival: status {run.returncode}")
    objects = [json.loads(line) for line in output.read_text().splitlines()]
    polls = [o for o in objects if o["type"] == "poll"]
    check(len(polls) == 2, f"{len(polls)} polls written of 2")
    # A frame read, up to two read time-outs, and a read for each register.
    bound = (2 + len(poll_requests()) - 1) * READ_TIMEOUT + SLACK
    for poll in polls:
        took = poll["duration_us"] / 1e6
        check(took < bound, f"poll {poll['sequence']} lasted {took:.3f} s")
    check(sim.received().count(FRAME_REQUEST) == 2, f"the wire: {sim.received().hex(' ')}")
    check_read_bounds(sim, "pexa-capture --polls 2")
    check(stty(sim.path, "-g") == settings_found, "pexa-capture left the line not as found")


def capture_quits(session, artifacts, signum):
    name = signal.Signals(signum).name
    sim, settings_found = line_with_rival(session, f"capture-{name}")
    capture = session.spawn(f"pexa-capture-{name}",
                            [str(PREFIX / "bin/pexa-capture"), "--quiet", "--output",
                             str(artifacts / f"capture-{name}.jsonl"), sim.path])
    wait_for_reads(sim, 1, f"pexa-capture before {name}")
    status = quit_and_time(capture, signum, sim, settings_found, f"pexa-capture on {name}",
                           artifacts)
    # Cut short in its first poll: no check was asked for, but a run that
    # finished no poll may count as failed.
    check(status in (0, 1), f"pexa-capture on {name}: status {status}")


def window_quits(session, artifacts, signum, requests):
    name = signal.Signals(signum).name
    wait_gone_from_bus("pexa")
    sim, settings_found = line_with_rival(session, f"window-{name}")
    pexa = session.spawn(f"pexa-{name}", [str(PREFIX / "bin/pexa")])
    app = session.application("pexa")
    open_device(session, app, find(app, "Console", "text"), sim.path)
    # From here pexa is in a read nearly all the time and answers the
    # accessibility bus only between them: only the wire is watched.
    session.click(find(app, "Run", CHECKABLE))
    wait_for_reads(sim, requests, f"the window before {name}")
    status = quit_and_time(pexa, signum, sim, settings_found, f"the window on {name}", artifacts)
    check(status == 0, f"the window on {name}: status {status}")
    if requests > 1:
        check_read_bounds(sim, f"the window before {name}")


def body(artifacts):
    with Session(artifacts) as session:
        capture_polls_on(session, artifacts)
        for signum in SIGNALS:
            capture_quits(session, artifacts, signum)
        # The first run waits for the second poll's frame request: polls go on.
        for signum, requests in zip(SIGNALS, (9, 1, 1)):
            window_quits(session, artifacts, signum, requests)


if __name__ == "__main__":
    run_test("rival_reader", body)
