# SPDX-License-Identifier: MIT
"""Builds the Debian package from the build tree, checks its control data
and contents, unpacks it and starts the unpacked pexa once on a private
display: it must show its window and end cleanly when that is closed."""

import os
import subprocess
from pathlib import Path

from desktop import Session, check, run_test, wait_exit

CONTENTS = ("usr/bin/pexa", "usr/bin/pexa-sim", "usr/bin/pexa-capture",
            "usr/share/applications/pexa.desktop",
            "usr/share/icons/hicolor/scalable/apps/pexa.svg",
            "usr/share/doc/pexa/examples/99-pexa-ftdi-latency.rules",
            "usr/share/metainfo/io.github.pexa.Pexa.metainfo.xml", "usr/share/doc/pexa/copyright",
            "usr/share/doc/pexa/wire-log.md", "usr/share/doc/pexa/troubleshooting.md",
            "usr/share/man/man1/pexa.1.gz",
            "usr/share/man/man1/pexa-sim.1.gz", "usr/share/man/man1/pexa-capture.1.gz",
            "usr/share/doc/pexa/pexa-capture.schema.json")


def run(args, artifacts, log):
    result = subprocess.run(args, capture_output=True, text=True, timeout=240)
    (artifacts / log).write_text(result.stdout + result.stderr)
    check(result.returncode == 0, f"{' '.join(args)} failed, see {artifacts / log}")
    return result.stdout


def body(artifacts):
    build = Path(os.environ["PEXA_BUILD_DIR"])
    out = artifacts / "package"
    run([os.environ["PEXA_CPACK"], "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out)],
        artifacts, "cpack.log")
    debs = sorted(out.glob("*.deb"))
    check(len(debs) == 1, f"expected one .deb in {out}, found {[d.name for d in debs]}")
    deb = str(debs[0])

    fields = {}
    for name in ("Package", "Maintainer", "Description", "Depends", "Recommends"):
        fields[name] = run(["dpkg-deb", "--field", deb, name], artifacts, f"field-{name}.txt").strip()
    run(["dpkg-deb", "--info", deb], artifacts, "info.txt")
    check(fields["Package"] == "pexa", f"the package is called {fields['Package']!r}")
    check(fields["Maintainer"] and fields["Description"], "the package has no maintainer or description")
    depends = {alternative.split()[0] for part in fields["Depends"].split(",")
               for alternative in part.split("|") if alternative.strip()}
    for needed in ("libqt6widgets6", "libudev1", "libqt6svg6"):
        check(needed in depends, f"Depends does not name {needed}: {fields['Depends']}")
    check("qt6-wayland" in fields["Recommends"].replace(",", " ").split(),
          f"Recommends does not name qt6-wayland: {fields['Recommends']!r}")

    listed = run(["dpkg-deb", "--contents", deb], artifacts, "contents.txt")
    paths = {line.split()[-1].lstrip("./").rstrip("/") for line in listed.splitlines()}
    for path in CONTENTS:
        check(path in paths, f"the package lacks {path}")
    outside = sorted(p for p in paths if p and not p.startswith("usr"))
    check(not outside, f"the package installs outside /usr: {outside}")
    live_rules = sorted(p for p in paths if "udev/rules.d" in p)
    check(not live_rules, f"the package installs active udev rules: {live_rules}")

    root = artifacts / "root"
    run(["dpkg-deb", "-x", deb, str(root)], artifacts, "extract.log")
    for page in ("pexa", "pexa-sim", "pexa-capture"):
        shown = run(["man", "-l", str(root / f"usr/share/man/man1/{page}.1.gz")], artifacts, f"man-{page}.txt")
        check(shown.split()[:1] == [page.upper() + "(1)"], f"man -l does not show the page {page}(1)")
    with Session(artifacts, accessibility=False) as session:
        pexa = session.spawn("pexa", [str(root / "usr/bin/pexa")])
        window = session.window_id("pexa")
        session.screenshot("unpacked-pexa")
        session.close_window(window)
        status = wait_exit(pexa, 2, "closing the window", artifacts)
        check(status == 0, f"the unpacked pexa ended with status {status}")


if __name__ == "__main__":
    run_test("package", body)
