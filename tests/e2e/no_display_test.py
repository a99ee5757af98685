# SPDX-License-Identifier: MIT
"""The installed pexa started with no display at all says so in one line
and fails, instead of Qt's long plugin report and an abort."""

import os
import subprocess
from pathlib import Path

from desktop import check, run_test


def body(artifacts):
    pexa = Path(os.environ["PEXA_PREFIX"]) / "bin/pexa"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    result = subprocess.run([str(pexa)], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=10)
    (artifacts / "output.txt").write_text(f"status {result.returncode}\n--- stdout\n{result.stdout}"
                                          f"--- stderr\n{result.stderr}")
    check(result.returncode != 0, "pexa exited with status 0 without a display")
    check(result.stdout == "", f"pexa wrote to stdout: {result.stdout!r}")
    lines = result.stderr.splitlines()
    check(len(lines) == 1 and "display" in lines[0].lower(),
          f"expected one line about the display on stderr, got {lines}")


if __name__ == "__main__":
    run_test("no_display", body)
