# SPDX-License-Identifier: MIT
"""pexa --help and --version answer without a display; one argument names
the device the Device field starts with, ready for Open, even one that looks
like an option of Qt's after "--" or is no UTF-8; anything else on the command line, an
empty device included, is refused with a non-zero status."""

import os
import re
import subprocess
from pathlib import Path

from desktop import (Session, Simulator, check, extents, find, lines_of, open_as_shown, run_test, text_of,
                     wait_exit, wait_for, wait_gone_from_bus)


def project_version():
    cache = Path(os.environ["PEXA_BUILD_DIR"]) / "CMakeCache.txt"
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read_text(), re.MULTILINE)
    check(found, f"no project version in {cache}")
    return found.group(1)


def run_pexa(artifacts, *args):
    pexa = Path(os.environ["PEXA_PREFIX"]) / "bin/pexa"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    result = subprocess.run([str(pexa), *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=10)
    with open(artifacts / "output.txt", "a", errors="surrogateescape") as log:
        log.write(f"$ pexa {' '.join(args)}\nstatus {result.returncode}\n--- stdout\n{result.stdout}"
                  f"--- stderr\n{result.stderr}\n")
    return result


def body(artifacts):
    version = run_pexa(artifacts, "--version")
    check(version.returncode == 0, f"pexa --version ended with status {version.returncode}")
    check(version.stdout == f"pexa {project_version()}\n", f"pexa --version printed {version.stdout!r}")

    for option in ("--help", "-h"):
        shown = run_pexa(artifacts, option)
        check(shown.returncode == 0, f"pexa {option} ended with status {shown.returncode}")
        check(shown.stdout.startswith("Usage: pexa [options] [DEVICE]\n"),
              f"pexa {option} printed {shown.stdout!r}")
        for line in ("--help", "--version", "--history-hours", "serial", "DEVICE", "Device field"):
            check(line in shown.stdout, f"pexa {option} does not mention {line!r}: {shown.stdout!r}")

    empty = run_pexa(artifacts, "")
    check(empty.returncode == 2 and "DEVICE" in empty.stderr,
          f"pexa '' ended with status {empty.returncode} saying {empty.stderr!r}, "
          "not with status 2 naming DEVICE")

    for args in (("--bogus",), ("/dev/ttyUSB0", "/dev/ttyUSB1"), ("--version", "extra"), ("",),
                 ("--history-hours",), ("--history-hours", "0"), ("--history-hours", "-1"),
                 ("--history-hours", "25"), ("--history-hours", "an hour"), ("--history-hours", "nan")):
        refused = run_pexa(artifacts, *args)
        check(refused.returncode != 0, f"pexa {' '.join(args)} ended with status 0")
        check(refused.stdout == "", f"pexa {' '.join(args)} wrote to stdout: {refused.stdout!r}")
        check(refused.stderr.startswith("pexa: ") and "pexa --help" in refused.stderr,
              f"pexa {' '.join(args)} explained: {refused.stderr!r}")

    # What the refusal quotes of the command line cannot steer the terminal.
    hostile = os.fsdecode(b"\x1b]0;PWNED\a\nforged\xff")
    refused = run_pexa(artifacts, "/dev/ttyUSB0", hostile)
    check(refused.stderr.startswith("pexa: unexpected argument '\\x1b]0;PWNED\\x07\\x0aforged\\xff'\n"),
          f"pexa quoted {hostile!r} as {refused.stderr!r}")

    with Session(artifacts) as session:
        prefix = Path(os.environ["PEXA_PREFIX"])
        sim = Simulator(session, prefix / "bin/pexa-sim")
        pexa = session.spawn("pexa", [str(prefix / "bin/pexa"), sim.path])
        app = session.application("pexa")
        field = find(app, "Device path", "text")
        check(text_of(field) == sim.path,
              f"pexa {sim.path} started with {text_of(field)!r} in the Device field")
        open_button = find(app, "Open", "push button")
        check(extents(open_button)[0] > extents(field)[0],
              f"the Open button {extents(open_button)} is not right of the field {extents(field)}")
        console = find(app, "Console", "text")
        session.click(open_button)
        wait_for(lambda: "port opened" in lines_of(console), 5, "'port opened' in the console")
        session.close_window(session.window_id("pexa"))
        wait_exit(pexa, 10, "pexa after closing its window", artifacts)
        wait_gone_from_bus("pexa")

        # A path is bytes: one that is no UTF-8 opens as given, and the
        # Device field shows the byte written \xHH.
        link = os.path.join(os.fsencode(artifacts), b"pexa-device\xff")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.fsencode(sim.path), link)
        pexa = session.spawn("pexa-bytes", [str(prefix / "bin/pexa"), link])
        open_as_shown(session, session.application("pexa"), f"{artifacts}/pexa-device\\xff",
                      f"pexa {link!r}")
        session.close_window(session.window_id("pexa"))
        wait_exit(pexa, 10, "pexa after closing its window", artifacts)
        wait_gone_from_bus("pexa")

        # Qt reads "-reverse" as mirroring the layout, were it given the
        # arguments.
        session.spawn("pexa-reverse", [str(prefix / "bin/pexa"), "--", "-reverse"])
        app = session.application("pexa")
        field = find(app, "Device path", "text")
        check(text_of(field) == "-reverse",
              f"pexa -- -reverse started with {text_of(field)!r} in the Device field")
        open_button = find(app, "Open", "push button")
        check(extents(open_button)[0] > extents(field)[0],
              f"pexa -- -reverse mirrored the layout: the Open button {extents(open_button)} is "
              f"left of the field {extents(field)}")


if __name__ == "__main__":
    run_test("command_line", body)
