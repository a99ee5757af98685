# SPDX-License-Identifier: MIT
"""The window as a screen reader meets it on the accessibility bus: the frame
view is a picture (the image role), with the name and the description of
what it shows that the window's form gives it."""

import os
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from desktop import Session, check, find, run_test

UI = Path(__file__).resolve().parents[2] / "src/app/MainWindow.ui"


def form_property(widget_name, property_name):
    for widget in ElementTree.parse(UI).iter("widget"):
        if widget.get("name") == widget_name:
            for prop in widget.findall("property"):
                if prop.get("name") == property_name:
                    return prop.findtext("string")
    check(False, f"no {property_name} for {widget_name} in {UI}")


def body(artifacts):
    with Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        session.spawn("pexa", [str(prefix / "bin/pexa")])
        app = session.application("pexa")
        # find() checks the role: an image named "Frame view", and nothing else.
        view = find(app, "Frame view", ("image", "filler"))
        check(view.getRoleName() == "image", f"the frame view is a {view.getRoleName()}, not an image")
        described = form_property("myView", "accessibleDescription")
        check(view.description == described,
              f"the frame view is described as {view.description!r}, not {described!r}")


if __name__ == "__main__":
    run_test("screen_reader", body)
