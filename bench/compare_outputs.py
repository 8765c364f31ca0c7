#!/usr/bin/env python3
"""Byte for byte: the output of velnor and marlune against the build of an
earlier commit (719429b by default), on every file of the peer corpus and of
examples/.

For each file and each program, both builds run:
  * piped, the keys on standard input: the name typed at the prompt and a
    blank for every pause; the same with "y" at marlune's comment offer; the
    name on the command line; and with --check;
  * --json and --json --check;
  * in an 80x25 pseudo-terminal (TERM=xterm-256color), the name typed at the
    prompt, "y" and a blank for each pause, a key at a time once the output
    has gone quiet, up to TERMINAL_KEYS blanks: every byte the program writes
    to the terminal.
Standard output, standard error and the exit status must be the same.

usage: bench/compare_outputs.py [--velnor PATH --marlune PATH] [--old-build DIR]
                                [--commit COMMIT] [--corpus DIR] [--jobs N]

Without --velnor/--marlune it uses build-bench/ of the repository (built as
compare.py builds it); without --old-build it builds the commit's velnor and
marlune from the project's history in a temporary directory.
"""
import argparse
import concurrent.futures
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import compare  # noqa: E402  (the builds: find_programs, build_from_history)

PAUSE_KEYS = 2000       # blanks after the name: more than any pause of a corpus file
TERMINAL_KEYS = 40      # keys typed in the terminal, one at a time
QUIET = 0.03            # seconds without output before the next key
TIME_LIMIT = 60


def piped_runs(program, name):
    """(what, arguments, keys) of the piped runs of a file named name in the
    working directory."""
    typed = b" " + os.fsencode(name) + b"\n"
    runs = [("typed", [], typed + b" " * PAUSE_KEYS),
            ("named", ["--", name], b" " * PAUSE_KEYS),
            ("--check", ["--check"], typed + b" " * PAUSE_KEYS),
            ("--json", ["--json", "--", name], b""),
            ("--json --check", ["--json", "--check", "--", name], b"")]
    if os.path.basename(program) == "marlune":
        runs.append(("comment shown", [], typed + b"y" + b" " * PAUSE_KEYS))
    return runs


def run_piped(program, arguments, keys, directory):
    finished = subprocess.run([program, *arguments], input=keys, cwd=directory, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIME_LIMIT)
    return finished.returncode, finished.stdout, finished.stderr


def read_quiet(master, output, wait=QUIET, limit=10.0):
    """Reads the terminal's output until none came for wait seconds; False
    once the program has closed the terminal."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            return True
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        output.append(chunk)
    return True


def run_terminal(program, name, directory):
    """Every byte the program writes to an 80x25 terminal while the name is
    typed at its prompt, then "y" and blanks, a key at a time."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(directory)
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.execv(program, [program])
    output = []
    alive = read_quiet(master, output, wait=0.3)
    # "y" answers marlune's comment offer, and is a key like any other at a pause.
    for key in [b" ", os.fsencode(name)[:120] + b"\r", b"y"] + [b" "] * TERMINAL_KEYS:
        if not alive:
            break
        os.write(master, key)
        alive = read_quiet(master, output)
    if alive:
        os.kill(pid, signal.SIGTERM)
        read_quiet(master, output)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return os.waitstatus_to_exitcode(status), b"".join(output), b""


def compare_file(path, programs):
    """The differences between the builds on one file: a list of texts."""
    directory, name = os.path.split(path)
    differences = []
    for program, old in programs:
        label = os.path.basename(program)
        for what, arguments, keys in piped_runs(program, name):
            if run_piped(program, arguments, keys, directory) != run_piped(old, arguments, keys, directory):
                differences.append("%s %s: %s" % (label, what, path))
        mine, theirs = run_terminal(program, name, directory), run_terminal(old, name, directory)
        if mine != theirs:
            # A pause reached a moment late can split the output otherwise:
            # the terminal runs are repeated once before they count.
            mine, theirs = run_terminal(program, name, directory), run_terminal(old, name, directory)
            if mine != theirs:
                differences.append("%s in a terminal: %s" % (label, path))
    return differences


def files_of(directories):
    found = []
    for directory in directories:
        for root, _, names in os.walk(directory):
            found += [os.path.join(root, name) for name in names]
    return sorted(path for path in found if os.path.isfile(path) and not os.path.islink(path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velnor")
    parser.add_argument("--marlune")
    parser.add_argument("--old-build", help="a Release build directory of the commit (velnor/velnor, marlune/marlune)")
    parser.add_argument("--commit", default=compare.FLOOR_COMMIT)
    parser.add_argument("--corpus", default=os.path.join(REPOSITORY, "..", "shared", "corpus"))
    parser.add_argument("--jobs", type=int, default=6)
    arguments = parser.parse_args()
    velnor, marlune = (os.path.abspath(path) for path in compare.find_programs(arguments))
    work = tempfile.mkdtemp(prefix="viewers-outputs.")
    try:
        build = arguments.old_build or compare.build_from_history(arguments.commit, work, ["velnor", "marlune"])
        if build is None:
            compare.fail("no build of %s" % arguments.commit)
        build = os.path.abspath(build)
        programs = [(velnor, os.path.join(build, "velnor", "velnor")),
                    (marlune, os.path.join(build, "marlune", "marlune"))]
        files = files_of([arguments.corpus, os.path.join(REPOSITORY, "examples")])
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            differences = [line for found in pool.map(lambda path: compare_file(path, programs), files)
                           for line in found]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    runs = sum(len(piped_runs(program, "x")) + 1 for program, _ in programs)
    for line in differences:
        print("differs: " + line)
    print("%d files, %d runs of each build per file (%d in all), %d differ (%.0f s)"
          % (len(files), runs, 2 * runs * len(files), len(differences), time.monotonic() - started))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
