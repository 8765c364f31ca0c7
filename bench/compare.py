#!/usr/bin/env python3
"""Whole-process comparison of velnor and marlune with the peer ZIP listers.

Makes its inputs in a temporary directory (removed at the end), then measures,
with the page cache warm:

  * time: velnor in a piped run (keys on standard input, output to /dev/null)
    beside `unzip -l`, `zipinfo` and `python3 -m zipfile -l` on the same file
    (among them a listing of 1,000,000 entries with a Zip64 end record),
    beside the listing viewer built from commit 1738bc7 (before the character
    model; its sources from the project's history, built in Release here) on
    the 65,535-entry listings, and `cat FILE > /dev/null` on the 1 GiB file;
    the listing of 65,535 rows in an 80x25 pseudo-terminal whose output is read
    and discarded, velnor and the 1738bc7 build by turns; marlune piped through every
    entry of the 65,535-entry archive; `velnor --json` on the 65,535- and the
    1,000,000-entry archives; `velnor --list` on the 65,535- and the
    1,000,000-entry archives, and `TZ=UTC bsdtar -tvf` on the latter.
    hyperfine times every command of an
    input in one invocation, and the invocations are repeated in rounds, so the
    commands alternate; the medians are over every run of every round;
  * time: velnor and marlune alone on two sparse files of 50 GiB, one a small
    archive followed by holes, one holes alone: the scan passes over holes;
  * system calls of velnor, counted with `strace -c -f`;
  * peak resident size of both viewers on every input, and of velnor --json
    on the 1,000,000 entries, from `/usr/bin/time -v`;
  * write calls per marlune detail screen in a pseudo-terminal, from strace;
  * a folder of 10,000 archives of 20 entries each, as one run: `velnor --json
    --files-from LIST` and `velnor --check --json --files-from LIST` beside one
    `unzip -l '*.zip'` over them, one Python process that opens each with
    zipfile and reads its infolist(), and a shell loop of `unzip -l` (fewer
    runs: it takes seconds); and velnor's peak resident size there.
  * near the floor: velnor piped and velnor --json on 1,000,000 entries with
    names of 17 and of 40 bytes, beside the same commands of the build of
    commit 719429b (its sources from the project's history, built in Release
    here) and beside the lower bounds of bench/bounds (a lister and a JSON
    writer that read the same directory and write the same rows and entry
    records with the least work), marlune piped through the 65,535 entries
    beside the 719429b build, a 20-entry archive start to end beside it, and
    the peak resident size of those runs;
  * archives on a server (bench/remote_cases.py): a sparse 1 GiB archive of
    10,000 entries served on 127.0.0.1 by the tests' byte-range server, the
    requests and bytes of `velnor --json` and `velnor --json --check` on it,
    and `velnor URL` piped with 50 ms of delay before each answer.

usage: bench/compare.py [--velnor PATH] [--marlune PATH] [--baseline PATH]
                        [--floor-baseline DIR] [--floor-only] [--remote-only]
                        [--rounds N] [--runs N] [--markdown FILE] [--keep]

Without --velnor/--marlune it uses build-bench/ of the repository, configuring
and building a Release build there first when the programs are missing.
Needs hyperfine, unzip (with zipinfo), python3, strace and /usr/bin/time.
"""
import argparse
import fcntl
import io
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import remote_cases  # noqa: E402
REPOSITORY = os.path.dirname(HERE)

# Where each tool comes from on Debian, for the message when one is missing.
TOOLS = {
    "hyperfine": "hyperfine",
    "unzip": "unzip",
    "zipinfo": "unzip",
    "strace": "strace",
    "/usr/bin/time": "time",
    "cmake": "cmake",
    "bsdtar": "libarchive-tools",
}

RSS_LIMIT_KIB = 8 * 1024
SYSCALL_LIMIT = 300
LISTING_RATIO_LIMIT = 0.25
UTF8_LISTING_RATIO_LIMIT = 0.3
SCAN_RATIO_LIMIT = 1.2
# The listing of 65,535 ASCII names (g), against unzip -l and against the
# listing as it was built before the character model.
ASCII_LISTING_RATIO_LIMIT = 0.25
BASELINE_COMMIT = "1738bc7"
BASELINE_RATIO_LIMIT = 0.6
# The listing of 1,000,000 entries (f).
MILLION_UNZIP_RATIO_LIMIT = 0.15
MILLION_ZIPINFO_RATIO_LIMIT = 0.1
MILLION_RSS_LIMIT_KIB = 4 * 1024
MILLION_SYSCALL_LIMIT = 1201
# The sparse files of 50 GiB, whose holes the scan passes over (j, k).
HOLES_SIZE = 50 << 30
HOLES_LIMIT_SECONDS = 0.1
# velnor --json on (a) and (f): the JSON Lines of every entry.
JSON_INPUTS = ("a", "f")
JSON_UNZIP_RATIO_LIMIT = 0.5
JSON_PYTHON_RATIO_LIMIT = 0.08  # on (f)
# velnor --check: its time against unzip -l on (a) and (f), its peak memory on (f).
CHECK_INPUTS = ("a", "f")
CHECK_RATIO_LIMITS = {"a": 0.4, "f": 0.5}
CHECK_RSS_LIMIT_KIB = 64 * 1024
CHECK_JSON_RATIO_LIMIT = 1.5  # velnor --check --json against velnor --json, on (f)
# velnor --list on 65,535 entries (a, g) and on 1,000,000 (f): against unzip
# -l on each, against bsdtar -tvf (in UTC, so that it does not read the time
# zone for every entry) on (f), and its peak memory on (f).
LIST_INPUTS = ("a", "g", "f")
LIST_UNZIP_RATIO_LIMIT = 0.2
LIST_BSDTAR_RATIO_LIMIT = 0.5
LIST_RSS_LIMIT_KIB = 4 * 1024

# --check on 1 GiB of hostile bytes before a small archive, against cat of
# the same file: its time is bounded by the file's size, whatever the bytes.
FLOOD_RATIO_LIMIT = 10.0
FLOOD_SIZE = 1 << 30
FLOODS = [
    ("fake-ends.zip", "1 GiB of 22-byte fake end records before a small archive"),
    ("local-signatures.zip", "1 GiB of PK\\3\\4 before a small archive"),
    ("random-stub.zip", "1 GiB of random bytes before a small archive"),
]

# velnor --walk --json on (f): against velnor --json, against libarchive's
# streaming reader (TZ=UTC bsdtar -tvf - < archive), and its peak memory beyond
# velnor --json's.
WALK_INPUTS = ("f",)
WALK_JSON_RATIO_LIMIT = 2.0
WALK_BSDTAR_RATIO_LIMIT = 0.25
WALK_RSS_EXTRA_KIB = 4 * 1024
# velnor --json --check=pypi on (p), 100,000 entries, against Python's
# zipfile opening it (which PyPI's check does before it walks the file).
PYPI_RATIO_LIMIT = 0.1
PYTHON_INFOLIST = "python3 -c 'import zipfile,sys; zipfile.ZipFile(sys.argv[1]).infolist()' %s"
# The folder of 10,000 archives (m): velnor --json --files-from against the peers,
# velnor --check --json --files-from against unzip -l '*.zip', and velnor's peak memory.
MANY_UNZIP_RATIO_LIMIT = 0.2
MANY_PYTHON_RATIO_LIMIT = 0.1
MANY_LOOP_RATIO_LIMIT = 0.02
MANY_CHECK_RATIO_LIMIT = 0.5
MANY_RSS_LIMIT_KIB = 32 * 1024
# Near the floor: the build of this commit, the lower bounds, and the limits
# of each target against them.
FLOOR_COMMIT = "719429b"
FLOOR_INPUTS = [("m17", "million17.zip", "1,000,000 entries, names of 17 bytes"),
                ("m40", "million40.zip", "1,000,000 entries, names of 40 bytes")]
LISTING_BOUND_LIMIT = 2.0
JSON_BOUND_LIMIT = 1.5
FLOOR_LISTING_LIMIT = 0.5  # listing and --json against the FLOOR_COMMIT build
MARLUNE_FLOOR_LIMIT = 0.4
TWENTY_FLOOR_LIMIT = 0.9
FLOOR_RSS_LIMIT_KIB = 4 * 1024


def fail(message):
    print("compare: " + message, file=sys.stderr)
    sys.exit(1)


def check_tools():
    missing = sorted({package for tool, package in TOOLS.items()
                      if shutil.which(tool) is None})
    if missing:
        fail("missing tools; install them with: apt-get install " + " ".join(missing))


def find_programs(arguments):
    velnor, marlune = arguments.velnor, arguments.marlune
    if velnor and marlune:
        return velnor, marlune
    build = os.path.join(REPOSITORY, "build-bench")
    velnor = velnor or os.path.join(build, "velnor", "velnor")
    marlune = marlune or os.path.join(build, "marlune", "marlune")
    if not (os.access(velnor, os.X_OK) and os.access(marlune, os.X_OK)):
        print("Building velnor and marlune (Release) in %s" % build)
        configure(REPOSITORY, build)
        subprocess.run(["cmake", "--build", build, "-j4", "--target", "velnor", "marlune"],
                       check=True, stdout=subprocess.DEVNULL)
    return velnor, marlune


def piped(program, keys, *options):
    return " ".join([shlex.quote(program), *options, "<", shlex.quote(keys), "> /dev/null"])


def time_commands(commands, rounds, runs, work):
    """commands: list of (label, shell command). Returns label -> list of seconds."""
    times = {label: [] for label, _ in commands}
    for number in range(rounds):
        export = os.path.join(work, "round.json")
        # hyperfine's warnings (short commands, outliers, exit codes ignored:
        # the viewers end with status 1 on purpose) would drown the table.
        finished = subprocess.run(["hyperfine", "--style", "none", "--ignore-failure",
                                   "--warmup", "1", "--runs", str(runs), "--export-json", export,
                                   *[command for _, command in commands]],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if finished.returncode != 0:
            fail("hyperfine failed:\n" + finished.stdout.decode(errors="replace"))
        with open(export) as exported:
            results = json.load(exported)["results"]
        for (label, _), result in zip(commands, results):
            times[label].extend(result["times"])
    return times


def run_outcome(command_line, stdin_path):
    """Exit status and the last lines of a piped run, to show what a viewer says.
    The output goes to a file (marlune writes a gigabyte through 1,000,000
    screens), of which the last 4 KiB are read."""
    with open(stdin_path, "rb") as keys, tempfile.TemporaryFile() as output:
        finished = subprocess.run(command_line, stdin=keys, stdout=output,
                                  stderr=subprocess.STDOUT, timeout=600)
        output.seek(max(output.tell() - 4096, 0))
        tail = output.read()
    lines = [line for line in tail.decode("utf-8", "replace").splitlines() if line.strip()]
    return finished.returncode, lines[-2:]


def count_syscalls(program, keys, work):
    log = os.path.join(work, "strace-count.txt")
    with open(keys, "rb") as stdin:
        subprocess.run(["strace", "-c", "-f", "-o", log, program], stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    calls = {}
    with open(log) as summary:
        for line in summary:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    return calls


# The peak resident size moves by a few hundred KiB from run to run with the
# state of the page cache (how many of the program's own pages a fault maps):
# each figure is the median of three runs.
RSS_RUNS = 5


def peak_rss(command, stdin_path, work):
    """Peak resident size of command in KiB, stdin from stdin_path, output to
    /dev/null: the median of RSS_RUNS runs (None when time -v said nothing)."""
    report = os.path.join(work, "time-v.txt")
    found = []
    for _ in range(RSS_RUNS):
        with open(stdin_path, "rb") as stdin:
            subprocess.run(["/usr/bin/time", "-v", "-o", report, *command], stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report) as text:
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text.read())
        if match:
            found.append(int(match.group(1)))
    return statistics.median(found) if found else None


def peak_rss_kib(program, keys, work):
    return peak_rss([program], keys, work)


def read_chunk(master, wait):
    """What the terminal's output holds within `wait` seconds: None when nothing
    came, b"" once the program has closed the terminal."""
    ready, _, _ = select.select([master], [], [], wait)
    if not ready:
        return None
    try:
        return os.read(master, 65536)
    except OSError:
        return b""


def read_until_quiet(master, collected, quiet=0.05, limit=10.0):
    """Reads the terminal's output until nothing has come for `quiet` seconds.
    Returns False once the program has closed the terminal."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        chunk = read_chunk(master, quiet)
        if chunk is None:
            return True
        if not chunk:
            return False
        collected.append(chunk)
    return True


def writes_per_detail_screen(marlune, archive, entries, work):
    """Runs marlune in an 80x25 pseudo-terminal under strace, one key at a time
    once its output has settled, and counts the write calls made between the key
    that asks for a detail screen and the next key read."""
    log = os.path.join(work, "strace-pty.txt")
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        # The strings are kept long enough to show each screen's "File Number".
        os.execvp("strace", ["strace", "-f", "-qq", "-s", "4096", "-e", "trace=read,write,writev",
                             "-o", log, marlune])
    collected = []
    alive = read_until_quiet(master, collected, quiet=0.3)
    keys = [b" ", archive.encode() + b"\r", b" "] + [b" "] * entries
    for key in keys:
        if not alive:
            break
        os.write(master, key)
        alive = read_until_quiet(master, collected)
    # After the last pause the program prints its message and ends; one that
    # still waits for a key after this is ended here.
    deadline = time.monotonic() + 5.0
    while alive and time.monotonic() < deadline:
        alive = read_until_quiet(master, collected)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(master)

    # Split the traced calls at every read of standard input that delivered bytes.
    segments = [[]]
    with open(log, errors="replace") as trace:
        for line in trace:
            call = re.match(r"(?:\d+\s+)?(read|write|writev)\((\d+),.*\)\s+=\s+(-?\d+)", line)
            if not call:
                continue
            name, descriptor, result = call.group(1), int(call.group(2)), int(call.group(3))
            if name == "read" and descriptor == 0 and result > 0:
                segments.append([])
            elif name != "read":
                segments[-1].append(line)
    screens = [segment for segment in segments if any("File Number" in line for line in segment)]
    return [len(segment) for segment in screens]


def make_hole_inputs(work):
    """Two sparse files of 50 GiB that take no space: (j) a 100-entry archive at
    its start and holes after it, so that the scan passes 50 GiB of holes to
    reach its end record, and (k) holes alone. With their keys files."""
    archive = os.path.join(work, "holes-archive.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as made:
        for number in range(100):
            made.writestr("h%03d.txt" % number, b"x")
    holes = os.path.join(work, "holes.bin")
    open(holes, "wb").close()
    for path in (archive, holes):
        os.truncate(path, HOLES_SIZE)
        typed = b" " + path.encode() + b"\n"
        with open(path + ".keys", "wb") as keys:
            keys.write(typed + b" ")
        with open(path + ".marlune.keys", "wb") as keys:
            keys.write(typed + b" " * 101)
    return [("j", "holes-archive.zip", "100 entries, then 50 GiB of holes"),
            ("k", "holes.bin", "50 GiB of holes alone, no end record")]


def time_holes(arguments, velnor, marlune, at, work, medians, table):
    """The holes of sparse files: velnor and marlune alone, since the peers look
    only at the last 64 KiB and cat would read 50 GiB of zeros."""
    for letter, name, description in make_hole_inputs(work):
        status, last = run_outcome([velnor], at(name + ".keys"))
        print("\nTiming (%s) %s: %s; velnor status %d  %s"
              % (letter, name, description, status, " | ".join(last)))
        commands = [("velnor", piped(velnor, at(name + ".keys"))),
                    ("marlune", piped(marlune, at(name + ".marlune.keys")))]
        times = time_commands(commands, arguments.rounds, arguments.runs, work)
        for label, _ in commands:
            medians[(letter, label)] = statistics.median(times[label])
            table.append(("(%s) %s" % (letter, name), label, milliseconds(medians[(letter, label)]), ""))
            print("  %-24s %10s ms   (%d runs)" % (label, milliseconds(medians[(letter, label)]),
                                                  len(times[label])))
        medians[(letter, "status")] = status


def holes_targets(medians):
    targets = []
    for letter, what, status in (("j", "lists (j)", 0), ("k", "ends (k) with status 1", 1)):
        worst = max(medians[(letter, "velnor")], medians[(letter, "marlune")])
        targets.append(("velnor and marlune: %s within %.1f s" % (what, HOLES_LIMIT_SECONDS),
                        "%s ms, status %d" % (milliseconds(worst), medians[(letter, "status")]),
                        verdict(worst <= HOLES_LIMIT_SECONDS and medians[(letter, "status")] == status)))
    return targets


def build_from_history(commit, work, targets):
    """The programs (targets) as they were at commit: its sources taken from
    the project's history with `git archive`, built in Release in the work
    directory. The build's directory, or None when git or the commit is
    missing."""
    source = os.path.join(work, "source-" + commit)
    build = os.path.join(work, "build-" + commit)
    os.makedirs(source)
    archived = subprocess.run(["git", "-C", REPOSITORY, "archive", commit],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if archived.returncode != 0:
        print("compare: no commit %s in %s; its build is not measured" % (commit, REPOSITORY))
        return None
    subprocess.run(["tar", "-x", "-C", source], input=archived.stdout, check=True)
    print("Building %s of commit %s (Release) in %s" % (" and ".join(targets), commit, build))
    configure(source, build)
    subprocess.run(["cmake", "--build", build, "-j4", "--target", *targets], check=True,
                   stdout=subprocess.DEVNULL)
    return build


def configure(source, build, *options):
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", source, "-B", build, *generator, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVIEWERS_TESTS=OFF", *options], check=True, stdout=subprocess.DEVNULL)


def build_baseline(commit, work):
    """The listing viewer as it was at commit, before the character model, or
    None."""
    build = build_from_history(commit, work, ["velnor"])
    return os.path.join(build, "velnor", "velnor") if build else None


def build_bounds(work):
    """The lower bounds of bench/bounds, built in Release in the work directory:
    (listing bound, JSON bound)."""
    build = os.path.join(work, "bounds-build")
    print("Building the lower bounds (Release) in %s" % build)
    configure(os.path.join(HERE, "bounds"), build)
    subprocess.run(["cmake", "--build", build, "-j4"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "listing_bound"), os.path.join(build, "json_bound")


def read_until(master, text, limit=60.0):
    """Reads the terminal's output until text has come; False at its end."""
    seen = b""
    deadline = time.monotonic() + limit
    while text not in seen and time.monotonic() < deadline:
        chunk = read_chunk(master, 0.5)
        if chunk is None:
            continue
        if not chunk:
            return False
        seen = seen[-len(text):] + chunk
    return text in seen


def terminal_listing_seconds(velnor, archive):
    """velnor lists archive in an 80x25 pseudo-terminal whose output is read and
    discarded: the seconds from the key after the summary to the program's end."""
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.execv(velnor, [velnor])
    elapsed = None
    if read_until(master, b"Press any key"):
        os.write(master, b" ")
        if read_until(master, b"Enter the zipped file"):
            os.write(master, archive.encode() + b"\r")
            if read_until(master, b"Press any key"):
                started = time.monotonic()
                os.write(master, b" ")
                while read_until(master, b"\0" * 8, limit=120.0):
                    pass
                elapsed = time.monotonic() - started
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(master)
    return elapsed


def terminal_listing_medians(programs, archive, rounds):
    """label -> median seconds of the terminal listing, the programs by turns."""
    times = {label: [] for label, _ in programs}
    for _ in range(rounds):
        for label, program in programs:
            seconds = terminal_listing_seconds(program, archive)
            if seconds is not None:
                times[label].append(seconds)
    return {label: statistics.median(found) if found else None for label, found in times.items()}


def floor_programs(arguments, work):
    """The build of FLOOR_COMMIT (velnor, marlune) and the lower bounds."""
    build = arguments.floor_baseline or build_from_history(FLOOR_COMMIT, work, ["velnor", "marlune"])
    if build is None:
        fail("the build of %s is needed for the targets near the floor" % FLOOR_COMMIT)
    listing_bound, json_bound = build_bounds(work)
    return {"velnor": os.path.join(build, "velnor", "velnor"), "marlune": os.path.join(build, "marlune", "marlune"),
            "listing bound": listing_bound, "json bound": json_bound}


def floor_commands(velnor, old, at, name):
    """The six commands of an input near the floor: the listing and --json of
    velnor, of the FLOOR_COMMIT build and of the bounds."""
    path = shlex.quote(at(name))
    json = lambda program: "%s --json %s > /dev/null" % (shlex.quote(program), path)
    return [("velnor", piped(velnor, at(name + ".keys"))),
            ("velnor " + FLOOR_COMMIT, piped(old["velnor"], at(name + ".keys"))),
            ("listing bound", "%s %s > /dev/null" % (shlex.quote(old["listing bound"]), path)),
            ("velnor --json", json(velnor)),
            ("velnor --json " + FLOOR_COMMIT, json(old["velnor"])),
            ("json bound", "%s %s > /dev/null" % (shlex.quote(old["json bound"]), path))]


def time_floor(arguments, velnor, marlune, old, at, work, medians, table):
    """Near the floor: the 1,000,000-entry listings and --json against the
    FLOOR_COMMIT build and the bounds, marlune through the 65,535 entries of
    (a) and the 20-entry archive against the FLOOR_COMMIT build."""
    runs = [(letter, name, description, floor_commands(velnor, old, at, name),
             max(2, arguments.rounds * 3 // 5), max(2, arguments.runs * 3 // 5))
            for letter, name, description in FLOOR_INPUTS]
    runs.append(("a", "many.zip", "marlune through the 65,535 entries of (a)",
                 [("marlune", piped(marlune, at("many.zip.marlune.keys"))),
                  ("marlune " + FLOOR_COMMIT, piped(old["marlune"], at("many.zip.marlune.keys")))],
                 max(2, arguments.rounds // 2), max(2, arguments.runs // 2)))
    # A run of about a millisecond: many runs, so that the medians hold still.
    runs.append(("t", "twenty.zip", "20 entries, start to end",
                 [("velnor", piped(velnor, at("twenty.zip.keys"))),
                  ("velnor " + FLOOR_COMMIT, piped(old["velnor"], at("twenty.zip.keys")))],
                 arguments.rounds, 20 * arguments.runs))
    for letter, name, description, commands, rounds, count in runs:
        print("\nTiming (%s) %s: %s" % (letter, name, description))
        times = time_commands(commands, rounds, count, work)
        for label, _ in commands:
            medians[(letter, label)] = statistics.median(times[label])
            table.append(("(%s) %s" % (letter, name), label, milliseconds(medians[(letter, label)]), ""))
            print("  %-24s %10s ms   (%d runs)" % (label, milliseconds(medians[(letter, label)]), len(times[label])))


def floor_memory(velnor, at, work):
    """Peak resident size, KiB, of velnor piped and of velnor --json on the
    inputs near the floor."""
    rss = {}
    for letter, name, _ in FLOOR_INPUTS:
        for label, command, stdin in (("velnor", [velnor], at(name + ".keys")),
                                      ("velnor --json", [velnor, "--json", at(name)], os.devnull)):
            rss[(letter, label)] = peak_rss(command, stdin, work)
            print("  (%s) %-14s %-14s %6s KiB" % (letter, name, label, rss[(letter, label)]))
    return rss


def floor_targets(medians, rss):
    """Each target near the floor with its ratio: to the lower bound, to the
    FLOOR_COMMIT build, to cat."""
    def ratio(letter, label, other, limit, what):
        mine, theirs = medians.get((letter, label)), medians.get((letter, other))
        if mine is None or theirs is None:
            return (what, "not measured", "MISSED")
        return (what, "%.3f" % (mine / theirs), verdict(mine / theirs <= limit))
    targets = []
    for letter, name, _ in FLOOR_INPUTS:
        for label, bound, limit in (("velnor", "listing bound", LISTING_BOUND_LIMIT),
                                    ("velnor --json", "json bound", JSON_BOUND_LIMIT)):
            targets.append(ratio(letter, label, bound, limit, "%s on (%s) / %s <= %.1f" % (label, letter, bound, limit)))
            targets.append(ratio(letter, label, label + " " + FLOOR_COMMIT, FLOOR_LISTING_LIMIT,
                                 "%s on (%s) / %s %s <= %.1f" % (label, letter, label, FLOOR_COMMIT, FLOOR_LISTING_LIMIT)))
    targets.append(ratio("a", "marlune", "marlune " + FLOOR_COMMIT, MARLUNE_FLOOR_LIMIT,
                         "marlune on (a) / marlune %s <= %.1f" % (FLOOR_COMMIT, MARLUNE_FLOOR_LIMIT)))
    targets.append(ratio("t", "velnor", "velnor " + FLOOR_COMMIT, TWENTY_FLOOR_LIMIT,
                         "velnor on (t) / velnor %s <= %.1f" % (FLOOR_COMMIT, TWENTY_FLOOR_LIMIT)))
    worst = max((value for value in rss.values() if value is not None), default=None)
    targets.append(("peak RSS of velnor and velnor --json on (m17), (m40) <= 4 MiB", "max %s KiB" % worst,
                    verdict(worst is not None and worst <= FLOOR_RSS_LIMIT_KIB and None not in rss.values())))
    return targets


def floor_scan(arguments, velnor, at, work, medians, table):
    """The scan of (b) beside cat, for a run of the floor's targets alone."""
    path = shlex.quote(at("random.bin"))
    commands = [("velnor", piped(velnor, at("random.bin.keys"))), ("cat", "cat %s > /dev/null" % path)]
    print("\nTiming (b) random.bin: 1 GiB random, no end record")
    times = time_commands(commands, max(2, arguments.rounds * 3 // 5), max(2, arguments.runs * 4 // 5), work)
    for label, _ in commands:
        medians[("b", label)] = statistics.median(times[label])
        table.append(("(b) random.bin", label, milliseconds(medians[("b", label)]), ""))
        print("  %-24s %10s ms   (%d runs)" % (label, milliseconds(medians[("b", label)]), len(times[label])))


def measure_floor(arguments, velnor, marlune, work, at, medians, table):
    """The targets near the floor; with floor_only also the scan of (b)."""
    old = floor_programs(arguments, work)
    time_floor(arguments, velnor, marlune, old, at, work, medians, table)
    if arguments.floor_only:
        floor_scan(arguments, velnor, at, work, medians, table)
    print("\nPeak resident size near the floor (/usr/bin/time -v):")
    rss = floor_memory(velnor, at, work)
    targets = floor_targets(medians, rss)
    if arguments.floor_only:
        targets.append(ratio_target(medians, "b", "cat", SCAN_RATIO_LIMIT, "velnor scan of (%s) / %s <= %.1f"))
    return targets


def milliseconds(seconds):
    return "-" if seconds is None else "%.1f" % (seconds * 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velnor")
    parser.add_argument("--marlune")
    parser.add_argument("--baseline", help="velnor built at commit %s (built here when not given)"
                        % BASELINE_COMMIT)
    parser.add_argument("--floor-baseline", help="a Release build directory of commit %s, with velnor/velnor "
                        "and marlune/marlune (built here when not given)" % FLOOR_COMMIT)
    parser.add_argument("--floor-only", action="store_true",
                        help="only the targets near the floor (and the scan of the 1 GiB file)")
    parser.add_argument("--remote-only", action="store_true", help="only the cases of an archive on a server")
    parser.add_argument("--floods-only", action="store_true",
                        help="only --check on the three 1 GiB floods beside cat")
    parser.add_argument("--rounds", type=int, default=5, help="hyperfine invocations per input")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command per round")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory")
    arguments = parser.parse_args()

    check_tools()
    velnor, marlune = (os.path.abspath(path) for path in find_programs(arguments))
    work = tempfile.mkdtemp(prefix="viewers-bench.", dir=os.environ.get("TMPDIR"))
    try:
        report = measure(arguments, velnor, marlune, work)
    finally:
        if arguments.keep:
            print("inputs kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if arguments.markdown:
        with open(arguments.markdown, "w") as out:
            out.write("\n".join(report) + "\n")
    return 0


INPUTS = [
    ("a", "many.zip", "65,535 entries, two thirds with UTF-8 names (zipfile)"),
    ("g", "ascii.zip", "65,535 entries, ASCII names (zipfile)"),
    ("b", "random.bin", "1 GiB random, no end record"),
    ("c", "comment.zip", "comment of 65,535 bytes"),
    ("d", "sparse.zip", "4.25 GiB sparse Zip64, directory at the end"),
    ("f", "million.zip", "1,000,000 entries (zipfile), Zip64 end record"),
]
# The inputs on which the listing of the baseline commit is timed beside
# velnor: it knows no Zip64 end record, so (f) is not among them.
BASELINE_INPUTS = ("a", "g")


def show_outcomes(velnor, marlune, at):
    print()
    print("What each viewer shows at the end of a piped run (exit status, last lines):")
    for letter, name, _ in INPUTS + [("e", "hundred.zip", "")]:
        status, last = run_outcome([velnor], at(name + ".keys"))
        print("  velnor  %-12s status %3d  %s" % (name, status, " | ".join(last)))
        status, last = run_outcome([marlune], at(name + ".marlune.keys"))
        print("  marlune %-12s status %3d  %s" % (name, status, " | ".join(last)))


def commands_for(letter, name, velnor, baseline, at):
    path = shlex.quote(at(name))
    commands = [("velnor", piped(velnor, at(name + ".keys")))]
    if baseline and letter in BASELINE_INPUTS:
        commands.append(("velnor " + BASELINE_COMMIT, piped(baseline, at(name + ".keys"))))
    commands += [
        ("unzip -l", "unzip -l %s > /dev/null" % path),
        ("zipinfo", "zipinfo %s > /dev/null" % path),
        ("python3 -m zipfile -l", "python3 -m zipfile -l %s > /dev/null" % path),
    ]
    if letter == "b":
        commands.append(("cat", "cat %s > /dev/null" % path))
    if letter in JSON_INPUTS:
        commands.append(("velnor --json", "%s --json %s > /dev/null" % (shlex.quote(velnor), path)))
    if letter in LIST_INPUTS:
        commands.append(("velnor --list", "%s --list %s > /dev/null" % (shlex.quote(velnor), path)))
    if letter == "f":
        commands.append(("TZ=UTC bsdtar -tvf", "TZ=UTC bsdtar -tvf %s > /dev/null" % path))
    if letter in WALK_INPUTS:
        commands.append(("velnor --walk --json", "%s --walk --json %s > /dev/null" % (shlex.quote(velnor), path)))
        commands.append(("TZ=UTC bsdtar -tvf - <", "TZ=UTC bsdtar -tvf - < %s > /dev/null" % path))
    if letter in CHECK_INPUTS:
        commands.append(("velnor --check", piped(velnor, at(name + ".keys"), "--check")))
        commands.append(("velnor --check --json", "%s --json --check %s > /dev/null" % (shlex.quote(velnor), path)))
    return commands


def time_inputs(arguments, velnor, marlune, baseline, at, work):
    # zipinfo reads all of (b) in about a second a run, and the peers take
    # seconds on (f): fewer, but not too few.
    # (b) against cat is the closest of the targets: as many runs as the
    # short inputs.
    rounds_for = {"f": max(2, arguments.rounds * 3 // 5)}
    runs_for = {"f": max(2, arguments.runs * 3 // 5)}
    medians = {}
    table = []
    for letter, name, description in INPUTS:
        commands = commands_for(letter, name, velnor, baseline, at)
        print("\nTiming (%s) %s: %s" % (letter, name, description))
        times = time_commands(commands, rounds_for.get(letter, arguments.rounds),
                              runs_for.get(letter, arguments.runs), work)
        for label, _ in commands:
            medians[(letter, label)] = statistics.median(times[label])
        for label, _ in commands:
            ratio = medians[(letter, "velnor")] / medians[(letter, label)]
            table.append(("(%s) %s" % (letter, name), label, milliseconds(medians[(letter, label)]),
                          "%.3f" % ratio))
            print("  %-24s %10s ms   velnor / this %.3f   (%d runs)"
                  % (label, milliseconds(medians[(letter, label)]), ratio, len(times[label])))

    print("\nTiming marlune through every entry of (a), piped")
    times = time_commands([("marlune", piped(marlune, at("many.zip.marlune.keys")))],
                          max(2, arguments.rounds // 2), max(2, arguments.runs // 2), work)
    medians[("a", "marlune")] = statistics.median(times["marlune"])
    table.append(("(a) many.zip", "marlune, 65,535 screens", milliseconds(medians[("a", "marlune")]), ""))
    print("  %-24s %10s ms   (%d runs)" % ("marlune", milliseconds(medians[("a", "marlune")]),
                                          len(times["marlune"])))
    return medians, table


def time_terminal_listing(arguments, velnor, baseline, at, medians, table):
    print("\nTiming the listing of (g) in an 80x25 pseudo-terminal, its output read and discarded")
    programs = [("velnor", velnor)] + ([("velnor " + BASELINE_COMMIT, baseline)] if baseline else [])
    found = terminal_listing_medians(programs, at("ascii.zip"), max(3, 2 * arguments.rounds))
    for label, _ in programs:
        medians[("pty", label)] = found[label]
        print("  %-24s %10s ms" % (label, milliseconds(found[label])))
        table.append(("(g) ascii.zip in a terminal", label, milliseconds(found[label]), ""))


def count_calls(velnor, at, work):
    print("\nSystem calls of velnor (strace -c -f), piped, output to /dev/null:")
    io_calls = {}
    for letter, name, _ in INPUTS + [("e", "hundred.zip", "")]:
        calls = count_syscalls(velnor, at(name + ".keys"), work)
        reads = sum(calls.get(call, 0) for call in ("read", "pread64", "readv", "preadv"))
        writes = sum(calls.get(call, 0) for call in ("write", "pwrite64", "writev", "pwritev"))
        io_calls[letter] = (reads, writes, sum(calls.values()))
        print("  (%s) %-12s reads %6d  writes %6d  all calls %6d" % (letter, name, reads, writes,
                                                                    sum(calls.values())))
    return io_calls


def measure_memory(velnor, marlune, at, work):
    print("\nPeak resident size (/usr/bin/time -v), KiB:")
    rss = {}
    for letter, name, _ in INPUTS + [("e", "hundred.zip", "100 entries")]:
        rss[(letter, "velnor")] = peak_rss_kib(velnor, at(name + ".keys"), work)
        rss[(letter, "marlune")] = peak_rss_kib(marlune, at(name + ".marlune.keys"), work)
        print("  (%s) %-12s velnor %6s   marlune %6s" % (letter, name, rss[(letter, "velnor")],
                                                       rss[(letter, "marlune")]))
    return rss


def measure_check_memory(velnor, at, work):
    """Peak resident size of velnor --check, KiB, on the inputs it is timed on."""
    rss = {}
    for letter, name, _ in INPUTS:
        if letter not in CHECK_INPUTS:
            continue
        rss[letter] = peak_rss([velnor, "--check"], at(name + ".keys"), work)
        print("  (%s) %-12s velnor --check %6s" % (letter, name, rss[letter]))
    return rss


def many_archive_commands(velnor, folder):
    """The commands over the folder of 10,000 archives (m), each started in it."""
    into = "cd %s && " % shlex.quote(folder)
    listing = "../archives.list"
    infolist = ("import sys, zipfile\n"
                "for name in open(sys.argv[1]).read().split():\n"
                "    zipfile.ZipFile(name).infolist()\n")
    return [
        ("velnor --json --files-from", into + "%s --json --files-from %s > /dev/null" % (shlex.quote(velnor), listing)),
        ("velnor --check --json --files-from",
         into + "%s --check --json --files-from %s > /dev/null" % (shlex.quote(velnor), listing)),
        ("unzip -l '*.zip'", into + "unzip -l '*.zip' > /dev/null"),
        ("python3 zipfile infolist()", into + "python3 -c %s %s > /dev/null" % (shlex.quote(infolist), listing)),
    ]


def time_many_archives(arguments, velnor, at, work, medians, table):
    folder = at("archives")
    print("\nTiming (m) archives/: 10,000 archives of 20 entries each, as one run")
    commands = many_archive_commands(velnor, folder)
    times = time_commands(commands, arguments.rounds, arguments.runs, work)
    loop = [("a shell loop of unzip -l", "cd %s && while read f; do unzip -l \"$f\"; done < ../archives.list > /dev/null"
             % shlex.quote(folder))]
    times.update(time_commands(loop, 1, 2, work))
    for label, _ in commands + loop:
        medians[("m", label)] = statistics.median(times[label])
    for label, _ in commands + loop:
        ratio = medians[("m", "velnor --json --files-from")] / medians[("m", label)]
        table.append(("(m) archives/", label, milliseconds(medians[("m", label)]), "%.3f" % ratio))
        print("  %-36s %10s ms   velnor / this %.3f   (%d runs)"
              % (label, milliseconds(medians[("m", label)]), ratio, len(times[label])))
    rss = {}
    report = os.path.join(work, "time-v-many.txt")
    for options in ([], ["--check"]):
        subprocess.run(["/usr/bin/time", "-v", "-o", report, velnor, "--json", *options, "--files-from",
                        "../archives.list"], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(report) as text:
            found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text.read())
        rss[" ".join(options)] = int(found.group(1)) if found else None
    print("  peak resident size: velnor --json %s KiB, velnor --check --json %s KiB" % (rss[""], rss["--check"]))
    return rss


def many_archive_targets(medians, many_rss):
    targets = []
    velnor = medians.get(("m", "velnor --json --files-from"))
    checked = medians.get(("m", "velnor --check --json --files-from"))
    for label, peer, limit in (("velnor --json --files-from", "unzip -l '*.zip'", MANY_UNZIP_RATIO_LIMIT),
                               ("velnor --json --files-from", "python3 zipfile infolist()", MANY_PYTHON_RATIO_LIMIT),
                               ("velnor --json --files-from", "a shell loop of unzip -l", MANY_LOOP_RATIO_LIMIT),
                               ("velnor --check --json --files-from", "unzip -l '*.zip'", MANY_CHECK_RATIO_LIMIT)):
        mine = checked if "--check" in label else velnor
        other = medians.get(("m", peer))
        what = "%s on (m) / %s <= %.2f" % (label, peer, limit)
        if mine is None or other is None:
            targets.append((what, "not measured", "MISSED"))
        else:
            targets.append((what, "%.3f" % (mine / other), verdict(mine / other <= limit)))
    peak = max((value for value in many_rss.values() if value is not None), default=None)
    targets.append(("peak RSS of velnor [--check] --json on (m) <= 32 MiB", "%s KiB" % peak,
                    verdict(peak is not None and peak <= MANY_RSS_LIMIT_KIB)))
    return targets


def check_targets(medians, check_rss):
    targets = []
    for letter in CHECK_INPUTS:
        checked, peer = medians.get((letter, "velnor --check")), medians.get((letter, "unzip -l"))
        what = "velnor --check on (%s) / unzip -l <= %.1f" % (letter, CHECK_RATIO_LIMITS[letter])
        if checked is None or peer is None:
            targets.append((what, "not measured", "MISSED"))
        else:
            targets.append((what, "%.3f" % (checked / peer), verdict(checked / peer <= CHECK_RATIO_LIMITS[letter])))
    checked, plain = medians.get(("f", "velnor --check --json")), medians.get(("f", "velnor --json"))
    what = "velnor --check --json on (f) / velnor --json <= %.1f" % CHECK_JSON_RATIO_LIMIT
    if checked is None or plain is None:
        targets.append((what, "not measured", "MISSED"))
    else:
        targets.append((what, "%.3f" % (checked / plain), verdict(checked / plain <= CHECK_JSON_RATIO_LIMIT)))
    peak = check_rss.get("f")
    targets.append(("peak RSS of velnor --check on (f) <= 64 MiB", "%s KiB" % peak,
                    verdict(peak is not None and peak <= CHECK_RSS_LIMIT_KIB)))
    return targets


def json_peak_rss_kib(velnor, archive, work):
    """Peak resident size of velnor --json ARCHIVE, output to /dev/null."""
    rss = peak_rss([velnor, "--json", archive], os.devnull, work)
    print("  (f) %-12s velnor --json %6s" % ("million.zip", rss))
    return rss


def list_peak_rss_kib(velnor, archive, work):
    """Peak resident size of velnor --list ARCHIVE, output to /dev/null."""
    rss = peak_rss([velnor, "--list", archive], os.devnull, work)
    print("  (f) %-12s velnor --list %6s" % ("million.zip", rss))
    return rss


def list_targets(medians, list_rss):
    """The targets of velnor --list: against unzip -l on (a), (g) and (f),
    against bsdtar -tvf on (f), and its peak memory on (f)."""
    targets = []
    for letter, peer, limit in [(letter, "unzip -l", LIST_UNZIP_RATIO_LIMIT) for letter in LIST_INPUTS] + [
            ("f", "TZ=UTC bsdtar -tvf", LIST_BSDTAR_RATIO_LIMIT)]:
        other, mine = medians.get((letter, peer)), medians.get((letter, "velnor --list"))
        what = "velnor --list on (%s) / %s <= %.1f" % (letter, peer, limit)
        if other is None or mine is None:
            targets.append((what, "not measured", "MISSED"))
            continue
        targets.append((what, "%.3f" % (mine / other), verdict(mine / other <= limit)))
    targets.append(("peak RSS of velnor --list on (f) <= 4 MiB", "%s KiB" % list_rss,
                    verdict(list_rss is not None and list_rss <= LIST_RSS_LIMIT_KIB)))
    return targets


def json_targets(medians, json_rss):
    """The targets of velnor --json: against unzip -l on (a) and (f), against
    python3 -m zipfile -l on (f), and its peak memory on (f)."""
    targets = []
    for letter, peer, limit in [(letter, "unzip -l", JSON_UNZIP_RATIO_LIMIT) for letter in JSON_INPUTS] + [
            ("f", "python3 -m zipfile -l", JSON_PYTHON_RATIO_LIMIT)]:
        other = medians.get((letter, peer))
        what = "velnor --json on (%s) / %s <= %.2f" % (letter, peer, limit)
        if other is None or medians.get((letter, "velnor --json")) is None:
            targets.append((what, "not measured", "MISSED"))
            continue
        ratio = medians[(letter, "velnor --json")] / other
        targets.append((what, "%.3f" % ratio, verdict(ratio <= limit)))
    targets.append(("peak RSS of velnor --json on (f) <= 4 MiB", "%s KiB" % json_rss,
                    verdict(json_rss is not None and json_rss <= MILLION_RSS_LIMIT_KIB)))
    return targets


def time_pypi(arguments, velnor, at, work, medians, table):
    path = shlex.quote(at("hundredk.zip"))
    commands = [("velnor --json --check=pypi", "%s --json --check=pypi %s > /dev/null" % (shlex.quote(velnor), path)),
                ("python3 zipfile infolist()", PYTHON_INFOLIST % path)]
    print("\nTiming (p) hundredk.zip: 100,000 entries, names of 40 bytes")
    times = time_commands(commands, arguments.rounds, arguments.runs, work)
    for label, _ in commands:
        medians[("p", label)] = statistics.median(times[label])
        table.append(("(p) hundredk.zip", label, milliseconds(medians[("p", label)]), ""))
        print("  %-28s %10s ms   (%d runs)" % (label, milliseconds(medians[("p", label)]), len(times[label])))


def pypi_targets(medians):
    checked, python = medians.get(("p", "velnor --json --check=pypi")), medians.get(("p", "python3 zipfile infolist()"))
    what = "velnor --json --check=pypi on (p) / zipfile infolist() <= %.2f" % PYPI_RATIO_LIMIT
    if checked is None or python is None:
        return [(what, "not measured", "MISSED")]
    return [(what, "%.3f" % (checked / python), verdict(checked / python <= PYPI_RATIO_LIMIT))]


def walk_targets(medians, json_rss, walk_rss):
    """The targets of velnor --walk --json on (f): against velnor --json and
    bsdtar's streaming listing, and its peak memory beyond velnor --json's."""
    targets = []
    for peer, limit in (("velnor --json", WALK_JSON_RATIO_LIMIT), ("TZ=UTC bsdtar -tvf - <", WALK_BSDTAR_RATIO_LIMIT)):
        walked, other = medians.get(("f", "velnor --walk --json")), medians.get(("f", peer))
        what = "velnor --walk --json on (f) / %s <= %.2f" % (peer, limit)
        if walked is None or other is None:
            targets.append((what, "not measured", "MISSED"))
        else:
            targets.append((what, "%.3f" % (walked / other), verdict(walked / other <= limit)))
    ok = walk_rss is not None and json_rss is not None and walk_rss - json_rss <= WALK_RSS_EXTRA_KIB
    targets.append(("peak RSS of velnor --walk --json on (f) <= --json's + 4 MiB",
                    "%s KiB (--json %s KiB)" % (walk_rss, json_rss), verdict(ok)))
    return targets


def measure_screen_writes(marlune, at, work):
    print("\nWrite calls per marlune detail screen in an 80x25 pseudo-terminal (100 entries):")
    per_screen = writes_per_detail_screen(marlune, at("hundred.zip"), 100, work)
    if per_screen:
        print("  %d screens; writes per screen: min %d, median %d, max %d"
              % (len(per_screen), min(per_screen), statistics.median(per_screen), max(per_screen)))
    else:
        print("  no detail screen was seen")
    return per_screen


def verdict(ok):
    return "met" if ok else "MISSED"


def ratio_target(medians, letter, peer, limit, what="velnor on (%s) / %s <= %.2f"):
    """A ratio of velnor's median to another's, against its limit."""
    other = medians.get((letter, peer))
    if other is None or medians.get((letter, "velnor")) is None:
        return (what % (letter, peer, limit), "not measured", "MISSED")
    ratio = medians[(letter, "velnor")] / other
    return (what % (letter, peer, limit), "%.3f" % ratio, verdict(ratio <= limit))


def timing_targets(medians):
    targets = [ratio_target(medians, "a", peer, LISTING_RATIO_LIMIT) for peer in ("unzip -l", "zipinfo")]
    targets.append(ratio_target(medians, "a", "unzip -l", UTF8_LISTING_RATIO_LIMIT))
    targets.append(ratio_target(medians, "g", "unzip -l", ASCII_LISTING_RATIO_LIMIT))
    targets.append(ratio_target(medians, "g", "velnor " + BASELINE_COMMIT, BASELINE_RATIO_LIMIT))
    targets.append(ratio_target(medians, "b", "cat", SCAN_RATIO_LIMIT, "velnor scan of (%s) / %s <= %.1f"))
    targets.append(ratio_target(medians, "f", "unzip -l", MILLION_UNZIP_RATIO_LIMIT))
    targets.append(ratio_target(medians, "f", "zipinfo", MILLION_ZIPINFO_RATIO_LIMIT))
    targets.append(ratio_target(medians, "pty", "velnor " + BASELINE_COMMIT, 1.0,
                                "velnor on (g) in a terminal%.0s / %s <= %.1f"))
    return targets


def resource_targets(io_calls, rss, per_screen):
    targets = []
    reads, writes, _ = io_calls["a"]
    targets.append(("reads + writes of velnor on (a) < %d" % SYSCALL_LIMIT,
                    "%d + %d = %d" % (reads, writes, reads + writes), verdict(reads + writes < SYSCALL_LIMIT)))
    reads, writes, _ = io_calls["f"]
    targets.append(("reads + writes of velnor on (f) <= %d" % MILLION_SYSCALL_LIMIT,
                    "%d + %d = %d" % (reads, writes, reads + writes),
                    verdict(reads + writes <= MILLION_SYSCALL_LIMIT)))
    targets.append(("peak RSS of velnor on (f) <= 4 MiB, as for 100 entries",
                    "%s KiB (100 entries: %s KiB)" % (rss[("f", "velnor")], rss[("e", "velnor")]),
                    verdict(rss[("f", "velnor")] is not None
                            and rss[("f", "velnor")] <= MILLION_RSS_LIMIT_KIB
                            and abs(rss[("f", "velnor")] - rss[("e", "velnor")]) <= 256)))
    worst = max((value for value in rss.values() if value is not None), default=None)
    targets.append(("peak RSS <= 8 MiB on every input", "max %s KiB" % worst,
                    verdict(worst is not None and worst <= RSS_LIMIT_KIB and None not in rss.values())))
    targets.append(("RSS for 100 entries as for 65,535 (velnor, marlune)",
                    "%s / %s KiB, %s / %s KiB" % (rss[("e", "velnor")], rss[("a", "velnor")],
                                                  rss[("e", "marlune")], rss[("a", "marlune")]),
                    verdict(all(abs(rss[("a", viewer)] - rss[("e", viewer)]) <= 256
                                for viewer in ("velnor", "marlune")))))
    targets.append(("one write per marlune detail screen in a terminal",
                    "%d screens, max %s" % (len(per_screen), max(per_screen) if per_screen else "-"),
                    verdict(bool(per_screen) and max(per_screen) == 1)))
    return targets


def small_archive():
    """A few entries, made by Python's zipfile, whose offsets leave out what
    stands before them."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for number in range(10):
            archive.writestr("file-%d.txt" % number, ("line %d\n" % number) * 50)
    return buffer.getvalue()


def write_flood(path, unit):
    """FLOOD_SIZE bytes of unit repeated (or random bytes where unit is
    None), then the small archive."""
    block = 64 << 20
    with open(path, "wb") as out:
        written = 0
        pattern = None if unit is None else unit * (block // len(unit))
        while written < FLOOD_SIZE:
            size = min(block, FLOOD_SIZE - written)
            if unit is None:
                data = bytearray(os.urandom(size))
                # No end record of its own: the archive's is the one found.
                at = data.find(b"PK\5\6")
                while at >= 0:
                    data[at] = 0
                    at = data.find(b"PK\5\6", at)
                out.write(data)
            else:
                out.write(pattern[:size])
            written += size
        out.write(small_archive())


def time_floods(arguments, velnor, work, medians, table):
    """velnor --json --check on each flood beside cat of the same file, one
    flood on disk at a time."""
    units = {"fake-ends.zip": b"PK\5\6" + bytes(18), "local-signatures.zip": b"PK\3\4", "random-stub.zip": None}
    for name, description in FLOODS:
        path = os.path.join(work, name)
        write_flood(path, units[name])
        quoted = shlex.quote(path)
        commands = [("velnor --json --check", "%s --json --check %s > /dev/null" % (shlex.quote(velnor), quoted)),
                    ("cat", "cat %s > /dev/null" % quoted)]
        print("\nTiming %s: %s" % (name, description))
        times = time_commands(commands, max(2, arguments.rounds // 2), max(2, arguments.runs // 2), work)
        for label, _ in commands:
            medians[(name, label)] = statistics.median(times[label])
            table.append((name, label, milliseconds(medians[(name, label)]), ""))
            print("  %-24s %10s ms   (%d runs)" % (label, milliseconds(medians[(name, label)]), len(times[label])))
        os.remove(path)


def flood_targets(medians):
    targets = []
    for name, _ in FLOODS:
        checked, cat = medians.get((name, "velnor --json --check")), medians.get((name, "cat"))
        what = "velnor --json --check on %s / cat <= %.0f" % (name, FLOOD_RATIO_LIMIT)
        if checked is None or cat is None:
            targets.append((what, "not measured", "MISSED"))
        else:
            targets.append((what, "%.3f" % (checked / cat), verdict(checked / cat <= FLOOD_RATIO_LIMIT)))
    return targets


def markdown_of(table, targets):
    markdown = ["| input | command | median (ms) | velnor / command |", "|---|---|---:|---:|"]
    markdown += ["| %s | %s | %s | %s |" % row for row in table]
    markdown += ["", "| target | measured | |", "|---|---|---|"]
    markdown += ["| %s | %s | %s |" % row for row in targets]
    return markdown


def measure(arguments, velnor, marlune, work):
    started = time.monotonic()
    if arguments.floods_only:
        medians, table = {}, []
        time_floods(arguments, velnor, work, medians, table)
        targets = flood_targets(medians)
        report_targets(targets, started)
        return markdown_of(table, targets)
    print("Making the inputs in " + work)
    subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), work], check=True)
    at = lambda name: os.path.join(work, name)
    if arguments.remote_only:
        table, targets = remote_cases.measure(velnor, work, arguments.runs)
        report_targets(targets, started)
        return markdown_of(table, targets)
    if arguments.floor_only:
        medians, table = {}, []
        targets = measure_floor(arguments, velnor, marlune, work, at, medians, table)
        report_targets(targets, started)
        return markdown_of(table, targets)
    baseline = arguments.baseline or build_baseline(BASELINE_COMMIT, work)
    show_outcomes(velnor, marlune, at)
    medians, table = time_inputs(arguments, velnor, marlune, baseline, at, work)
    time_terminal_listing(arguments, velnor, baseline, at, medians, table)
    time_holes(arguments, velnor, marlune, at, work, medians, table)
    many_rss = time_many_archives(arguments, velnor, at, work, medians, table)
    time_pypi(arguments, velnor, at, work, medians, table)
    io_calls = count_calls(velnor, at, work)
    rss = measure_memory(velnor, marlune, at, work)
    check_rss = measure_check_memory(velnor, at, work)
    json_rss = json_peak_rss_kib(velnor, at("million.zip"), work)
    list_rss = list_peak_rss_kib(velnor, at("million.zip"), work)
    walk_rss = peak_rss([velnor, "--walk", "--json", at("million.zip")], os.devnull, work)
    print("  (f) %-12s velnor --walk --json %6s" % ("million.zip", walk_rss))
    per_screen = measure_screen_writes(marlune, at, work)
    targets = timing_targets(medians) + resource_targets(io_calls, rss, per_screen) + holes_targets(medians)
    targets += json_targets(medians, json_rss) + list_targets(medians, list_rss)
    targets += check_targets(medians, check_rss)
    targets += walk_targets(medians, json_rss, walk_rss) + pypi_targets(medians)
    targets += many_archive_targets(medians, many_rss)
    remote_table, remote_targets = remote_cases.measure(velnor, work, arguments.runs)
    table += remote_table
    targets += remote_targets
    time_floods(arguments, velnor, work, medians, table)
    targets += flood_targets(medians)
    targets += measure_floor(arguments, velnor, marlune, work, at, medians, table)
    report_targets(targets, started)
    return markdown_of(table, targets)


def report_targets(targets, started):
    print("\nTargets:")
    for name, value, outcome in targets:
        print("  %-64s %-24s %s" % (name, value, outcome))
    print("\n(%.0f s in all)" % (time.monotonic() - started))


if __name__ == "__main__":
    sys.exit(main())
