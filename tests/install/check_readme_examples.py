#!/usr/bin/env python3
"""The README's examples are real runs: every command shown after "$ " in an
indented block is run by sh, with both programs on PATH, in a directory that
holds a copy of examples/, and what it writes to standard output must be the
lines the README shows under it. A line "..." stands for lines left out: the
lines before it are then the start of the output, those after it its end.

Usage: check_readme_examples.py MARLUNE VELNOR SOURCE_DIR"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

COMMAND = re.compile(r"^( +)\$ (.*)$")


def examples(text):
    """(line number, command, shown lines) of each "$ " command."""
    found = []
    current = None
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        match = COMMAND.match(line)
        if match:
            current = (match.group(1), [])
            found.append((number, match.group(2), current[1]))
        elif current is not None and line.startswith(current[0]) and line.strip():
            current[1].append(line[len(current[0]):])
        elif current is not None and not line.strip() and continues(lines, number, current[0]):
            # A blank line inside an indented block is one of its lines.
            current[1].append("")
        else:
            current = None
    return found


def continues(lines, number, indent):
    """Whether the block goes on after the blank line at number (from 1):
    the next line that is not blank has its indent and is no command."""
    for line in lines[number:]:
        if line.strip():
            return line.startswith(indent) and not COMMAND.match(line)
    return False


def shown_matches(shown, written):
    if "..." not in shown:
        return shown == written
    cut = shown.index("...")
    before, after = shown[:cut], shown[cut + 1:]
    return (written[:len(before)] == before and (not after or written[-len(after):] == after)
            and len(written) >= len(before) + len(after))


def main():
    marlune, velnor, source_dir = sys.argv[1:4]
    if shutil.which("jq") is None:
        print("jq is missing: the README's examples read the output with it")
        return 77
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as file:
        found = examples(file.read())
    problems = []
    with tempfile.TemporaryDirectory() as directory:
        shutil.copytree(os.path.join(source_dir, "examples"), os.path.join(directory, "examples"))
        for program, path in (("marlune", marlune), ("velnor", velnor)):
            os.symlink(os.path.abspath(path), os.path.join(directory, program))
        environment = dict(os.environ, PATH=directory + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C.UTF-8")
        for number, command, shown in found:
            result = subprocess.run(["sh", "-c", command], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=60)
            # The screens end their lines in CR LF: the CR shows as nothing.
            written = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
            if written and written[-1] == "":
                written.pop()
            if not shown_matches(shown, written) or result.stderr:
                problems.append("README.md:%d: %r writes %r (status %d, %r on standard error), not what the README "
                                "shows, %r" % (number, command, written, result.returncode, result.stderr, shown))
    if not found:
        problems.append("README.md: no example found")
    for problem in problems:
        print(problem)
    print("%d examples, %d problems" % (len(found), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
