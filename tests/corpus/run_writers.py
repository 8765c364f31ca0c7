#!/usr/bin/env python3
"""Archives of today's writers, made at test time: every row as each stored it.

Usage: run_writers.py VELNOR MARLUNE

The writers: Python's zipfile with 70,000 entries (a Zip64 end record, since
the classic count stops at 65,535); Python's zipfile, Info-ZIP zip, 7-Zip
(7zz) and libarchive (bsdtar) each with files of non-ASCII names; and an
Info-ZIP archive behind a stub of random bytes, as a self-extractor has it.
Every writer must be installed (scripts/run-tests installs them).

For each archive both programs run piped. Each run gets the checks of the
corpus runs (outcome, exit status, sanitizers, the summary screen with its
Zip64 and data-before lines, every row against the model of the reader,
marlune's entry screens with "File Number: N of M"), and each row is compared
with what the writer stored: the name given to it, shown as characters, and
the method, sizes, stamp, CRC and attributes that Python's zipfile reads back.
"""

import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus_model  # noqa: E402
import viewer_runs  # noqa: E402

# Names of the kinds the console must show: Latin letters, a decomposed
# accent, CJK (wide, one cut at column 13 by the method name), emoji, Cyrillic.
NAMES = [
    "café.txt",
    "naïve-résumé-with-a-long-name.txt",
    "e\u0301cole.txt",
    "日本語のファイル名.txt",
    "中文.txt",
    "📄 notes.txt",
    "Привет мир.txt",
    "plain-ascii.txt",
]
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
WRITERS = ("zip", "7zz", "bsdtar")


def make_files(folder):
    for number, name in enumerate(NAMES):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(("%s\n" % name).encode() * (number * 40 + 1))


def python_archive(path, names, contents=lambda name: name.encode()):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10)), contents(name))


def run_writer(command, cwd):
    subprocess.run(command, cwd=cwd, env=ENVIRONMENT, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def archives(folder):
    """(label, path, the names given to the writer) of every archive made."""
    files = os.path.join(folder, "files")
    os.mkdir(files)
    make_files(files)
    made = []
    many = ["entry-%05d%s.txt" % (k, "-é" if k % 1000 == 0 else "") for k in range(70000)]
    path = os.path.join(folder, "python-70000.zip")
    python_archive(path, many, lambda name: b"")
    made.append(("Python's zipfile, 70,000 entries", path, many))
    path = os.path.join(folder, "python.zip")
    python_archive(path, NAMES)
    made.append(("Python's zipfile", path, NAMES))
    for label, name, command in (
            ("Info-ZIP zip", "infozip.zip", ["zip", "-q"]),
            ("7-Zip", "7zip.zip", ["7zz", "a", "-tzip", "-bd"]),
            ("libarchive", "bsdtar.zip", ["bsdtar", "--format", "zip", "-cf"])):
        path = os.path.join(folder, name)
        run_writer(command + [path] + NAMES, files)
        made.append((label, path, NAMES))
    stub = random.Random(11).randbytes(5000)
    path = os.path.join(folder, "stub-infozip.zip")
    with open(path, "wb") as out, open(os.path.join(folder, "infozip.zip"), "rb") as archive:
        out.write(stub + archive.read())
    made.append(("a stub of 5,000 random bytes before Info-ZIP zip", path, NAMES))
    return made


def marks(entries):
    """How the writer said that its names are UTF-8."""
    found = set()
    for entry in entries:
        if entry.flags & 0x800:
            found.add("bit 11")
        elif entry.name_is_utf8 and entry.version_made_by >> 8 in (3, 19):
            found.add("made on Unix")
        if entry.name_is_utf8 and not entry.flags & 0x800 and entry.name != entry.stored_name:
            found.add("Unicode Path block")
    return ", ".join(sorted(found)) or "none"


def check_archive(velnor, marlune, label, path, names, problems):
    with open(path, "rb") as file:
        outcome = corpus_model.examine(file.read())
    if outcome.status != 0:
        problems.append("the model does not open it: %s" % outcome.how)
        return outcome
    # marlune's 70,002 pauses take longer than the corpus runs' 10 s in the
    # sanitizer build.
    v, m = viewer_runs.run_both(velnor, marlune, path, len(outcome.entries), time_limit=120)
    viewer_runs.check_run(v, corpus_model.VELNOR_MESSAGES[0], 0, problems, outcome.utf8_texts())
    rows = viewer_runs.check_listing(v, outcome, problems)
    viewer_runs.check_summary(v, outcome, problems)
    viewer_runs.check_run(m, corpus_model.MARLUNE_MESSAGES[0], 1, problems, outcome.utf8_texts())
    viewer_runs.check_summary(m, outcome, problems)
    viewer_runs.check_detail_screens(m, outcome, problems)

    # What the writer stored: the names given to it, whatever mark it used,
    # and the other fields as Python's zipfile reads them back.
    infos = zipfile.ZipFile(path).infolist()
    given = {name.encode() for name in names}
    if len(infos) != len(names) or len(rows) != len(infos):
        problems.append("%d entries stored, %d rows, %d names given" % (len(infos), len(rows), len(names)))
        return outcome
    for number, (row, info, entry) in enumerate(zip(rows, infos, outcome.entries), 1):
        if entry.name not in given:
            problems.append("entry %d: the reader's name %r is none of the names given" % (number, entry.name))
            continue
        if any(b > 127 for b in entry.name) and not entry.name_is_utf8:
            problems.append("entry %d: %r is not marked UTF-8" % (number, entry.name))
        year, month, day, hour, minute, _ = info.date_time
        expected = viewer_runs.listing_row(
            corpus_model.utf8_prefix(entry.name, 65), True, info.compress_type, info.file_size,
            info.compress_size, (year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5,
            info.CRC, info.external_attr)
        if row.rstrip() != expected.rstrip():
            problems.append("velnor: row %d %r, the writer stored %r" % (number, row, expected))
    if {entry.name for entry in outcome.entries} != given:
        problems.append("the names shown are not the names given")
    return outcome


def main(argv):
    velnor, marlune = viewer_runs.programs_and_writers(argv, __doc__, WRITERS)
    failures = []
    with tempfile.TemporaryDirectory(prefix="viewers-writers-") as folder:
        for label, path, names in archives(folder):
            problems = []
            outcome = check_archive(velnor, marlune, label, path, names, problems)
            print("%s: %d entries, marks: %s%s%s" % (
                label, len(outcome.entries), marks(outcome.entries),
                ", Zip64 end record" if outcome.zip64 else "",
                ", %d bytes before the archive" % outcome.bytes_before if outcome.bytes_before else ""))
            if problems:
                failures.append((label, problems))
    return viewer_runs.report_failures(failures, "archives")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
