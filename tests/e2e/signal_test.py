"""SIGTERM to the installed pexa while it polls the simulated device ends it
with status 0 and gives the line back with the settings it had at open."""

import os
import signal
from pathlib import Path

from desktop import (CHECKABLE, Session, Simulator, check, find, has_state, lines_of, run_test, stty,
                     wait_exit, wait_for)


def body(artifacts):
    prefix = Path(os.environ["PEXA_PREFIX"])
    with Session(artifacts) as session:
        sim = Simulator(session, prefix / "bin/pexa-sim")
        settings_found = stty(sim.path, "-g")

        pexa = session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        console = find(app, "Console", "text")
        run = find(app, "Run", CHECKABLE)
        session.type_into(find(app, "Device path", "text"), sim.path)
        session.click(find(app, "Open", "push button"))
        wait_for(lambda: "port opened" in lines_of(console), 5, "'port opened' in the console")
        session.click(run)
        wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
        wait_for(lambda: sim.received().count(0x41) >= 5, 5, "a few polls on the wire")
        speed = stty(sim.path, "speed")
        check(speed == "57600", f"stty reports {speed} baud while pexa holds the device")
        session.screenshot("polling")

        pexa.send_signal(signal.SIGTERM)
        status = wait_exit(pexa, 2, "SIGTERM", artifacts)
        check(status == 0, f"pexa ended with status {status} on SIGTERM")
        restored = stty(sim.path, "-g")
        check(restored == settings_found,
              f"line settings after SIGTERM: {restored}, found at open: {settings_found}")


if __name__ == "__main__":
    run_test("sigterm", body)
