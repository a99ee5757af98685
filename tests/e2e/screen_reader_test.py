# SPDX-License-Identifier: MIT
"""The window as a screen reader meets it on the accessibility bus: the frame
view is a picture (the image role), with the name and the description of
what it shows that the window's form gives it; the history pane and each of
its charts are found by name, and a chart's value is what the device sent at
the time cursor's poll, following the cursor as the keyboard moves it."""

import os
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from desktop import (CHECKABLE, Session, Simulator, check, describe, extents, find, lines_of,
                     open_device, run_test, value_of, wait_for)

UI = Path(__file__).resolve().parents[2] / "src/app/MainWindow.ui"
FRAME_REQUEST = 0x41


def signed(byte):
    return byte - 256 if byte >= 128 else byte


# Each chart of the history pane: its accessible name, the registers it reads
# and the value it gives for their replies.
CHARTS = (
    ("History of Bit 7 (reg 2)", (2,), lambda b: b[0] >> 7 & 1),
    ("History of Bit 2 (reg 2)", (2,), lambda b: b[0] >> 2 & 1),
    ("History of Bit 4 (reg 2)", (2,), lambda b: b[0] >> 4 & 1),
    ("History of X (reg 3)", (3,), lambda b: signed(b[0])),
    ("History of Y (reg 4)", (4,), lambda b: signed(b[0])),
    ("History of X (reg 5)", (5,), lambda b: b[0]),
    ("History of Y (reg 6)", (6,), lambda b: signed(b[0])),
    ("History of Z (reg 14, 15)", (14, 15), lambda b: b[0] | b[1] << 8),
)
# Z counts the frames the device sent, so it names the poll a chart reads.
Z_CHART = CHARTS[-1][0]
# Polls made before the click, and how far left of the pane's live end it
# falls: a few polls back, wherever the time axis's scale puts them.
POLLS_BEFORE_CLICK = 40
CLICK_PIXELS_BACK = 4


def form_property(widget_name, property_name):
    for widget in ElementTree.parse(UI).iter("widget"):
        if widget.get("name") == widget_name:
            for prop in widget.findall("property"):
                if prop.get("name") == property_name:
                    return prop.findtext("string")
    check(False, f"no {property_name} for {widget_name} in {UI}")


def check_frame_view(app):
    # find() checks the role: an image named "Frame view", and nothing else.
    view = find(app, "Frame view", ("image", "filler"))
    check(view.getRoleName() == "image", f"the frame view is a {view.getRoleName()}, not an image")
    described = form_property("myView", "accessibleDescription")
    check(view.description == described,
          f"the frame view is described as {view.description!r}, not {described!r}")


def replies(sim, register):
    """Each poll's reply to the register, in order."""
    return [reply for kind, byte, reply in sim.events() if kind == "tx" and byte == register]


def expected_values(sim, poll):
    """What each chart should read at the poll (1 for the first one), from
    the device's replies in the wire log."""
    out = {}
    for name, registers, decode in CHARTS:
        sent = [replies(sim, register) for register in registers]
        check(all(len(each) >= poll for each in sent),
              f"the wire log has no reply of poll {poll} to registers {registers}")
        out[name] = decode([each[poll - 1][0] for each in sent])
    return out


def read_values(charts):
    return {name: value_of(chart) for name, chart in charts.items()}


def polls_made(sim):
    return sum(1 for kind, byte, _ in sim.events() if kind == "rx" and byte == FRAME_REQUEST)


def body(artifacts):
    with Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        sim = Simulator(session, prefix / "bin/pexa-sim")
        session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        check_frame_view(app)

        find(app, "History", ("filler", "panel"))
        charts = {name: find(app, name, "chart") for name, _, _ in CHARTS}
        find(app, "Frame history", "image")

        console = find(app, "Console", "text")
        open_device(session, app, console, sim.path)
        run = find(app, "Run", CHECKABLE)
        session.click(run)
        wait_for(lambda: polls_made(sim) >= POLLS_BEFORE_CLICK, 10,
                 f"{POLLS_BEFORE_CLICK} polls: {lines_of(console)[-3:]!r}")
        # A click a few pixels left of the live end, while polling goes on,
        # puts the time cursor on a poll of the last second or so.
        x, y, width, height = extents(charts[Z_CHART])
        session.move_pointer(x + width - CLICK_PIXELS_BACK, y + height // 2)
        session.xdotool("click", "1")
        z_chart = charts[Z_CHART]
        wait_for(lambda: value_of(z_chart) < polls_made(sim) - 1, 5,
                 f"the click to put {describe(z_chart)} in the past")
        at_click = read_values(charts)
        session.key("Left")
        wait_for(lambda: value_of(z_chart) != at_click[Z_CHART], 5,
                 f"Left to move {describe(z_chart)} off {at_click[Z_CHART]}")
        after_left = read_values(charts)
        session.click(run)
        sim.wait_quiet()

        polls = polls_made(sim)
        clicked = int(at_click[Z_CHART])
        check(2 <= clicked < polls - 1,
              f"the click put the time cursor on poll {clicked} of {polls}, not in the past")
        for what, poll, seen in (("at the click", clicked, at_click),
                                 ("after Left", clicked - 1, after_left)):
            expected = expected_values(sim, poll)
            wrong = {name: (seen[name], expected[name]) for name in expected
                     if seen[name] != expected[name]}
            check(not wrong, f"{what} (poll {poll}): read, sent: {wrong}")


if __name__ == "__main__":
    run_test("screen_reader", body)
