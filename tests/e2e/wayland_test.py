# SPDX-License-Identifier: MIT
"""The installed pexa on a Wayland compositor (a headless Weston): it starts,
opens the simulated device, polls it once and, on SIGTERM, quits with the
line given back as it was found. No X server is there to take synthetic
input, so the controls are worked through AT-SPI's actions."""

import signal

from desktop import (Session, check, expect_clean_exit, find, lines_of, run_test,
                     start_installed_pexa, stty, wait_for)
from poll_table import poll_requests

POLL = poll_requests()  # a frame, then registers


def press(button):
    action = button.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    check("Press" in names, f"{button.name!r} offers no Press action, only {names}")
    action.doAction(names.index("Press"))


def body(artifacts):
    with Session(artifacts, wayland=True) as session:
        sim, settings_found, pexa, app = start_installed_pexa(session)
        console = find(app, "Console", "text")
        device = find(app, "Device path", "text")
        device.queryEditableText().setTextContents(sim.path)
        press(find(app, "Open", "push button"))
        wait_for(lambda: "port opened" in lines_of(console), 5, "'port opened' in the console")
        check(stty(sim.path, "speed") == "57600", "the line is not at 57600 baud while pexa holds it")

        press(find(app, "Poll once", "push button"))
        wait_for(lambda: sim.received() == POLL, 5, "one poll on the wire")
        sim.wait_quiet()
        check(sim.received() == POLL, f"unexpected requests on the wire: {sim.received().hex(' ')}")

        pexa.send_signal(signal.SIGTERM)
        expect_clean_exit(pexa, sim, settings_found, "SIGTERM", artifacts)


if __name__ == "__main__":
    run_test("wayland", body)
