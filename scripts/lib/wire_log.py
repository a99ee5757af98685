# SPDX-License-Identifier: MIT
"""Reads a wire log (docs/wire-log.md) for the end-to-end tests and the
benchmarks."""


def _event_fields(path):
    """The header's start on the monotonic clock in s and the fields of each
    event line of the wire log at path; a last line not ended by its newline
    (one being written, or cut off by a full disk or a file size limit) is
    left out. Raises ValueError for a file that is not a log."""
    lines = path.read_text().split("\n")[:-1]
    if not lines:
        return 0.0, []
    header = lines[0].split()
    if len(header) < 4 or header[:3] != ["pexa-wire-log", "1", "monotonic"]:
        raise ValueError(f"{path}: not a wire log: {lines[0]!r}")
    return float(header[3]), [line.split() for line in lines[1:]]


def wire_log_events(path):
    """(time on the monotonic clock in s, kind, bytes) of each whole event
    line of the wire log at path. Raises ValueError for a file that is not a
    log."""
    start, lines = _event_fields(path)
    return [(start + int(fields[0]) / 1e6, fields[1],
             bytes.fromhex(fields[2]) if fields[1] in ("host", "dev", "text") else b"")
            for fields in lines]


def polls_ended(path):
    """The numbers of the polls the wire log at path ends (its whole
    poll-end lines), in order. Raises ValueError for a file that is not a
    log."""
    _, lines = _event_fields(path)
    return [int(fields[2]) for fields in lines if fields[1] == "poll-end"]
