# SPDX-License-Identifier: MIT
"""Quitting the installed pexa by signal: SIGHUP and SIGINT while it polls
end it with status 0 and give the line back as found; SIGQUIT gives the line
back too and then ends pexa as SIGQUIT does; SIGTERM while a poll waits on a
silent device ends that poll at once: no request byte goes out after the
signal, and pexa is gone within a second or two. Signals that pexa's parent
ignores stay ignored."""

import os
import resource
import signal
import time
from pathlib import Path

from desktop import (CHECKABLE, Session, Simulator, check, expect_clean_exit, find, has_state,
                     open_device, run_test, stty, wait_exit, wait_for, wait_gone_from_bus)

PREFIX = Path(os.environ.get("PEXA_PREFIX", "/usr/local"))


def start_pexa(session, name, sim_options=(), **spawn_options):
    """One pexa of several in the session, beside a simulator of its own,
    once the accessibility bus has let go of the one before."""
    wait_gone_from_bus("pexa")
    sim = Simulator(session, PREFIX / "bin/pexa-sim", name=f"pexa-sim-{name}", options=sim_options)
    settings_found = stty(sim.path, "-g")
    pexa = session.spawn(f"pexa-{name}", [str(PREFIX / "bin/pexa")], **spawn_options)
    app = session.application("pexa")
    console = find(app, "Console", "text")
    open_device(session, app, console, sim.path)
    return sim, settings_found, pexa, find(app, "Run", CHECKABLE)


def quit_while_polling(session, artifacts, signum):
    name = signal.Signals(signum).name
    sim, settings_found, pexa, run = start_pexa(session, name)
    session.click(run)
    wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
    wait_for(lambda: sim.received().count(0x41) >= 5, 5, "a few polls on the wire")

    pexa.send_signal(signum)
    expect_clean_exit(pexa, sim, settings_found, name, artifacts)


def no_core_file():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def quit_by_sigquit(session, artifacts):
    # The dump SIGQUIT asks for is no business of the test's.
    sim, settings_found, pexa, run = start_pexa(session, "SIGQUIT", preexec_fn=no_core_file)
    session.click(run)
    wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
    wait_for(lambda: sim.received().count(0x41) >= 5, 5, "a few polls on the wire")

    pexa.send_signal(signal.SIGQUIT)
    status = wait_exit(pexa, 2, "SIGQUIT", artifacts)
    check(status == -signal.SIGQUIT, f"pexa ended with status {status} on SIGQUIT, "
          f"not by SIGQUIT ({-signal.SIGQUIT})")
    restored = stty(sim.path, "-g")
    check(restored == settings_found,
          f"line settings after SIGQUIT: {restored}, found at open: {settings_found}")


IGNORABLE = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)


def ignore_quit_signals():
    no_core_file()
    for signum in IGNORABLE:
        signal.signal(signum, signal.SIG_IGN)


def keep_ignored_signals_ignored(session, artifacts):
    # As under nohup, or for "pexa &" in a script: what the parent ignores
    # stays ignored.
    sim, settings_found, pexa, run = start_pexa(session, "ignoring", preexec_fn=ignore_quit_signals)
    session.click(run)
    wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
    wait_for(lambda: sim.received().count(0x41) >= 5, 5, "a few polls on the wire")

    for signum in IGNORABLE:
        pexa.send_signal(signum)
    polls = sim.received().count(0x41)
    wait_for(lambda: pexa.poll() is not None or sim.received().count(0x41) >= polls + 5, 10,
             "more polls after the ignored signals")
    check(pexa.poll() is None,
          f"pexa ended with status {pexa.returncode} on signals its parent ignores")
    pexa.send_signal(signal.SIGTERM)
    expect_clean_exit(pexa, sim, settings_found, "SIGTERM after ignored signals", artifacts)


def quit_during_a_silent_poll(session, artifacts):
    sim, settings_found, pexa, run = start_pexa(session, "silent", sim_options=["--silent"])
    # Each exchange of the poll now waits the whole read time-out, and pexa
    # answers nothing on the accessibility bus meanwhile: only the wire is
    # watched.
    session.click(run)
    wait_for(lambda: len(sim.received()) >= 2, 10, "a poll waiting on its second read")
    last_request = sim.received_at()[-1][0]
    wait_for(lambda: time.monotonic() - last_request >= 0.3, 1, "the read to be under way")

    signalled = time.monotonic()
    pexa.send_signal(signal.SIGTERM)
    expect_clean_exit(pexa, sim, settings_found, "SIGTERM during a poll", artifacts)
    took = time.monotonic() - signalled
    print(f"SIGTERM during a poll of a silent device: pexa gone after {took:.3f} s")
    late = [f"{byte:#04x} at +{at - signalled:.3f} s" for at, byte in sim.received_at()
            if at >= signalled]
    check(not late, f"request bytes after SIGTERM: {late}")


def body(artifacts):
    with Session(artifacts) as session:
        for signum in (signal.SIGHUP, signal.SIGINT):
            quit_while_polling(session, artifacts, signum)
        quit_by_sigquit(session, artifacts)
        quit_during_a_silent_poll(session, artifacts)
        keep_ignored_signals_ignored(session, artifacts)


if __name__ == "__main__":
    run_test("quit", body)
