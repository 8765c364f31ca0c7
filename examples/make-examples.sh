#!/usr/bin/env bash
# Makes the sample archives in this folder with real ZIP writers:
#   infozip.zip  Info-ZIP zip: a folder, a text file, a deflated file, an archive comment
#   python.zip   Python's zipfile: stored and deflated entries, an entry comment, an archive comment
#   empty.zip    Python's zipfile: an archive with no entries (its end record alone, 22 bytes)
#   extra.zip    Python's zipfile: entries with the extended timestamp extra block (0x5455)
#                that Info-ZIP writes
#   hostile.zip  Python's zipfile, then patched: what --check finds (two entries of one
#                name, a name that climbs out, names that differ only in case, a local
#                header whose date differs from its central one, bytes after the end)
# The file times are fixed so that the archives come out the same on every run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/docs"
printf 'Hello from Info-ZIP.\r\n' > "$work/readme.txt"
for i in $(seq 1 200); do echo "line $i of a file that compresses well"; done > "$work/docs/notes.txt"
touch -t 199003071405.08 "$work/readme.txt"
touch -t 200512242130.00 "$work/docs/notes.txt" "$work/docs"
rm -f "$here/infozip.zip"
(cd "$work" && zip -X -q "$here/infozip.zip" readme.txt docs docs/notes.txt)
printf 'Sample archive' | zip -q -z "$here/infozip.zip" >/dev/null

rm -f "$here/python.zip" "$here/empty.zip" "$here/extra.zip" "$here/hostile.zip"
python3 - "$here" <<'PY'
import struct, sys, zipfile
here = sys.argv[1]
with zipfile.ZipFile(f"{here}/python.zip", "w") as archive:
    info = zipfile.ZipInfo("stored.txt", date_time=(1993, 3, 14, 17, 45, 30))
    info.compress_type = zipfile.ZIP_STORED
    archive.writestr(info, b"stored, not compressed\n")
    info = zipfile.ZipInfo("deflated/data.bin", date_time=(2024, 1, 2, 3, 4, 6))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.comment = b"an entry comment"
    archive.writestr(info, bytes(range(256)) * 16)
    archive.comment = b"Made by Python's zipfile, with a comment longer than fifteen bytes."
with zipfile.ZipFile(f"{here}/empty.zip", "w"):
    pass
# The extended timestamp block with the modification time alone: flags 1,
# then the time in seconds since 1970.
def extended_timestamp(seconds):
    return struct.pack("<HHBI", 0x5455, 5, 0x01, seconds)
with zipfile.ZipFile(f"{here}/extra.zip", "w") as archive:
    info = zipfile.ZipInfo("notes/plan.txt", date_time=(2024, 5, 1, 9, 30, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.extra = extended_timestamp(1714555800)
    archive.writestr(info, b"".join(b"step %d of the plan\n" % i for i in range(1, 101)))
    info = zipfile.ZipInfo("notes/", date_time=(2024, 5, 1, 9, 30, 0))
    info.extra = extended_timestamp(1714555800)
    archive.writestr(info, b"")
import warnings
warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
with zipfile.ZipFile(f"{here}/hostile.zip", "w") as archive:
    for name, data in (("classes.dex", b"the verified one\n"), ("../evil.sh", b"echo owned\n"),
                       ("Readme.txt", b"read me\n"), ("README.TXT", b"READ ME\n"),
                       ("classes.dex", b"the installed one\n")):
        archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 5, 1, 9, 30, 0)), data)
with open(f"{here}/hostile.zip", "r+b") as archive:
    archive.seek(12)  # the first local header's DOS date
    archive.write(struct.pack("<H", 0x5821))
    archive.seek(0, 2)
    archive.write(b"trailing bytes")
PY
ls -l "$here"/*.zip
