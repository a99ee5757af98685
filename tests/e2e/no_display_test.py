# SPDX-License-Identifier: MIT
"""The installed pexa started with no display it can use (none at all, one
that cannot be reached, an unknown Qt platform) says so in one line and exits
with status 1, instead of Qt's long plugin report and an abort."""

import os
import subprocess
from pathlib import Path

from desktop import check, run_test

DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")


def unused_x_display():
    """An X display number that no server on this machine listens on."""
    number = 4242
    while Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
        number += 1
    return f":{number}"


def body(artifacts):
    pexa = Path(os.environ["PEXA_PREFIX"]) / "bin/pexa"
    cases = {
        "no display": {},
        "unreachable display": {"DISPLAY": unused_x_display()},
        "unknown platform": {"QT_QPA_PLATFORM": "no-such-platform"},
        # Outside text: it must not start a line of its own or steer a terminal.
        "display naming a line of its own": {"DISPLAY": unused_x_display() + "\nforged\x1b]0;x\x07"},
    }
    shown = {"\n": "\\x0a", "\x1b": "\\x1b", "\x07": "\\x07"}
    log = []
    failures = []
    for name, display in cases.items():
        env = {k: v for k, v in os.environ.items() if k not in DISPLAY_VARIABLES}
        env.update(display)
        result = subprocess.run([str(pexa)], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=10)
        log.append(f"=== {name} {display}\nstatus {result.returncode}\n--- stdout\n"
                   f"{result.stdout}--- stderr\n{result.stderr}")
        lines = result.stderr.splitlines()
        if result.returncode != 1:
            failures.append(f"{name}: status {result.returncode}, expected 1")
        if result.stdout:
            failures.append(f"{name}: wrote to stdout: {result.stdout!r}")
        if "\x1b" in result.stderr or "\x07" in result.stderr:
            failures.append(f"{name}: a control character reached stderr: {result.stderr!r}")
        if len(lines) != 1 or "display" not in lines[0].lower():
            failures.append(f"{name}: expected one line about the display on stderr, got {lines}")
        for value in display.values():
            value = "".join(shown.get(c, c) for c in value)
            if lines and value not in lines[0]:
                failures.append(f"{name}: the line does not name {value!r}: {lines[0]!r}")
    (artifacts / "output.txt").write_text("\n".join(log))
    check(not failures, "; ".join(failures))


if __name__ == "__main__":
    run_test("no_display", body)
