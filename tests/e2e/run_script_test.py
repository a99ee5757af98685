# SPDX-License-Identifier: MIT
"""scripts/run as a first-time user meets it, on a copy of the scripts with
the package query and the build stubbed out and the build tree's programs in
place: it asks only for the packages running needs, starts the simulator at
a stable link in the user's runtime folder and pexa with that link in the
Device field, ready for Open (its bytes, where the runtime folder's name is
no UTF-8), names the log that takes pexa's diagnostics, and stops the
simulator once pexa's window is closed. Without a runtime
folder it refuses a private folder that is not the user's own."""

import os
import shutil
import subprocess
from pathlib import Path

from desktop import (Failure, Session, check, find, lines_of, open_as_shown, run_test, text_of, wait_exit,
                     wait_for, wait_gone_from_bus)

SOURCE = Path(os.environ["PEXA_SOURCE_DIR"])
BUILD = Path(os.environ["PEXA_BUILD_DIR"])

# Every package is reported installed (and each one asked for recorded); the
# build does nothing; installing would be a fault of the script.
STUBS = {
    "dpkg-query": '#!/bin/sh\necho "${3}" >>"$PEXA_ASKED"\nprintf "install ok installed"\n',
    "cmake": "#!/bin/sh\nexit 0\n",
    "apt-get": "#!/bin/sh\necho \"apt-get $*: nothing should be installed\" >&2\nexit 1\n",
    "sudo": "#!/bin/sh\necho \"sudo $*: nothing should be installed\" >&2\nexit 1\n",
}


def lay_out(root):
    """A checkout of the scripts whose build folder holds the build tree's
    programs, and a folder of stubs to put first on PATH."""
    (root / "scripts/lib").mkdir(parents=True)
    shutil.copy(SOURCE / "scripts/run", root / "scripts/run")
    shutil.copy(SOURCE / "scripts/lib/common.sh", root / "scripts/lib/common.sh")
    for program in ("src/pexa", "tools/pexa-sim/pexa-sim"):
        (root / "build" / program).parent.mkdir(parents=True, exist_ok=True)
        (root / "build" / program).symlink_to(BUILD / program)
    stubs = root / "stubs"
    stubs.mkdir()
    for name, text in STUBS.items():
        (stubs / name).write_text(text)
        (stubs / name).chmod(0o755)
    return stubs


def run_packages():
    """PEXA_RUN_PACKAGES and PEXA_TEST_PACKAGES as the scripts define them."""
    listed = subprocess.run(
        ["bash", "-c", 'source "$1"; echo "${PEXA_RUN_PACKAGES[*]}"; echo "${PEXA_TEST_PACKAGES[*]}"',
         "-", str(SOURCE / "scripts/lib/common.sh")], capture_output=True, text=True, check=True)
    run, test = listed.stdout.splitlines()
    return set(run.split()), set(test.split())


def refuses_a_shared_folder_it_does_not_own(root, stubs, artifacts):
    """Without a runtime folder the link goes to a private folder in the
    shared temporary one: one that someone else could have planted, a link,
    a folder open to others or a file, is refused before anything starts."""
    tmp = artifacts / "tmp"
    private = tmp / f"pexa-{os.getuid()}"
    elsewhere = tmp / "elsewhere"
    elsewhere.mkdir(parents=True)
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}
    env.update(PATH=f"{stubs}:{os.environ['PATH']}", PEXA_ASKED=str(artifacts / "asked-refused.txt"),
               TMPDIR=str(tmp), DISPLAY=":refused")
    env.pop("CI", None)

    def open_folder():
        private.mkdir()
        private.chmod(0o755)
    plants = {"a symbolic link": lambda: private.symlink_to(elsewhere, target_is_directory=True),
              "a folder open to others": open_folder,
              "a file": lambda: private.write_text("")}
    for what, plant in plants.items():
        plant()
        try:
            ran = subprocess.run(["bash", str(root / "scripts/run")], env=env, capture_output=True,
                                 text=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"scripts/run went on past {what} at {private}") from None
        check(ran.returncode == 1 and f"refusing to put the simulator's link in {private}" in ran.stderr,
              f"scripts/run with {what} at {private} ended with status {ran.returncode}: {ran.stderr!r}")
        check(not any(elsewhere.iterdir()), f"scripts/run wrote into {elsewhere} through {what}")
        if private.is_symlink() or private.is_file():
            private.unlink()
        else:
            private.rmdir()


def body(artifacts):
    root = artifacts / "checkout"
    stubs = lay_out(root)
    asked = artifacts / "asked-packages.txt"
    refuses_a_shared_folder_it_does_not_own(root, stubs, artifacts)
    with Session(artifacts) as session:
        env = dict(session.env, PATH=f"{stubs}:{os.environ['PATH']}", PEXA_ASKED=str(asked))
        env.pop("CI", None)
        # What the terminal shows: the script's standard output, and its
        # standard error in scripts-run.log.
        output = artifacts / "run-output.txt"
        with open(output, "wb") as out:
            script = session.spawn("scripts-run", ["bash", str(root / "scripts/run")], env=env,
                                   stdout=out)

        def terminal():
            return output.read_text() + (artifacts / "scripts-run.log").read_text()
        app = session.application("pexa")
        device = Path(session.env["XDG_RUNTIME_DIR"]) / "pexa-device"
        field = find(app, "Device path", "text")
        check(text_of(field) == str(device),
              f"pexa started with {text_of(field)!r} in the Device field, not {str(device)!r}")
        check(device.is_symlink() and str(device.resolve()).startswith("/dev/pts/"),
              f"{device} is no link to the simulator's terminal")

        console = find(app, "Console", "text")
        session.click(find(app, "Open", "push button"))
        wait_for(lambda: "port opened" in lines_of(console), 5, "'port opened' in the console")

        log = root / "build/pexa.log"
        shown = terminal()
        check(f"simulated device at {device} " in shown, f"the script did not name {device}: {shown!r}")
        check(f"diagnostics go to {log}\n" in shown, f"the script did not name {log}: {shown!r}")
        wait_for(lambda: log.is_file() and "init ---------->" in log.read_text(), 5,
                 f"pexa's diagnostics in {log}")
        check("init ---------->" not in terminal(),
              f"pexa's diagnostics reached the terminal: {terminal()!r}")

        run, test = run_packages()
        wanted = set(asked.read_text().split())
        check(wanted == run, f"scripts/run asked for {sorted(wanted)}, not {sorted(run)}")
        check(not wanted & test, f"scripts/run asked for test packages {sorted(wanted & test)}")
        check({"weston", "stress-ng", "python3-pyqtgraph", "clang-tidy"} <= test,
              "the test packages lack the compositor, the stress tool, the peer or a checker")

        session.close_window(session.window_id("pexa"))
        status = wait_exit(script, 10, "scripts/run after closing pexa", artifacts)
        check(status == 0, f"scripts/run ended with status {status}: {terminal()!r}")
        check(not device.is_symlink(), f"the simulator's link {device} outlived the script")
        wait_gone_from_bus("pexa")

        # A runtime folder whose name is no UTF-8: pexa opens the link by its
        # bytes, and its Device field shows the byte written \xHH.
        runtime = artifacts / os.fsdecode(b"runtime\xff")
        runtime.mkdir(mode=0o700)
        script = session.spawn("scripts-run-bytes", ["bash", str(root / "scripts/run")],
                               env=dict(env, XDG_RUNTIME_DIR=str(runtime)))
        open_as_shown(session, session.application("pexa"), f"{artifacts}/runtime\\xff/pexa-device",
                      f"scripts/run in {runtime!r}")
        session.close_window(session.window_id("pexa"))
        status = wait_exit(script, 10, "scripts/run after closing pexa", artifacts)
        check(status == 0, f"scripts/run in {runtime!r} ended with status {status}")


if __name__ == "__main__":
    run_test("run_script", body)
