# SPDX-License-Identifier: MIT
"""The poll as the build's poll table has it."""

import os
import subprocess


def poll_requests():
    """One poll's requests in wire order: the frame's, then each register's."""
    printed = subprocess.run([os.environ["PEXA_POLL_REQUESTS"]], check=True, capture_output=True,
                             text=True).stdout
    return bytes.fromhex(printed)
