#!/usr/bin/env python3
"""--json on archives that today's writers make at test time.

Usage: run_json_writers.py VELNOR MARLUNE

The writers: Python's zipfile (70,000 entries, so a Zip64 end record; and
non-ASCII names with entry and archive comments), Info-ZIP zip (a symbolic
link, a directory, an archive comment), zip writing to a pipe (`zip -`, with
data descriptors), 7-Zip (7zz, and 7zz with AES-256) and libarchive (bsdtar).
For each archive, besides the checks of every output (json_checks): the
names, sizes, CRC-32, method, DOS stamp, external attributes and comments
equal what Python's zipfile reads; the Unix modes equal what zipinfo prints;
the modification times of the extended timestamp and NTFS blocks equal
7zz l -slt's Modified (in UTC); AES entries give 7-Zip's key strength and
method; the owner of the 0x7875 block is the files' owner; marlune --json
writes the same bytes as velnor --json.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "corpus"))

import json_checks  # noqa: E402
import run_writers  # noqa: E402
import viewer_runs  # noqa: E402

NAMES = run_writers.NAMES
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", TZ="UTC")
WRITERS = ("zip", "7zz", "bsdtar", "zipinfo")
PERMISSIONS = re.compile(r"^[-dlcbps?][-r][-w][-xsS][-r][-w][-xsS][-r][-w][-xtT]$")
# 7-Zip's words for the methods inside AES.
SEVEN_ZIP_METHODS = {"Store": "stored", "Deflate": "deflated"}


def write(command, cwd):
    subprocess.run(command, cwd=cwd, env=ENVIRONMENT, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def python_with_comments(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for number, name in enumerate(NAMES):
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10 + number))
            info.comment = ("comment of %s" % name).encode()
            archive.writestr(info, name.encode() * (number + 1))
        archive.comment = "archive comment, café ✓".encode()


def archives(folder):
    """(label, path, the names given, or None when other names are in it)."""
    files = os.path.join(folder, "files")
    os.mkdir(files)
    run_writers.make_files(files)
    os.symlink(NAMES[0], os.path.join(files, "link"))
    os.mkdir(os.path.join(files, "folder"))
    made = []
    path = os.path.join(folder, "python-70000.zip")
    many = ["entry-%05d%s.txt" % (k, "-é" if k % 1000 == 0 else "") for k in range(70000)]
    run_writers.python_archive(path, many, lambda name: b"")
    made.append(("Python's zipfile, 70,000 entries", path, many))
    path = os.path.join(folder, "python.zip")
    python_with_comments(path)
    made.append(("Python's zipfile, comments", path, NAMES))
    path = os.path.join(folder, "infozip.zip")
    write(["zip", "-q", "-y", path] + NAMES + ["link", "folder"], files)
    subprocess.run(["zip", "-q", "-z", path], input=b"made by zip\n", check=True, env=ENVIRONMENT)
    made.append(("Info-ZIP zip", path, NAMES + ["link", "folder/"]))
    path = os.path.join(folder, "streamed.zip")
    with open(os.path.join(files, NAMES[1]), "rb") as source, open(path, "wb") as out:
        zipper = subprocess.Popen(["zip", "-q", "-", "-"], stdin=source, stdout=subprocess.PIPE, env=ENVIRONMENT)
        shutil.copyfileobj(zipper.stdout, out)
        if zipper.wait() != 0:
            raise SystemExit("zip - failed")
    made.append(("zip - to a pipe", path, ["-"]))
    for label, name, command in (
            ("7-Zip", "7zip.zip", ["7zz", "a", "-tzip", "-bd", "-snl"]),
            ("7-Zip, AES-256", "7zip-aes.zip", ["7zz", "a", "-tzip", "-bd", "-snl", "-mem=AES256", "-pSecret"]),
            ("libarchive", "bsdtar.zip", ["bsdtar", "--format", "zip", "-cf"])):
        path = os.path.join(folder, name)
        write(command + [path] + NAMES + ["link"], files)
        made.append((label, path, NAMES + ["link"]))
    return files, made


def stored_name(info):
    """The name's bytes as stored, from what zipfile decoded."""
    return info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def zipinfo_modes(path):
    listing = subprocess.run(["zipinfo", path], capture_output=True, text=True, errors="replace",
                             env=ENVIRONMENT).stdout.splitlines()
    return [line.split()[0] for line in listing if line.split() and PERMISSIONS.match(line.split()[0])]


def seven_zip_entries(path):
    """[{key: value}] of 7zz l -slt, in directory order."""
    listing = subprocess.run(["7zz", "l", "-slt", path], capture_output=True, text=True, errors="replace",
                             env=ENVIRONMENT).stdout
    blocks = listing.split("----------\n", 1)[1].strip("\n").split("\n\n")
    return [dict(line.split(" = ", 1) for line in block.splitlines() if " = " in line) for block in blocks]


def check_with_zipfile(records, path, names, problems):
    archive = zipfile.ZipFile(path)
    infos = archive.infolist()
    listed = json_checks.entries(records)
    if len(listed) != len(infos):
        problems.append("%d entries, zipfile reads %d" % (len(listed), len(infos)))
        return
    if records[0]["comment_hex"] != archive.comment.hex():
        problems.append("archive comment %r, zipfile reads %r" % (records[0]["comment"], archive.comment))
    given = set(names)
    for record, info in zip(listed, infos):
        name = "entry %d" % record["index"]
        expected = {
            "name_hex": stored_name(info).hex(), "compressed_size": info.compress_size,
            "uncompressed_size": info.file_size, "crc32": "%08x" % info.CRC, "method": info.compress_type,
            "external_attributes": info.external_attr, "flags": info.flag_bits,
            "modified": "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time,
            "dos_date": (info.date_time[0] - 1980) << 9 | info.date_time[1] << 5 | info.date_time[2],
            "dos_time": info.date_time[3] << 11 | info.date_time[4] << 5 | info.date_time[5] // 2,
            "comment": json_checks.decoded(info.comment, bool(info.flag_bits & 0x800)),
            "data_descriptor": bool(info.flag_bits & 0x08),
        }
        for field, value in expected.items():
            if record.get(field) != value:
                problems.append("%s: %s %r, zipfile reads %r" % (name, field, record.get(field), value))
        if record["name"] not in given:
            problems.append("%s: name %r is none of the names given" % (name, record["name"]))
        if (info.flag_bits & 0x800 or record["name_encoding"] == "cp437") and record["name"] != info.orig_filename:
            problems.append("%s: name %r, zipfile reads %r" % (name, record["name"], info.orig_filename))


def check_with_peers(records, path, files, problems):
    listed = json_checks.entries(records)
    modes = zipinfo_modes(path)
    ours = [record.get("unix_mode_text") for record in listed]
    if None not in ours and ours != modes:
        problems.append("Unix modes %s, zipinfo prints %s" % (ours[:6], modes[:6]))
    peers = seven_zip_entries(path)
    if len(peers) != len(listed):
        problems.append("%d entries, 7zz lists %d" % (len(listed), len(peers)))
        return
    for record, peer in zip(listed, peers):
        name = "entry %d" % record["index"]
        if "mtime" in record:
            shown = record["mtime"].rstrip("Z").replace("T", " ")
            if shown != peer.get("Modified"):
                problems.append("%s: mtime %s (%s), 7zz shows Modified %s" % (
                    name, record["mtime"], record["time_source"], peer.get("Modified")))
        method = peer.get("Method", "")
        if method.startswith("AES-"):
            strength, inner = method.split(" ", 1)
            if (record["encryption"], record.get("actual_method_name")) != (strength.lower(),
                                                                            SEVEN_ZIP_METHODS.get(inner)):
                problems.append("%s: %s and %s, 7zz shows %s" % (
                    name, record["encryption"], record.get("actual_method_name"), method))
        if "uid" in record:
            owner = os.lstat(os.path.join(files, record["name"].rstrip("/")))
            if (record["uid"], record["gid"]) != (owner.st_uid, owner.st_gid):
                problems.append("%s: uid %d gid %d, the file's are %d %d" % (
                    name, record["uid"], record["gid"], owner.st_uid, owner.st_gid))
        kinds = (record["is_symlink"], record["is_directory"])
        if record["name"] in ("link", "folder/") and kinds != (record["name"] == "link", record["name"] == "folder/"):
            problems.append("%s: is_symlink, is_directory %s" % (name, kinds))


def main(argv):
    velnor, marlune = viewer_runs.programs_and_writers(argv, __doc__, WRITERS)
    failures = []
    with tempfile.TemporaryDirectory(prefix="viewers-json-writers-") as folder:
        files, made = archives(folder)
        for label, path, names in made:
            problems = []
            v = json_checks.run_json(velnor, path)
            records = json_checks.check_output(v, problems, "velnor")
            m = json_checks.run_json(marlune, path)
            if (m.stdout, m.status) != (v.stdout, v.status):
                problems.append("marlune --json writes other records or ends otherwise than velnor --json")
            if records and v.status == 0:
                check_with_zipfile(records, path, names, problems)
                check_with_peers(records, path, files, problems)
            elif records:
                problems.append("ends with %r" % records[-1])
            aes = sum(1 for r in records if str(r.get("encryption")).startswith("aes"))
            times = sorted({r["time_source"] for r in records if "time_source" in r})
            kinds = [kind for kind in ("is_symlink", "is_directory", "data_descriptor")
                     if any(r.get(kind) for r in records)]
            print("%s: %d entries%s%s%s%s" % (label, len(json_checks.entries(records)),
                                              ", Zip64" if records and records[0]["zip64"] else "",
                                              ", times from %s" % " and ".join(times) if times else "",
                                              ", %d AES" % aes if aes else "",
                                              "".join(", " + kind for kind in kinds)))
            if problems:
                failures.append((label, problems[:20]))
    return viewer_runs.report_failures(failures, "archives")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
