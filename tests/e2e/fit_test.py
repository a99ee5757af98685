# SPDX-License-Identifier: MIT
"""The window on small screens: at its minimum size it fits a 1366 x 768
screen at 100 % and a 1920 x 1080 one at 200 % (QT_SCALE_FACTOR=2), room
left for a title bar and a desktop panel, the history pane shown; the pane
gives way first, so the window's minimum and the console at it are the same
with the pane shown or hidden; and a long device path, failed or held, leaves
the window's size and minimum size as they were."""

import os
import tempfile
from pathlib import Path

from desktop import (Session, Simulator, check, extents, find, has_state, run_test, stty,
                     text_of, wait_for)

# A title bar and a desktop panel take about this much height each at 100 %.
DECORATION = 32


def link_status(app):
    bar = find(app, "", "status bar")
    for index in range(bar.childCount):
        child = bar.getChildAtIndex(index)
        if child is not None and child.getRoleName() == "label" and child.description == "Device link":
            return child.name
    check(False, "no device link label in the status bar")


def path_of_length(folder, length):
    path = str(Path(folder) / "usb-FTDI_FT232R_USB_UART_A9005aSo-if00-port0")
    return path + "x" * (length - len(path))


def start(session, scale):
    prefix = Path(os.environ["PEXA_PREFIX"])
    sim = Simulator(session, prefix / "bin/pexa-sim")
    stty(sim.path, "sane")  # a cooked line: the not-raw warning shows too
    session.spawn("pexa", [str(prefix / "bin/pexa")], env=dict(session.env, QT_SCALE_FACTOR=str(scale)))
    return sim, session.window_id("pexa")


def check_fits(session, window, screen, scale):
    (width, height), (min_width, min_height) = session.window_sizes(window)
    print(f"at {scale * 100} % on {screen[0]} x {screen[1]}: minimum {min_width} x {min_height}, "
          f"shown at {width} x {height}")
    room = (screen[0] - 2 * scale * 4, screen[1] - 2 * scale * DECORATION)
    check(min_width <= room[0] and min_height <= room[1],
          f"the minimum size {min_width} x {min_height} does not fit {room[0]} x {room[1]} "
          f"of the {screen[0]} x {screen[1]} screen at {scale * 100} %")
    check(width <= room[0] and height <= room[1],
          f"the window opens at {width} x {height}, beyond {room[0]} x {room[1]}")


# The history pane's tracks, by accessible name.
HISTORY_CHARTS = ("History of Bit 7 (reg 2)", "History of Bit 2 (reg 2)", "History of Bit 4 (reg 2)",
                  "History of X (reg 3)", "History of Y (reg 4)", "History of X (reg 5)",
                  "History of Y (reg 6)", "History of Z (reg 14, 15)")


def toggle_history(app):
    """View ▸ History, through its menu item's action as a screen reader
    user triggers it."""
    action = find(find(app, "View", "menu item"), "History", "menu item").queryAction()
    action.doAction(0)


def console_at_minimum(session, window, console):
    """The console's height once the window has its minimum size."""
    (_, _), minimum = session.window_sizes(window)
    session.xdotool("windowsize", str(window), str(minimum[0]), str(minimum[1]))
    wait_for(lambda: session.window_sizes(window)[0] == minimum, 5,
             "the window to take its minimum size")
    return minimum, extents(console)[3]


def history_pane(session, app, window):
    """The pane is shown at start, every chart in it; at the window's
    minimum size the console is as high with the pane shown as with it
    hidden: the pane gave way first."""
    pane = find(app, "History", "filler")
    check(has_state(pane, "STATE_SHOWING"), "the history pane is not shown at start")
    for name in HISTORY_CHARTS + ("Frame history",):
        chart = find(pane, name, ("chart", "image"))
        check(extents(chart)[3] > 0, f"{name} has no height in the window as it opens")
    console = find(app, "Console", "text")
    toggle_history(app)
    wait_for(lambda: not has_state(pane, "STATE_SHOWING"), 5, "View > History to hide the pane")
    hidden = console_at_minimum(session, window, console)
    toggle_history(app)
    wait_for(lambda: has_state(pane, "STATE_SHOWING"), 5, "View > History to show the pane")
    shown = console_at_minimum(session, window, console)
    session.screenshot("0-minimum-with-history")
    print(f"at the minimum size, pane hidden: window {hidden[0]}, console {hidden[1]} high; "
          f"pane shown: window {shown[0]}, console {shown[1]} high")
    check(shown[1] == hidden[1],
          f"at the minimum size the console is {shown[1]} high with the pane shown and "
          f"{hidden[1]} with it hidden: the pane did not give way first")


def long_paths(session, app, window, sim, folder):
    """Opens long paths as a person would; the window keeps its size."""
    before = session.window_sizes(window)
    device = find(app, "Device path", "text")
    link = path_of_length(folder, 95)
    os.symlink(sim.path, link)
    cases = (
        ("a missing 95-character path", path_of_length(Path(folder) / "gone", 95), True,
         "couldn't open {}: No such file or directory"),
        # Typed key by key it would take a minute; the field takes it whole.
        ("a 5,000-character path", path_of_length(folder, 5000), False,
         "couldn't open {}: File name too long"),
        ("a held 95-character link", link, True, "{} · 57600 baud"),
    )
    for number, (what, path, typed, status) in enumerate(cases, 1):
        if typed:
            session.type_into(device, path)
        else:
            device.queryEditableText().setTextContents(path)
            wait_for(lambda: text_of(device) == path, 5, "the device field to take the path")
        session.click(find(app, "Open", "push button"))
        expected = status.format(path)
        wait_for(lambda: link_status(app) == expected, 5, f"the status bar to show {what}")
        session.screenshot(f"{number}-{what.replace(' ', '-')}")
        after = session.window_sizes(window)
        check(after == before, f"after {what} the window and its minimum are {after}, "
                               f"were {before}")
    make_raw = find(app, "Make line raw", "push button")
    check(has_state(make_raw, "STATE_SHOWING"), "the not-raw warning and its remedy are not shown")


def body(artifacts):
    with tempfile.TemporaryDirectory(prefix="pexa-fit-") as folder:
        with Session(artifacts, screen="1366x768x24") as session:
            sim, window = start(session, 1)
            check_fits(session, window, (1366, 768), 1)
            session.screenshot("0-at-100-percent")
            app = session.application("pexa")
            history_pane(session, app, window)
            long_paths(session, app, window, sim, folder)
    # The accessibility library keeps to the first session's bus: the
    # window's size is all this one reads.
    with Session(artifacts, accessibility=False, screen="1920x1080x24") as session:
        _, window = start(session, 2)
        check_fits(session, window, (1920, 1080), 2)
        session.screenshot("4-at-200-percent")


if __name__ == "__main__":
    run_test("fit", body)
