# SPDX-License-Identifier: MIT
"""pexa as scripts/run starts it, straight from the build tree: with no icon
theme that holds a pexa icon, its window still has its icon."""

import os
from pathlib import Path

from desktop import Session, check, run_test, wait_for


def body(artifacts):
    with Session(artifacts, accessibility=False) as session:
        # Data folders with no icons at all, so that only what the program
        # carries can give the window its icon.
        bare = artifacts / "no-icons"
        bare.mkdir()
        env = dict(session.env, XDG_DATA_DIRS=str(bare), XDG_DATA_HOME=str(bare))
        session.spawn("pexa", [str(Path(os.environ["PEXA_BUILD_DIR"]) / "src/pexa")], env=env)
        window = session.window_id("pexa")
        values = wait_for(lambda: session.window_icon_size(window), 5, "the window's icon")
        # Each size: its width, its height and that many pixels.
        check(values > 2 + 16 * 16, f"the window's icon holds only {values} values")


if __name__ == "__main__":
    run_test("build_tree", body)
