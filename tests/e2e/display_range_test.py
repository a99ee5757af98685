# SPDX-License-Identifier: MIT
"""The sessions' X displays come from PEXA_TEST_DISPLAYS: a session takes a
number within the range, and one whose range is all taken, or a range that
is no FIRST-LAST, fails with a message naming it."""

import os

from desktop import DISPLAYS_VARIABLE, Failure, Session, check, display_range, run_test


def refused(artifacts, displays, expected):
    os.environ[DISPLAYS_VARIABLE] = displays
    try:
        with Session(artifacts, accessibility=False) as session:
            message = f"took {session.env['DISPLAY']}"
    except Failure as failure:
        message = str(failure)
    check(expected in message, f"{DISPLAYS_VARIABLE}={displays}: {message}, expected {expected!r}")


def body(artifacts):
    first, last = display_range()
    with Session(artifacts, accessibility=False) as held:
        number = int(held.env["DISPLAY"].removeprefix(":"))
        check(first <= number <= last, f"the session took :{number}, outside {first}-{last}")
        refused(artifacts, f"{number}-{number}", f"no X display in {number}-{number} ({DISPLAYS_VARIABLE}) was free")
    refused(artifacts, "100", "expected FIRST-LAST")
    refused(artifacts, "199-100", "expected FIRST-LAST")


if __name__ == "__main__":
    run_test("display_range", body)
