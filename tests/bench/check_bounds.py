#!/usr/bin/env python3
"""The lower bounds of bench/bounds against velnor: on small archives made
here, the listing bound's output is byte for byte the rows of velnor's piped
listing (between the header's rule and the closing rule), and the JSON
bound's output the entry records of velnor --json.

usage: check_bounds.py VELNOR LISTING_BOUND JSON_BOUND
"""
import os
import subprocess
import sys
import tempfile
import zipfile
import zlib

HEADER_RULE = b"------------ ----------- ---------- ----------  -------- -----  ---------  ----\r\n"
CLOSING_RULE = b"-" * 79 + b"\r\n"
STAMP = (2024, 5, 17, 12, 30, 0)


def stored(path, names):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for name in names:
            info = zipfile.ZipInfo(name, STAMP)
            info.external_attr = 0o100644 << 16 | 0x20
            archive.writestr(info, b"x")


def varied(path):
    """Names of every length from 1 to 79 bytes with quotes and backslashes,
    deflated and stored data of many sizes, DOS and Unix hosts, every
    attribute letter, directories, bit 11, and stamps outside the calendar."""
    with zipfile.ZipFile(path, "w") as archive:
        for length in range(1, 80):
            name = ("n%d-" % length + "ab\"c\\d" * 20)[:length]
            stamp = (1980, 0, 0, 0, 0, 0) if length % 11 == 0 else (1980 + length, 1 + length % 12, 1 + length % 28,
                                                                    length % 24, length % 60, 2 * (length % 30))
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED if length % 2 else zipfile.ZIP_STORED
            info.create_system = 0 if length % 5 == 0 else 3
            info.external_attr = ((0o040755 if length % 7 == 0 else 0o100600 | length % 8) << 16) | (length % 64)
            if length % 4 == 0:
                info.flag_bits |= 0x800
            archive.writestr(info, zlib.compress(bytes(range(256)) * length * 7)[: length * length * 9])


def run(command, stdin=b""):
    finished = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if finished.returncode != 0:
        raise RuntimeError("%s: status %d, %s" % (command, finished.returncode, finished.stderr.decode(errors="replace")))
    return finished.stdout


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    velnor, listing_bound, json_bound = sys.argv[1:]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        archives = {
            "names of 17 bytes": lambda path: stored(path, ["data/f%07d.txt" % n for n in range(300)]),
            "names of 40 bytes": lambda path: stored(path, ["lib/python3/site-packages/pk/f%07d.py" % n
                                                            for n in range(300)]),
            "a Zip64 end record": lambda path: stored(path, ["data/f%07d.txt" % n for n in range(65536 + 20)]),
            "varied entries": varied,
        }
        for what, make in archives.items():
            path = os.path.join(work, "archive.zip")
            make(path)
            listing = run([velnor], b" " + path.encode() + b"\n ")
            start = listing.index(HEADER_RULE) + len(HEADER_RULE)
            rows = listing[start:listing.index(CLOSING_RULE, start)]
            if run([listing_bound, path]) != rows:
                problems.append("the listing bound's rows differ from velnor's on %s" % what)
            records = b"".join(line + b"\n" for line in run([velnor, "--json", path]).split(b"\n")
                               if line.startswith(b'{"type":"entry"'))
            if run([json_bound, path]) != records:
                problems.append("the JSON bound's records differ from velnor --json's on %s" % what)
            print("%s: %d rows, %d records compared" % (what, rows.count(b"\n"), records.count(b"\n")))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
