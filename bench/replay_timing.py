#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How closely pexa-sim --replay keeps a recording's timing.

For each device (the fault run and the paced one), pexa-capture --record
polls a pexa-sim for S seconds; each simulator given then replays that
recording (--replay, with --log of its own) to a second pexa-capture
--record, which asks for as many polls. Every dev event of the recording is
then set against the replay's:

  take-up   when the simulator took up each request (its log) against when
            the replaying host wrote it (the re-recording; both logs stamp
            on the same monotonic clock)
  sim own   when the simulator wrote the event's last byte, from when it
            took up the request (its log alone), less the recorded delay
  sim send  when the simulator wrote the event's last byte, from when the
            host wrote the request, less the recorded delay
  re-rec    when the host read that byte again, from its request, less the
            recorded delay (the issue's "recording the replay gives the same
            log")

and the median, 99th percentile and worst of each are printed in ms against
the 2 ms goal, idle and with every usable core busy (one stress-ng worker a
core). The recording is made under the same load as its replays.

  replay_timing.py [--seconds S] [--load idle|loaded|both] [--sim PEXA_SIM]...
                   [--capture PEXA_CAPTURE] [DIR]

Each --sim adds a simulator (the first replaces this build's), e.g. the code
before a change, replaying the same recordings in the same run."""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "scripts" / "lib"))
import wire_log  # noqa: E402  (found through the path above)

BUILD = Path(os.environ.get("PEXA_BUILD_DIR", HERE.parent / "build-bench"))
GOAL_MS = 2.0
DEVICES = {
    "faults": ["--garbage", "0.01", "--short", "200", "--dribble", "300", "--seed", "7"],
    "paced 57600": ["--pace-baud", "57600"],
}


def read_log(path):
    """[(time on the monotonic clock in s, kind, bytes)] of the log at path."""
    try:
        return wire_log.wire_log_events(path)
    except ValueError as error:
        sys.exit(str(error))


def requests(path):
    """Each request byte with its time and its reply's pieces, as
    (time, [(time, bytes so far)])."""
    asked = []
    for when, kind, data in read_log(path):
        if kind in ("host", "text"):
            # A write of several bytes is taken up byte by byte: each asks.
            asked.extend((when, []) for _ in data)
        elif kind == "dev" and asked:
            pieces = asked[-1][1]
            pieces.append((when, (pieces[-1][1] if pieces else 0) + len(data)))
    return asked


def time_of_byte(pieces, count):
    """When the reply had its first count bytes, or None."""
    return next((when for when, had in pieces if had >= count), None)


def deviations(recorded, simulated, rerecorded):
    """The three figures' deviations in ms, one for each recorded dev event
    (take-up: one a request)."""
    take_up, own, sent, again = [], [], [], []
    for (asked, pieces), (sim_asked, sim_pieces), (host_asked, host_pieces) in zip(
            recorded, simulated, rerecorded):
        take_up.append((sim_asked - host_asked) * 1e3)
        for when, count in pieces:
            delay = when - asked
            if (sim_when := time_of_byte(sim_pieces, count)) is not None:
                own.append((sim_when - sim_asked - delay) * 1e3)
                sent.append((sim_when - host_asked - delay) * 1e3)
            if (host_when := time_of_byte(host_pieces, count)) is not None:
                again.append((host_when - host_asked - delay) * 1e3)
    return {"take-up": take_up, "sim own": own, "sim send": sent, "re-rec": again}


def figures(values):
    if not values:
        return "      (none)"
    ordered = sorted(values)
    p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]
    worst = max(ordered, key=abs)
    within = sum(abs(v) <= GOAL_MS for v in ordered) / len(ordered)
    return (f"{statistics.median(ordered):8.3f} {p99:8.3f} {worst:8.3f} {within * 100:7.2f} %"
            f" {len(ordered):7d}")


def simulator(sim, link, options, errors):
    process = subprocess.Popen([str(sim), "--link", str(link), *options],
                               stdout=subprocess.PIPE, stderr=errors)
    if not process.stdout.readline().decode().startswith("/dev/"):
        sys.exit(f"{sim} {options}: no device path")
    return process


def stop(process):
    if process.poll() is None:
        process.terminate()
    process.wait(timeout=10)


def capture(program, device, record, limits, out):
    result = subprocess.run([str(program), "--quiet", "--output", str(out.with_suffix(".jsonl")),
                             "--record", str(record), *limits, str(device)],
                            stderr=subprocess.PIPE, text=True, timeout=600)
    out.with_suffix(".stderr").write_text(result.stderr)
    polls = sum(1 for line in out.with_suffix(".jsonl").read_text().splitlines()
                if line.startswith('{"type":"poll"'))
    return polls


def measure(arguments, load, name, options, out):
    stem = out / f"{load}-{name.replace(' ', '-')}"
    with open(f"{stem}-device.stderr", "wb") as errors:
        device = simulator(arguments.sims[0], f"{stem}-device", options, errors)
        try:
            recording = Path(f"{stem}-recorded.log")
            polls = capture(arguments.capture, f"{stem}-device", recording,
                            ["--seconds", str(arguments.seconds)], Path(f"{stem}-recorded"))
        finally:
            stop(device)
    recorded = requests(recording)
    rows = []
    for index, sim in enumerate(arguments.sims):
        tag = f"{stem}-sim{index}"
        with open(f"{tag}-replay.stderr", "wb") as errors:
            replay = simulator(sim, f"{tag}-replay", ["--replay", str(recording), "--log",
                                                      f"{tag}-sim.log"], errors)
            try:
                capture(arguments.capture, f"{tag}-replay", Path(f"{tag}-rerecorded.log"),
                        ["--polls", str(polls), "--seconds", str(arguments.seconds + 15)],
                        Path(f"{tag}-rerecorded"))
            finally:
                stop(replay)
        found = deviations(recorded, requests(Path(f"{tag}-sim.log")),
                           requests(Path(f"{tag}-rerecorded.log")))
        rows.append((sim, polls, found))
    return rows


def usable_cores():
    return len(os.sched_getaffinity(0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--sim", action="append", dest="sims", type=Path)
    parser.add_argument("--capture", type=Path, default=BUILD / "src/capture/pexa-capture")
    parser.add_argument("--load", choices=("idle", "loaded", "both"), default="both")
    parser.add_argument("dir", nargs="?", type=Path, default=BUILD / "bench-output/replay")
    arguments = parser.parse_args()
    arguments.sims = arguments.sims or [BUILD / "tools/pexa-sim/pexa-sim"]
    arguments.dir.mkdir(parents=True, exist_ok=True)
    print(f"replay timing: {arguments.seconds:g} s a recording, {usable_cores()} usable cores, "
          f"goal within ±{GOAL_MS:g} ms; deviations in ms (the replay later: positive)")
    for load in ("idle", "loaded") if arguments.load == "both" else (arguments.load,):
        stress = None
        if load == "loaded":
            # The time-out ends the load should this program die first.
            stress = subprocess.Popen(["stress-ng", "--cpu", str(usable_cores()), "--quiet",
                                       "--timeout", "1800"])
            time.sleep(0.5)
        try:
            for name, options in DEVICES.items():
                uptime = Path("/proc/loadavg").read_text().split()[0]
                for sim, polls, found in measure(arguments, load, name, options, arguments.dir):
                    print(f"\n{name}, {load} (load {uptime}), {polls} polls, {sim}")
                    print(f"{'':10} {'median':>8} {'p99':>8} {'worst':>8} {'within':>9} {'events':>7}")
                    for figure, values in found.items():
                        print(f"{figure:10} {figures(values)}")
        finally:
            if stress:
                # stress-ng stops its workers on SIGTERM; a kill would leave them.
                stress.terminate()
                stress.wait()


if __name__ == "__main__":
    main()
