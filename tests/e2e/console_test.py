# SPDX-License-Identifier: MIT
"""The console follows its new lines while it stands at its end, however
wide a line is, and stays where it was scrolled to otherwise. In a window a
little taller than its least height, where the console shows a few lines: a
missing 150-character path opened four times (Return in the Device field),
each time with a line wider than the console (so a horizontal scroll bar
comes), and a cooked line opened through a 150-character link and made raw
leave the console at its end; scrolled up with the wheel, new lines leave it
where it was."""

import os
import tempfile
from pathlib import Path

from desktop import (Session, Simulator, check, extents, find, has_state, lines_of, run_test,
                     stty, wait_for)

PATH_LENGTH = 150
# Above its least height, where the console has room for its horizontal
# scroll bar beside two lines, the window is this much taller.
SHORT_BY = 40


def scroll_bars(console):
    """The console's (vertical, horizontal) scroll bars, each None while
    hidden."""
    found = {True: None, False: None}

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            if child.getRoleName() == "scroll bar" and has_state(child, "STATE_SHOWING"):
                _, _, width, height = extents(child)
                found[height > width] = child
            walk(child)

    walk(console)
    return found[True], found[False]


def position(console):
    """Where the console stands: (value, maximum) of its vertical scroll bar,
    (0, 0) while all its text fits."""
    vertical, _ = scroll_bars(console)
    if vertical is None:
        return 0, 0
    value = vertical.queryValue()
    return int(value.currentValue), int(value.maximumValue)


def settled(console, lines, what):
    """Waits until the console holds this many lines and shows the horizontal
    scroll bar that its widest one brings, then gives its position."""
    wait_for(lambda: len(lines_of(console)) == lines and scroll_bars(console)[1] is not None, 5,
             f"{lines} lines and a horizontal scroll bar in the console after {what}")
    return position(console)


def expect_at_end(console, lines, what):
    value, maximum = settled(console, lines, what)
    check(value == maximum,
          f"after {what} the console stands at line {value} of {maximum} scrolled, not at its "
          f"end: {lines_of(console)}")


def path_of_length(folder, name, length):
    path = str(Path(folder) / name)
    return path + "x" * (length - len(path))


def body(artifacts):
    with tempfile.TemporaryDirectory(prefix="pexa-console-") as folder, Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        sim = Simulator(session, prefix / "bin/pexa-sim")
        stty(sim.path, "sane")  # a cooked line: the not-raw warning is wide too
        session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        window = session.window_id("pexa")
        (width, _), (_, least_height) = session.window_sizes(window)
        session.xdotool("windowsize", "--sync", window, width, least_height + SHORT_BY)
        console = find(app, "Console", "text")
        device = find(app, "Device path", "text")

        # Return in the Device field opens as the Open button does; xdotool
        # is slow to click where the pointer already is.
        session.type_into(device, path_of_length(folder, "gone", PATH_LENGTH))
        for opened in range(1, 5):
            session.key("Return")
            expect_at_end(console, 3 * opened, f"opening a missing path {opened} times")
        session.screenshot("1-missing-path")

        x, y, width, height = extents(console)
        session.xdotool("mousemove", "--sync", x + width // 2, y + height // 3)
        session.xdotool("click", "--repeat", "3", "4")
        wait_for(lambda: position(console)[0] < position(console)[1], 5,
                 "the wheel to scroll the console up")
        reading, _ = position(console)
        session.key("Return")
        value, maximum = settled(console, 15, "opening it while scrolled up")
        check(value == reading,
              f"scrolled up to line {reading}, the console went to line {value} of {maximum} "
              "with new lines")
        session.screenshot("2-scrolled-up")

        session.click(find(app, "Clear", "push button"))
        link = path_of_length(folder, "device", PATH_LENGTH)
        os.symlink(sim.path, link)
        session.type_into(device, link)
        session.click(find(app, "Open", "push button"))
        expect_at_end(console, 3, "opening a cooked line through a long link")
        session.click(find(app, "Make line raw", "push button"))
        wait_for(lambda: any(line.startswith(f"line made raw on device {link}")
                             for line in lines_of(console)), 5, "the console to say the line is raw")
        expect_at_end(console, 4, "Make line raw")
        session.screenshot("3-made-raw")


if __name__ == "__main__":
    run_test("console", body)
