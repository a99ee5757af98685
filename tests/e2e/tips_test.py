# SPDX-License-Identifier: MIT
"""Tool tips as a person with a pointer meets them: a real pointer resting on
any control of the installed pexa brings up that control's own tip, the bit
lamps, sliders and levels among them, and a real click, drag or turn of the
wheel on one of those leaves what it shows as it was."""

import os
import re
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from desktop import (Session, check, describe, extents, has_state, run_test, value_of,
                     wait_for)

UI = Path(__file__).resolve().parents[2] / "src/app/MainWindow.ui"
SAMPLE_TIP = re.compile(r"sample \d+ · column \d+ from the left, row \d+ from the bottom · no frame yet")
DISPLAY_ONLY_ROLES = ("slider", "progress bar", "check box")


def tips_by_accessible_name():
    """Every control of the window's form that has a tip, by its accessible
    name."""
    tips = {}
    for widget in ElementTree.parse(UI).iter("widget"):
        properties = {p.get("name"): p.findtext("string") for p in widget.findall("property")}
        if properties.get("toolTip") and properties.get("accessibleName"):
            tips[properties["accessibleName"]] = properties["toolTip"]
    return tips


def controls_named(root, names):
    """The accessibles below root with one of these names, by name."""
    found = {}

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            if child.name in names and child.getRoleName() not in ("label", "tool tip"):
                check(child.name not in found, f"two controls named {child.name!r}")
                found[child.name] = child
            walk(child)

    walk(root)
    return found


class TipWindows:
    """The tool tip windows the X server shows: mapped top-level windows
    that no window manager would frame and whose type is a tool tip."""

    def __init__(self, session):
        from Xlib import display
        self._connection = display.Display(session.env["DISPLAY"])
        self._type = self._connection.intern_atom("_NET_WM_WINDOW_TYPE")
        self._tooltip = self._connection.intern_atom("_NET_WM_WINDOW_TYPE_TOOLTIP")

    def close(self):
        self._connection.close()

    def shown(self):
        from Xlib import X, Xatom, error
        shown = []
        for window in self._connection.screen().root.query_tree().children:
            try:  # a window may go between the listing and the question
                attributes = window.get_attributes()
                if attributes.map_state != X.IsViewable or not attributes.override_redirect:
                    continue
                types = window.get_full_property(self._type, Xatom.ATOM)
            except error.BadWindow:
                continue
            if types and self._tooltip in types.value:
                shown.append(window.id)
        return shown


def tip_text(app):
    """The text of pexa's tool tip on the accessibility bus while it shows."""
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and child.getRoleName() == "tool tip" and has_state(child, "STATE_SHOWING"):
            return child.name
    return None


def middle(accessible):
    x, y, width, height = extents(accessible)
    check(width > 0 and height > 0, f"{describe(accessible)} is not on screen")
    return x + width // 2, y + height // 2


def shows(accessible):
    """What a display-only control shows: a lamp's checked state or a
    slider's or level's value."""
    if accessible.getRoleName() == "check box":
        return has_state(accessible, "STATE_CHECKED")
    return value_of(accessible)


def body(artifacts):
    with Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        window = session.window_id("pexa")
        # Qt shows tips in the active window only; without a window manager
        # the window becomes active when it is given the focus.
        session.xdotool("windowfocus", "--sync", window)
        wait_for(lambda: has_state(app.getChildAtIndex(0), "STATE_ACTIVE"), 5, "the window to be active")
        tips = tips_by_accessible_name()
        controls = controls_named(app, tips)
        check(sorted(controls) == sorted(tips),
              f"controls with a tip not found on the accessibility bus: {sorted(set(tips) - set(controls))}")
        frame = app.getChildAtIndex(0)
        left, top, width, height = extents(frame)
        away = (left + width + 20, top + height + 20)  # on the bare screen, below right of the window
        windows = TipWindows(session)
        try:
            missing = []
            for name, control in controls.items():
                # Away first, so the tip that comes up is this control's.
                session.xdotool("mousemove", "--sync", *away)
                wait_for(lambda: not windows.shown(), 5, "every tip to go while the pointer is away")
                display_only = control.getRoleName() in DISPLAY_ONLY_ROLES
                if display_only:
                    before = shows(control)
                    x, y = middle(control)
                    session.xdotool("mousemove", "--sync", x, y)
                    session.xdotool("click", "1")  # a press at the middle moves a slider by a page
                    session.xdotool("click", "4")
                    session.xdotool("click", "5")
                    session.xdotool("mousedown", "1")
                    session.xdotool("mousemove", "--sync", x + extents(control)[2] // 3, y)
                    session.xdotool("mouseup", "1")
                session.xdotool("mousemove", "--sync", *middle(control))

                def tip_up():
                    if not windows.shown():
                        return None
                    text = tip_text(app)
                    if name == "Frame view":
                        return text is not None and SAMPLE_TIP.fullmatch(text)
                    return text == tips[name]

                try:
                    wait_for(tip_up, 5, f"the tip of {describe(control)}")
                except Exception:
                    missing.append(f"{describe(control)} (tip shown: {tip_text(app)!r}, "
                                   f"tip windows: {len(windows.shown())})")
                    session.screenshot(f"no-tip-{name.replace(' ', '-')}")
                    continue
                # The tip came up after the clicks, the wheel and the drag:
                # they have been taken, and changed nothing.
                if display_only:
                    after = shows(control)
                    check(after == before, f"{describe(control)} showed {before}, then {after} "
                                           "after a click, the wheel and a drag")
            check(not missing, "no tip under a resting pointer for " + "; ".join(missing))
        finally:
            windows.close()


if __name__ == "__main__":
    run_test("tips", body)
