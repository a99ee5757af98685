#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Back-to-back register reads with pyserial, the peer that bench/exchange
compares pexa's exchanges with.

usage: exchange_pyserial.py PATH COUNT WARMUP
Prints "wall_us W user_us U system_us S failures F": wall time and this
process's user and system CPU time per exchange over COUNT exchanges after
WARMUP more, and how many got no reply.
"""

import resource
import sys
import time

import serial

REGISTER = b"\x05"


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime, usage.ru_stime


def main():
    path, count, warmup = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with serial.Serial(path, 57600, timeout=1) as port:
        for _ in range(warmup):
            port.write(REGISTER)
            port.read(1)
        failures = 0
        wall_start, cpu_start = time.perf_counter(), cpu_seconds()
        for _ in range(count):
            port.write(REGISTER)
            if len(port.read(1)) != 1:
                failures += 1
        wall = time.perf_counter() - wall_start
        user, system = (end - start for end, start in zip(cpu_seconds(), cpu_start))
    print(
        f"wall_us {wall / count * 1e6:.3f} user_us {user / count * 1e6:.3f}"
        f" system_us {system / count * 1e6:.3f} failures {failures}"
    )


if __name__ == "__main__":
    main()
