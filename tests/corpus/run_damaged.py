#!/usr/bin/env python3
"""Damaged copies of three sound archives: every one ends in a defined outcome.

Usage: run_damaged.py VELNOR MARLUNE CORPUS

The environment's VIEWERS_CORPUS, when set, names the corpus in place of
CORPUS; where that folder does not exist the test reports itself skipped
(exit status 77), naming the folder it looked for.

The four archives: one made here by Info-ZIP zip, one made here by Python's
zipfile, two from the peer corpus, one of them a Zip64 archive. Of each: every
truncation (lengths 0 to n-1), and a flip (xor 0xFF) of every byte of the end
record and of the first central header, and of the Zip64 archive also of its
Zip64 end record locator and Zip64 end record. velnor runs piped on every
copy, marlune on every fifth. Each run must end with the outcome, exit status
and rows that corpus_model.py works out from the damaged bytes (one of the
programs' messages, or the I/O stop's message with its number as exit
status), with the summary and entry screens that go with them, with no crash,
sanitizer report or run over 10 seconds, and with nothing in its output but
code page 437 glyphs and the characters of the names and comments it shows as
UTF-8.
"""

import collections
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus_model  # noqa: E402
import viewer_runs  # noqa: E402

CORPUS_ARCHIVE = "libzip/data/testcomment13.zip"  # 2 entries, entry comments, archive comment
ZIP64_ARCHIVE = "go-archive-zip/testdata/zip64.zip"  # Zip64 end record and locator, 1 entry
MARLUNE_SAMPLE = 5


def infozip_archive(folder):
    """Two small files with Info-ZIP's extra blocks, and an archive comment."""
    if shutil.which("zip") is None:
        raise SystemExit("Info-ZIP zip is needed (apt-get install zip)")
    work = os.path.join(folder, "infozip")
    os.mkdir(work)
    with open(os.path.join(work, "notes.txt"), "w") as file:
        file.write("The listing shows one row per entry.\n" * 3)
    with open(os.path.join(work, "b.bin"), "wb") as file:
        file.write(bytes(range(10)))
    subprocess.run(["zip", "-q", "made.zip", "notes.txt", "b.bin"], cwd=work, check=True)
    subprocess.run(["zip", "-q", "-z", "made.zip"], cwd=work, check=True, input=b"by zip\n")
    with open(os.path.join(work, "made.zip"), "rb") as file:
        return file.read()


def zipfile_archive(folder):
    """A deflated and a stored entry, an entry comment, an extra block, an archive comment."""
    path = os.path.join(folder, "zipfile.zip")
    with zipfile.ZipFile(path, "w") as archive:
        info = zipfile.ZipInfo("docs/readme.txt", date_time=(2024, 2, 29, 13, 45, 10))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.comment = b"the first entry"
        archive.writestr(info, "hello, hello, hello, hello\n")
        info = zipfile.ZipInfo("data.bin", date_time=(1999, 12, 31, 23, 59, 58))
        info.extra = b"\x0c\x00\x02\x00ab"  # one VAX/VMS block of 2 bytes
        info.external_attr = 0x21
        archive.writestr(info, b"\x00\x01\x02")
        archive.comment = b"made by zipfile"
    with open(path, "rb") as file:
        return file.read()


def damaged_copies(label, data):
    """(name, bytes) of every truncation and every flip of the two records."""
    outcome = corpus_model.examine(data)
    assert outcome.status == 0 and outcome.entries, "%s is not sound: %s" % (label, outcome.how)
    copies = [("%s-cut-%05d" % (label, length), data[:length]) for length in range(len(data))]
    records = [(outcome.end_position, 22, "end"), (outcome.central_start, 46, "central")]
    if outcome.zip64:
        records += [(outcome.end_position - 20, 20, "locator"), (outcome.zip64[0], 56, "zip64")]
    for start, count, what in records:
        for offset in range(start, start + count):
            flipped = bytearray(data)
            flipped[offset] ^= 0xFF
            copies.append(("%s-%s-flip-%05d" % (label, what, offset), bytes(flipped)))
    return copies


def check_copy(velnor, marlune, folder, name, data):
    path = os.path.join(folder, name + ".zip")
    with open(path, "wb") as file:
        file.write(data)
    outcome = corpus_model.examine(data)
    problems = []
    v = viewer_runs.run_program(velnor, viewer_runs.velnor_keys(name + ".zip"), folder)
    viewer_runs.check_run(v, outcome.velnor, outcome.velnor_exit, problems, outcome.utf8_texts())
    viewer_runs.check_listing(v, outcome, problems)
    viewer_runs.check_summary(v, outcome, problems)
    if marlune:
        m = viewer_runs.run_program(marlune, viewer_runs.marlune_keys(name + ".zip", len(outcome.entries)),
                                    folder)
        viewer_runs.check_run(m, outcome.marlune, outcome.marlune_exit, problems,
                              outcome.utf8_texts())
        viewer_runs.check_summary(m, outcome, problems)
        viewer_runs.check_detail_screens(m, outcome, problems)
    os.remove(path)
    return name, outcome.velnor, problems


def damaged_sources(folder, corpus):
    """The archives whose damaged copies are run, (label, bytes): one written by
    Info-ZIP's zip and one by Python's zipfile in folder, and two of the corpus."""
    return [("infozip", infozip_archive(folder)),
            ("zipfile", zipfile_archive(folder)),
            ("corpus", open(os.path.join(corpus, CORPUS_ARCHIVE), "rb").read()),
            ("zip64", open(os.path.join(corpus, ZIP64_ARCHIVE), "rb").read())]


def main(argv):
    velnor, marlune, corpus, _ = viewer_runs.programs_and_corpus(argv, __doc__)
    started = time.monotonic()
    failures = []
    counts = collections.Counter()
    with tempfile.TemporaryDirectory(prefix="viewers-damaged-") as folder:
        sources = damaged_sources(folder, corpus)
        copies = [copy for label, data in sources for copy in damaged_copies(label, data)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            jobs = [pool.submit(check_copy, velnor, marlune if index % MARLUNE_SAMPLE == 0 else None,
                                folder, name, data)
                    for index, (name, data) in enumerate(copies)]
            for job in concurrent.futures.as_completed(jobs):
                name, outcome, problems = job.result()
                counts[outcome] += 1
                if problems:
                    failures.append((name, problems))
    print("%d damaged copies of %s in %.1f s: %s" % (
        len(copies), ", ".join("%s (%d bytes)" % (label, len(data)) for label, data in sources),
        time.monotonic() - started, viewer_runs.outcome_counts(counts)))
    return viewer_runs.report_failures(failures, "copies")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
