#!/usr/bin/env python3
"""--walk on the archives of ordinary writers, whole and cut short.

Usage: run_walk_writers.py VELNOR MARLUNE

The archives are those of run_writers_check.py (Info-ZIP zip, zip to a pipe,
zip -fz, 7-Zip with and without AES, bsdtar, Python's zipfile, the JDK's jar,
APK-like archives). Whole, velnor --walk --json lists the entries of the
directory, in the order their local headers stand, with the same names,
sizes and CRC-32, and ends at the directory with status 0. Cut at several
points, as a download stops, it lists exactly the entries that end before
the cut, each as the whole archive's directory has it, and ends "truncated"
with status 1 (or at the directory, when the cut falls in it). marlune
--walk --json writes the same records. Piped, velnor --walk shows a row per
entry and the last line says where the walk ended.
"""

import json
import os
import subprocess
import sys
import tempfile

import run_writers_check
import viewer_runs

WRITERS = run_writers_check.WRITERS
FIELDS = ("name", "crc32", "compressed_size", "uncompressed_size")
# The points of the cut, as shares of the bytes before the directory; 1.0
# cuts right before the directory, and one cut more keeps its first
# signature, where the walk sees the directory.
CUTS = (0.1, 0.35, 0.6, 0.9, 1.0, None)


def records(program, path, *options):
    result = subprocess.run([program, "--json", *options, path], capture_output=True, timeout=300)
    lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    return result.returncode, lines


def directory_of(velnor, path):
    """The directory's entries in the order their local headers stand, each
    with where its span ends: the next local header or the directory."""
    status, lines = records(velnor, path)
    assert status == 0, "velnor --json: status %d" % status
    entries = sorted((line for line in lines if line["type"] == "entry"), key=lambda e: e["local_header_position"])
    archive = lines[0]
    start = archive["end_record"]["central_offset"] + archive["bytes_before"]
    if archive["zip64"] is not None:
        start = archive["zip64"]["central_offset"] + archive["bytes_before"]
    ends = [entry["local_header_position"] for entry in entries[1:]] + [start]
    return entries, ends, start


def compare(walked, expected, problems, what):
    got = [tuple(entry[field] for field in FIELDS) for entry in walked]
    want = [tuple(entry[field] for field in FIELDS) for entry in expected]
    if got != want:
        problems.append("%s: walked %s, the directory says %s" % (what, got[:4], want[:4]))
    for entry in walked:
        if entry.get("source") != "local" or "data_end" not in entry:
            problems.append("%s: entry %s without source or data_end" % (what, entry["name"]))


def check(velnor, marlune, label, path):
    problems = []
    entries, ends, start = directory_of(velnor, path)
    status, lines = records(velnor, path, "--walk")
    walked = [line for line in lines if line["type"] == "entry"]
    compare(walked, entries, problems, "whole")
    end = lines[-1]
    if status != 0 or end["outcome"] != "directory" or end["walk_end"] != start:
        problems.append("whole: status %d, end %s, the directory at %d" % (status, end, start))
    if records(marlune, path, "--walk")[1] != lines:
        problems.append("whole: marlune --walk --json writes other records")
    with open(path, "rb") as file:
        data = file.read()
    first = entries[0]["local_header_position"]
    with tempfile.TemporaryDirectory(prefix="viewers-walk-") as folder:
        cut_path = os.path.join(folder, "cut.zip")
        for share in CUTS:
            cut = start + 4 if share is None else first + int((start - first) * share)
            with open(cut_path, "wb") as file:
                file.write(data[:cut])
            status, lines = records(velnor, cut_path, "--walk")
            whole = [entry for entry, end_at in zip(entries, ends) if end_at <= cut]
            walked = [line for line in lines if line["type"] == "entry"]
            compare(walked, whole, problems, "cut at %d" % cut)
            end = lines[-1]
            reached = share is None
            if end["outcome"] != ("directory" if reached else "truncated") or status != (0 if reached else 1):
                problems.append("cut at %d: status %d, end %s" % (cut, status, end))
            if any(line["data_end"] > cut for line in walked):
                problems.append("cut at %d: an entry's data ends past the cut" % cut)
        # Piped, the table and the walk's last line.
        with open(cut_path, "wb") as file:
            file.write(data[:first + (start - first) // 2])
        shown = subprocess.run([velnor, "--walk", cut_path], input=b" " * 10, capture_output=True, timeout=60)
        text = shown.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        last = text.rstrip("\n").rsplit("\n\n", 1)[-1].replace("\n", " ")
        if shown.returncode != 1 or not last.startswith("Walk ended at byte ") or "the file ends" not in last:
            problems.append("piped: status %d, last line %r" % (shown.returncode, last))
    return problems


def main(argv):
    velnor, marlune = viewer_runs.programs_and_writers(argv, __doc__, WRITERS)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="viewers-walk-writers-") as folder:
        for label, path, _, *options in run_writers_check.archives(folder):
            # An archive that passes only with checks ignored holds leftovers
            # of an older one, where a streaming reader sees other entries.
            if options:
                continue
            problems = check(velnor, marlune, label, path)
            print("%s: %s" % (label, "; ".join(problems) if problems else "walked whole and cut"))
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
