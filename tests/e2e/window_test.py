# SPDX-License-Identifier: MIT
"""The window around the controls, as an operator and a screen reader meet
it: the icon, the status bar, the menus and the About box, the bit lamps'
checked state, making a cooked line raw on request, and Ctrl+Q giving the
line back as it was found."""

import os
from pathlib import Path

from desktop import (Session, Simulator, check, expect_clean_exit, find, has_state, lines_of,
                     open_device, run_test, stty, wait_for)


def status_text(app, description):
    """The text of the status bar's label with this accessible description."""
    bar = find(app, "", "status bar")
    for index in range(bar.childCount):
        child = bar.getChildAtIndex(index)
        if child is not None and child.getRoleName() == "label" and child.description == description:
            return child.name if has_state(child, "STATE_SHOWING") else None
    check(False, f"no label {description!r} in the status bar")


def body(artifacts):
    with Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        sim = Simulator(session, prefix / "bin/pexa-sim")
        stty(sim.path, "sane")  # as a freshly plugged adapter's line is found
        settings_found = stty(sim.path, "-g")
        pexa = session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        window = session.window_id("pexa")
        check(session.window_icon_size(window) > 2, "the window has no icon")

        menus = {name: find(app, name, "menu item") for name in ("File", "Edit", "Device", "Help")}
        for menu, item in (("File", "Quit"), ("Device", "Make line raw"), ("Help", "About pexa")):
            find(menus[menu], item, "menu item")

        link = status_text(app, "Device link")
        check(link == "no device", f"the status bar reads {link!r} at start")
        console = find(app, "Console", "text")
        open_device(session, app, console, sim.path)
        link = status_text(app, "Device link")
        check(link == f"{sim.path} · 57600 baud", f"the status bar reads {link!r}")
        check(any(line.startswith("warning: the line is not raw") for line in lines_of(console)),
              f"no not-raw warning for a cooked line: {lines_of(console)}")
        check(stty(sim.path, "-g") != settings_found and "icanon" in stty(sim.path, "-a").split(),
              "pexa changed more than the speed before being asked")
        session.screenshot("1-cooked")

        make_raw = find(app, "Make line raw", "push button")
        check(has_state(make_raw, "STATE_SHOWING"), "Make line raw is not offered in the status bar")
        session.click(make_raw)
        wait_for(lambda: any(line.startswith(f"line made raw on device {sim.path}")
                             for line in lines_of(console)), 5, "the console to say the line is raw")
        settings = stty(sim.path, "-a").split()
        for setting in ("-icanon", "-echo", "-isig", "-icrnl", "-ixon", "-opost", "cs8", "-parenb"):
            check(setting in settings, f"{setting} missing after Make line raw: {' '.join(settings)}")
        check(stty(sim.path, "speed") == "57600", "Make line raw changed the speed")
        wait_for(lambda: not has_state(make_raw, "STATE_SHOWING"), 5, "Make line raw to go away")

        session.click(find(app, "Poll once", "push button"))
        wait_for(lambda: (status_text(app, "Link health") or "").startswith(
            "polls 1 · frames 1 · short 0 · timed out 0 · lost 0 · out of step 0 · last poll "), 5, "the link health to count the poll")
        sim.wait_quiet()
        bits = sim.last_reply(0x02)[0]
        for bit in (7, 2, 4):
            lamp = find(app, f"Register 2 bit {bit}", "check box")
            check(has_state(lamp, "STATE_READ_ONLY") and not has_state(lamp, "STATE_FOCUSABLE"),
                  f"{lamp.name} is not a display-only lamp")
            lit = has_state(lamp, "STATE_CHECKED")
            check(lit == bool(bits & (1 << bit)),
                  f"{lamp.name} is {'' if lit else 'not '}checked with register 2 at {bits:#04x}")
        session.screenshot("2-raw")

        session.click(menus["Help"])
        session.click(wait_for(lambda: has_state(find(app, "About pexa", "menu item"), "STATE_SHOWING")
                               and find(app, "About pexa", "menu item"), 5, "the Help menu"))
        session.window_id("About pexa")
        session.screenshot("3-about")
        close = find(app, "Close", "push button")
        session.click(close)
        wait_for(lambda: not has_state(close, "STATE_SHOWING"), 5, "the About box to close")

        session.click(console)  # the keyboard goes to the main window
        session.key("ctrl+q")
        expect_clean_exit(pexa, sim, settings_found, "Ctrl+Q", artifacts)


if __name__ == "__main__":
    run_test("window", body)
