# SPDX-License-Identifier: MIT
"""The round trip of a recording: pexa-capture polls a misbehaving pexa-sim
while it records the line (--record); pexa-sim --replay plays that recording
to a second pexa-capture, which must see the same frames, register values,
read endings and link-health counts, and record the same log again, each
reply's first and last byte at the same delay from its request within a
tolerance.

`--seconds S` first sets how long each recorded run lasts (3 s; the slow
label runs it for 30 s); the cases are run_cases's."""

import json
import os
import subprocess
import sys
from pathlib import Path

from desktop import check, run_cases, wire_log_lines

BUILD = Path(os.environ["PEXA_BUILD_DIR"])
CAPTURE = BUILD / "src/capture/pexa-capture"
SIM = BUILD / "tools/pexa-sim/pexa-sim"
FAULTS = ["--garbage", "0.01", "--short", "200", "--dribble", "300", "--seed", "7"]
ARGUMENTS = sys.argv[1:]
SECONDS = 3.0
if ARGUMENTS[:1] == ["--seconds"]:
    SECONDS, ARGUMENTS = float(ARGUMENTS[1]), ARGUMENTS[2:]
# How close the replay keeps each delay is bench/replay_timing's to measure
# (within 2 ms idle); here the two hosts' reads and the simulator's wake-ups
# on a loaded machine add their own lateness (tens of ms at worst with every
# core busy), so the test only holds that the timing is kept at all: played
# at once, a dribbled frame's last byte would come about 75 ms early.
TOLERANCE_MS = 50.0


def simulator(link, *options):
    """pexa-sim, opened by the link of this test's own: a device that went
    away cannot come back as another test's terminal that took its number."""
    process = subprocess.Popen([str(SIM), "--link", str(link), *options],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    terminal = process.stdout.readline().decode().strip()
    check(terminal.startswith("/dev/"), f"pexa-sim {options} gave no device path")
    return process, str(link)


def capture(artifacts, name, device, *limits):
    """pexa-capture recording device: its poll lines, its summary, its log."""
    record = artifacts / f"{name}.log"
    output = artifacts / f"{name}.jsonl"
    result = subprocess.run([str(CAPTURE), "--quiet", "--output", str(output), "--record",
                             str(record), *limits, device],
                            capture_output=True, text=True, timeout=SECONDS + 60)
    (artifacts / f"{name}.stderr").write_text(result.stderr)
    lines = [json.loads(line) for line in output.read_text().splitlines()] if output.exists() else []
    check(lines and lines[-1]["type"] == "summary", f"{name}: no summary:\n{result.stderr}")
    return [line for line in lines if line["type"] == "poll"], lines[-1], record


def seen(poll):
    """What a poll saw, without its times."""
    return {key: poll.get(key) for key in ("frame", "registers", "endings", "out_of_step",
                                           "length")}


def health(summary):
    return {key: summary[key] for key in ("polls", "whole_frames", "short_frames",
                                          "timed_out_reads", "lost_reads", "out_of_step_polls")}


def requests(log):
    """The log's outline (every event but the device's bytes, paths left out)
    and, for each request, its reply: each byte with its delay in ms."""
    outline, replies, asked = [], [], None
    for time, kind, data in wire_log_lines(log):
        if kind == "dev":
            check(asked is not None, f"{log.name}: device bytes before any request")
            replies[-1].extend((byte, (time - asked) * 1e3) for byte in data)
            continue
        outline.append((kind, data.hex()) if kind in ("host", "text") else kind)
        if kind in ("host", "text"):
            asked = time
            replies.append([])
    return outline, replies


def whole_polls(outline, replies):
    """The log's outline and replies without a last poll cut short, with no
    poll-end: the asked time cuts the poll in flight as a signal does, and
    the replayed run, asked for the whole polls alone, makes none of it."""
    if "poll" not in outline:
        return outline, replies
    cut = len(outline) - 1 - outline[::-1].index("poll")
    end = outline.index("close", cut) if "close" in outline[cut:] else len(outline)
    if "poll-end" in outline[cut:end]:
        return outline, replies
    requests_cut = sum(isinstance(event, tuple) for event in outline[cut:end])
    return outline[:cut] + outline[end:], replies[:len(replies) - requests_cut]


def worst_differences(name, first, second):
    """The worst difference, in ms, of a reply's first and last byte's delay
    from its request, and of any byte's. When a piece of a reply is read
    depends on the host's read pacing and its scheduling as well as on the
    device, so any byte's is shown, not held to the tolerance."""
    outline, replies = whole_polls(*requests(first))
    again, replayed = whole_polls(*requests(second))
    check(outline == again, f"{name}: the logs' events differ:\n{outline}\n{again}")
    ends = anywhere = 0.0
    for index, (reply, echo) in enumerate(zip(replies, replayed)):
        check([b for b, _ in reply] == [b for b, _ in echo],
              f"{name}: request {index}'s reply differs: {reply} against {echo}")
        if not reply:
            continue
        ends = max(ends, abs(reply[0][1] - echo[0][1]), abs(reply[-1][1] - echo[-1][1]))
        anywhere = max([anywhere] + [abs(a - b) for (_, a), (_, b) in zip(reply, echo)])
    return ends, anywhere


def round_trip(artifacts, name, *faults, polls_asked=None):
    """polls_asked ends a run that hangs up with the poll the hang-up cut
    short: reopened, the gone pseudo-terminal's number may serve another
    test's device. Such a run's seconds only bound it, well past the
    hang-up."""
    hangs_up = polls_asked is not None
    limits = (["--seconds", str(SECONDS + 15), "--polls", str(polls_asked)] if hangs_up
              else ["--seconds", str(SECONDS)])
    device, path = simulator(artifacts / f"{name}-device", *FAULTS, *faults)
    try:
        polls, summary, recorded = capture(artifacts, f"{name}-recorded", path, *limits)
    finally:
        device.terminate()
        device.wait(timeout=10)
    check(summary["polls"] > 0, f"{name}: the recorded run made no poll")
    check(("hup" in requests(recorded)[0]) == hangs_up,
          f"{name}: the recording {'lacks' if hangs_up else 'has'} a hang-up")

    replay, replay_path = simulator(artifacts / f"{name}-replay-device", "--replay",
                                    str(recorded))
    try:
        # Past its last poll the recording hangs up: the replayed run asks
        # for as many polls, bounded in time should it see fewer.
        again, replayed_summary, rerecorded = capture(
            artifacts, f"{name}-replayed", replay_path, "--polls", str(summary["polls"]),
            "--seconds", str(SECONDS + 15))
    finally:
        replay.terminate()
        _, errors = replay.communicate(timeout=10)
        (artifacts / f"{name}-replay.stderr").write_bytes(errors)

    check(health(replayed_summary) == health(summary),
          f"{name}: link health {health(replayed_summary)}, recorded {health(summary)}")
    for index, (poll, echo) in enumerate(zip(polls, again)):
        check(seen(poll) == seen(echo), f"{name}: poll {index + 1} differs:\n{poll}\n{echo}")
    ends, anywhere = worst_differences(name, recorded, rerecorded)
    print(f"{name}: {summary['polls']} polls, {summary['short_frames']} short frames; "
          f"worst difference of a reply's first or last byte {ends:.2f} ms, of any byte "
          f"{anywhere:.2f} ms")
    check(ends <= TOLERANCE_MS, f"{name}: a reply {ends:.2f} ms off its recorded delays")


CASES = {
    "faults": lambda artifacts: round_trip(artifacts, "faults"),
    # The 20th request is the fourth of the third poll.
    "hangup": lambda artifacts: round_trip(artifacts, "hangup", "--hangup-after", "20",
                                           polls_asked=3),
}


if __name__ == "__main__":
    # Each length its own folders: the two runs may go side by side.
    run_cases(f"record_replay_{SECONDS:g}s", CASES, ARGUMENTS)
