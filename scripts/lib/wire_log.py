# SPDX-License-Identifier: MIT
"""Reads a wire log (docs/wire-log.md) for the end-to-end tests and the
benchmarks."""


def wire_log_events(path):
    """(time on the monotonic clock in s, kind, bytes) of each event line of
    the wire log at path; a last line not yet ended by its newline (one being
    written) is left out. Raises ValueError for a file that is not a log."""
    lines = path.read_text().split("\n")[:-1]
    if not lines:
        return []
    header = lines[0].split()
    if len(header) < 4 or header[:3] != ["pexa-wire-log", "1", "monotonic"]:
        raise ValueError(f"{path}: not a wire log: {lines[0]!r}")
    start = float(header[3])
    events = []
    for line in lines[1:]:
        fields = line.split()
        data = bytes.fromhex(fields[2]) if fields[1] in ("host", "dev", "text") else b""
        events.append((start + int(fields[0]) / 1e6, fields[1], data))
    return events
