# SPDX-License-Identifier: MIT
"""scripts/hooks/pre-commit, installed through core.hooksPath as CONTRIBUTING
says, in a scratch repository holding the tree's .clang-format: a commit whose
staged C++ text clang-format would change is refused, naming each such file
and the command that formats it; the staged text is what counts, not the
working tree's; other files and formatted ones commit."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from desktop import check, run_test

SOURCE = Path(os.environ["PEXA_SOURCE_DIR"])
FORMATTED = "int twice(int x)\n{\n    return 2 * x;\n}\n"
UNFORMATTED = "int twice(int x) { return 2*x; }\n"

# name, files staged (path, text), working tree's text afterwards (path,
# text), refused, files the refusal names
CASES = [
    ("formatted", [("a.cpp", FORMATTED)], [], False, []),
    ("unformatted", [("a.cpp", FORMATTED), ("b.h", UNFORMATTED)], [], True, ["b.h"]),
    ("a name with a space", [("src/c d.cpp", UNFORMATTED)], [], True, ["src/c d.cpp"]),
    ("fixed but not staged again", [("a.cpp", UNFORMATTED)], [("a.cpp", FORMATTED)], True,
     ["a.cpp"]),
    ("staged formatted, edited after", [("a.cpp", FORMATTED)], [("a.cpp", UNFORMATTED)], False,
     []),
    ("no C++", [("notes.txt", UNFORMATTED)], [], False, []),
]


def git(repository, *arguments):
    return subprocess.run(["git", "-C", str(repository), *arguments], capture_output=True,
                          text=True, timeout=60)


def commits(repository):
    return int(git(repository, "rev-list", "--count", "HEAD").stdout.strip())


def write(repository, files):
    for path, text in files:
        (repository / path).parent.mkdir(parents=True, exist_ok=True)
        (repository / path).write_text(text)


def body(artifacts):
    log = []
    for name, staged, after, refused, named in CASES:
        with tempfile.TemporaryDirectory(prefix="pexa-hook-") as folder:
            repository = Path(folder)
            git(repository, "init", "-q")
            git(repository, "config", "user.email", "test@example.invalid")
            git(repository, "config", "user.name", "test")
            shutil.copy(SOURCE / ".clang-format", repository)
            git(repository, "add", ".")
            git(repository, "commit", "-q", "--no-verify", "-m", "start")
            git(repository, "config", "core.hooksPath", str(SOURCE / "scripts/hooks"))

            write(repository, staged)
            git(repository, "add", ".")
            write(repository, after)
            result = git(repository, "commit", "-q", "-m", name)
            log.append(f"=== {name}: status {result.returncode}\n{result.stderr}")
            check(commits(repository) == (1 if refused else 2),
                  f"{name}: {'committed' if refused else 'refused'}: {result.stderr!r}")
            for path in named:
                check(f"  {path}\n" in result.stderr and "clang-format -i" in result.stderr,
                      f"{name}: the refusal does not name {path}: {result.stderr!r}")
            check(result.returncode != 0 if refused else result.stderr == "",
                  f"{name}: status {result.returncode}, stderr {result.stderr!r}")
    (artifacts / "commits.log").write_text("\n".join(log))


if __name__ == "__main__":
    run_test("pre_commit_hook", body)
