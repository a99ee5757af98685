# SPDX-License-Identifier: MIT
"""One operator's session with the installed pexa against pexa-sim: open the
simulated device, poll it past one meter window, read the identification,
send the default command line, list the ports and close the window."""

import re
import time
from pathlib import Path

from desktop import (CHECKABLE, Session, check, expect_clean_exit, extents, find, has_state,
                     lines_of, open_device, run_test, start_installed_pexa, text_of, value_of,
                     wait_for)
from poll_table import poll_requests

POLL = poll_requests()  # a frame, then registers
GET = bytes([0x00, 0x01])
LINE = b"ati\r"  # the default command and its carriage return
METER_WINDOW = 10.0  # seconds over which pexa counts polls


def signed(byte):
    return byte - 256 if byte >= 128 else byte


def grey(sample):
    return min(255, round(sample / 64 * 255))


def serial_devices():
    """The console lines List ports should give: every tty backed by a
    device, bar a legacy UART slot without a chip (type 0), read from sysfs."""
    lines = []
    for tty in sorted(Path("/sys/class/tty").iterdir()):
        if not (tty / "device").exists():
            continue
        kind = tty / "type"
        if kind.exists() and kind.read_text().strip() == "0":
            continue
        lines.append(f"{tty.name}:/dev/{tty.name}")
    return lines


def wait_for_full_meter_window(field):
    """The polls-per-second figure of a whole window of polling. The first
    figure may count a window that began before Run was pressed, so it is
    the one after it that counts, or the first if it stands for a window."""
    figures = []
    deadline = time.monotonic() + 3 * METER_WINDOW
    while time.monotonic() < deadline:
        shown = text_of(field)
        if shown and (not figures or figures[-1][0] != shown):
            figures.append((shown, time.monotonic()))
        if len(figures) >= 2 or (figures and time.monotonic() - figures[0][1] > METER_WINDOW + 1.5):
            return figures[-1][0]
        time.sleep(0.1)
    check(False, f"the polls-per-second field showed {[f for f, _ in figures]} over {3 * METER_WINDOW} s")


def check_frame(image, view, frame):
    """Every tile of the large image and of the small copy has the grey of
    its sample. Geometry is y up from the view's lower-left corner, with
    sample n at column n // 16, row n % 16 (no flip)."""
    left, top, _, height = extents(view)
    bottom = top + height  # one past the view's last pixel row
    wrong = []
    for n, sample in enumerate(frame):
        column, row = divmod(n, 16)
        for name, x0, y0, size in (("large", 1 + 14 * column, 1 + 14 * row, 14),
                                   ("small", 243 + 4 * column, 141 + 4 * row, 4)):
            x = left + x0 + size // 2
            y = bottom - (y0 + size // 2) - 1
            shown = image.pixel(x, y)
            expected = grey(sample)
            if any(abs(channel - expected) > 2 for channel in shown):
                wrong.append(f"{name} tile column {column} row {row} at ({x}, {y}): "
                             f"{shown} for sample {sample} (grey {expected})")
    check(not wrong, f"{len(wrong)} tiles differ from the last frame sent in {image.path}:\n  "
          + "\n  ".join(wrong[:10]))


def body(artifacts):
    with Session(artifacts) as session:
        sim, settings_found, pexa, app = start_installed_pexa(session)
        list_ports = find(app, "List ports", "push button")
        view = find(app, "Frame view", "image")
        flips = [find(app, name, CHECKABLE) for name in ("Flip X", "Flip Y")]
        bits = [find(app, f"Register 2 bit {bit}", "check box") for bit in (7, 2, 4)]
        sliders = [find(app, name, "slider") for name in ("X slider", "Y slider")]
        levels = [find(app, name, "progress bar") for name in ("X level", "Y level", "Z level")]
        ident = [find(app, name, "text") for name in ("Register 0", "Register 1")]
        get = find(app, "Get", "push button")
        run = find(app, "Run", CHECKABLE)
        polls_per_second = find(app, "Polls per second", "text")
        command = find(app, "Command", "text")
        send = find(app, "Send", "push button")
        console = find(app, "Console", "text")
        check(not any(has_state(flip, "STATE_CHECKED") for flip in flips), "a flip is on at start")
        session.screenshot("1-started")

        open_device(session, app, console, sim.path)
        check("attempting to open port" in lines_of(console),
              f"no 'attempting to open port' in the console: {lines_of(console)}")
        session.screenshot("2-opened")

        session.click(run)
        wait_for(lambda: has_state(run, "STATE_CHECKED"), 5, "Run to be on")
        figure = wait_for_full_meter_window(polls_per_second)
        session.screenshot("3-running")
        session.click(run)
        wait_for(lambda: not has_state(run, "STATE_CHECKED"), 5, "Run to be off")
        sim.wait_quiet()
        check(re.fullmatch(r"\d+\.\d", figure) and float(figure) > 15,
              f"the polls-per-second field reads {figure!r} after a window of polling")

        session.click(get)
        wait_for(lambda: all(text_of(field) for field in ident), 5, "the register fields to be filled")
        check(text_of(command) == "ati", f"the command field reads {text_of(command)!r}")
        session.click(send)
        wait_for(lambda: sim.received().endswith(LINE), 5, "the command line on the wire")

        listed_before = len(lines_of(console))
        session.click(list_ports)
        expected_ports = serial_devices()
        if expected_ports:
            wait_for(lambda: lines_of(console)[listed_before:] == expected_ports, 5,
                     f"the console to list {expected_ports}")
        else:
            time.sleep(0.5)
        image = session.screenshot("4-final")

        # The wire, as the simulator logged it.
        received = sim.received()
        polls = (len(received) - len(GET + LINE)) // len(POLL)
        check(polls > 0 and received == POLL * polls + GET + LINE,
              f"unexpected request sequence on the wire: {received.hex(' ')}")

        # What the window shows, against the last replies.
        frame = sim.last_reply(0x41)
        check(len(frame) == 256, f"the last frame sent has {len(frame)} bytes")
        check_frame(image, view, frame)
        register = {r: sim.last_reply(r)[0] for r in (0, 1, 2, 3, 4, 5, 6, 14, 15)}
        shown = {
            "X slider": (value_of(sliders[0]), signed(register[3]) + 128),
            "Y slider": (value_of(sliders[1]), signed(register[4]) + 128),
            "X level": (value_of(levels[0]), register[5]),
            "Y level": (value_of(levels[1]), signed(register[6])),
            "Z level": (value_of(levels[2]), register[14] + 256 * register[15]),
        }
        for name, (value, expected) in shown.items():
            check(value == expected, f"{name} reads {value}, the registers give {expected}")
        for lamp, bit in zip(bits, (7, 2, 4)):
            lit = has_state(lamp, "STATE_CHECKED")
            check(lit == bool(register[2] & (1 << bit)),
                  f"{lamp.name} is {'' if lit else 'not '}lit with register 2 at {register[2]:#04x}")
        for field, reg in zip(ident, (0, 1)):
            expected = f"0x{register[reg]:02X} ({register[reg]})"
            check(text_of(field) == expected,
                  f"{field.name} reads {text_of(field)!r}, the register is {register[reg]}")

        lines = lines_of(console)
        check(not any("couldn't" in line or "warning" in line for line in lines),
              f"the console reports a problem: {lines}")
        check(sim.path not in "\n".join(lines[listed_before:]), "List ports lists the simulator's pty")

        session.close_window(session.window_id("pexa"))
        expect_clean_exit(pexa, sim, settings_found, "closing the window", artifacts)


if __name__ == "__main__":
    run_test("session", body)
