# SPDX-License-Identifier: MIT
"""Installs the build into the scratch prefix the other end-to-end tests run
from, and checks the installed layout: the three programs, their man pages, the
desktop entry, the icon it names and the AppStream metainfo that points
software centres at the entry."""

import os
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from desktop import check, run_test

APPLICATION = "share/applications/pexa.desktop"
ICON = "share/icons/hicolor/scalable/apps/pexa.svg"
METAINFO = "share/metainfo/io.github.pexa.Pexa.metainfo.xml"
MAN_PAGES = ("share/man/man1/pexa.1.gz", "share/man/man1/pexa-sim.1.gz",
             "share/man/man1/pexa-capture.1.gz")


def desktop_entry(path):
    entry = {}
    in_main_group = False
    for line in path.read_text().splitlines():
        if line.startswith("["):
            in_main_group = line == "[Desktop Entry]"
        elif in_main_group and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


def body(artifacts):
    prefix = Path(os.environ["PEXA_PREFIX"])
    shutil.rmtree(prefix, ignore_errors=True)
    result = subprocess.run([os.environ["PEXA_CMAKE"], "--install", os.environ["PEXA_BUILD_DIR"],
                             "--prefix", str(prefix)], capture_output=True, text=True, timeout=120)
    (artifacts / "install.log").write_text(result.stdout + result.stderr)
    check(result.returncode == 0, f"cmake --install failed: {result.stderr.strip()}")

    for program in ("bin/pexa", "bin/pexa-sim", "bin/pexa-capture"):
        check(os.access(prefix / program, os.X_OK), f"{program} is not installed as a program")
    check((prefix / APPLICATION).is_file(), f"{APPLICATION} is not installed")
    check((prefix / ICON).is_file(), f"{ICON} is not installed")

    validation = subprocess.run(["desktop-file-validate", str(prefix / APPLICATION)],
                                capture_output=True, text=True)
    check(validation.returncode == 0 and not validation.stdout.strip(),
          f"desktop-file-validate: {validation.stdout.strip()} {validation.stderr.strip()}")
    entry = desktop_entry(prefix / APPLICATION)
    check(entry.get("Exec", "").split()[:1] == ["pexa"], f"the entry starts {entry.get('Exec')!r}, not pexa")
    check(entry.get("Icon") == Path(ICON).stem, f"the entry names icon {entry.get('Icon')!r}")

    svg = ElementTree.parse(prefix / ICON).getroot()
    check(svg.tag == "{http://www.w3.org/2000/svg}svg" and svg.get("viewBox"),
          "the icon is not an SVG picture with a viewBox")

    for page in MAN_PAGES:
        check((prefix / page).is_file(), f"{page} is not installed")

    check((prefix / METAINFO).is_file(), f"{METAINFO} is not installed")
    validation = subprocess.run(["appstreamcli", "validate", "--no-net", str(prefix / METAINFO)],
                                capture_output=True, text=True)
    check(validation.returncode == 0, f"appstreamcli validate: {validation.stdout.strip()}")
    component = ElementTree.parse(prefix / METAINFO).getroot()
    launchables = [node.text for node in component.iter("launchable") if node.get("type") == "desktop-id"]
    check(launchables == [Path(APPLICATION).name],
          f"the metainfo launches {launchables}, not the installed {Path(APPLICATION).name}")


if __name__ == "__main__":
    run_test("install", body)
