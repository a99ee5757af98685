# SPDX-License-Identifier: MIT
"""SIGTERM to the installed pexa while it polls the simulated device ends it
with status 0 and gives the line back with the settings it had at open."""

import signal

from desktop import (CHECKABLE, Session, expect_clean_exit, find, has_state, open_device, run_test,
                     start_installed_pexa, wait_for)


def body(artifacts):
    with Session(artifacts) as session:
        sim, settings_found, pexa, app = start_installed_pexa(session)
        console = find(app, "Console", "text")
        run = find(app, "Run", CHECKABLE)
        open_device(session, app, console, sim.path)
        session.click(run)
        wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
        wait_for(lambda: sim.received().count(0x41) >= 5, 5, "a few polls on the wire")
        session.screenshot("polling")

        pexa.send_signal(signal.SIGTERM)
        expect_clean_exit(pexa, sim, settings_found, "SIGTERM", artifacts)


if __name__ == "__main__":
    run_test("sigterm", body)
