#!/usr/bin/env python3
"""--check on archives that ordinary writers make at test time: none may have
a finding, but bytes-before where a stub stands before the archive.

Usage: run_writers_check.py VELNOR MARLUNE

The writers and their habits that look odd: Info-ZIP zip (plain; "zip -",
streamed to a pipe, with data descriptors and local Zip64 blocks of zeros;
"zip -fz", with version needed 45 in one header and 10 in the other; a stub
before it, as written and after "zip -A" has moved the offsets), 7-Zip (plain
and AES-256), bsdtar (of named files, and of "." with its "./" names and
directories marked by the Unix mode only), Python's zipfile (of ordinary
files, and of 70,000 entries with a Zip64 end record), the JDK's jar (a
META-INF/ of two bytes of deflated nothing, 0xCAFE in the first local
header), an APK-like archive whose local extra fields carry 0xD935
alignment blocks that the central ones do not, and one with the old zero
padding there; bsdtar writing to a pipe, which pads to 10,240 bytes (info);
Python's zipfile in its modes; Debian's wheels, and wheels made by pip wheel
and by Python's wheel, which --check=pypi must accept.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile

import viewer_runs

ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
NAMES = ["café.txt", "日本語.txt", "plain.txt", "sub/inner.txt", "empty.txt"]
WRITERS = ("zip", "7zz", "bsdtar", "jar")


def make_files(folder):
    os.makedirs(os.path.join(folder, "sub"))
    for number, name in enumerate(NAMES):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(("%s\n" % name).encode() * (number * 300) if name != "empty.txt" else b"")


def run(command, cwd, stdout=subprocess.DEVNULL):
    subprocess.run(command, cwd=cwd, env=ENVIRONMENT, check=True, stdout=stdout, stderr=subprocess.PIPE)


def aligned_apk(source, target, zero_padding=False):
    """The archive at source written again with a 0xD935 block in each local
    extra field that puts the entry's data on a 4-byte boundary, as Android's
    zipalign and apksigner do, or with zero bytes at the end of the local
    extra field, as the old zipalign did; the central headers keep their
    extra fields."""
    with open(source, "rb") as file:
        data = file.read()
    out = bytearray()
    central = bytearray()
    infos = zipfile.ZipFile(source).infolist()
    directory = data.index(b"PK\x01\x02")
    position = directory
    for info in infos:
        offset = info.header_offset
        name_length, extra_length = struct.unpack_from("<HH", data, offset + 26)
        start = offset + 30 + name_length + extra_length
        if zero_padding:
            block = b"\0" * ((-(len(out) + 30 + name_length + extra_length)) % 4)
        else:
            base = len(out) + 30 + name_length + extra_length + 4 + 2
            padding = (-base) % 4
            block = struct.pack("<HHH", 0xD935, 2 + padding, 4) + b"\0" * padding
        header = bytearray(data[offset:offset + 30 + name_length + extra_length])
        struct.pack_into("<H", header, 28, extra_length + len(block))
        new_offset = len(out)
        out += header + block + data[start:start + info.compress_size]
        lengths = struct.unpack_from("<HHH", data, position + 28)
        record = bytearray(data[position:position + 46 + sum(lengths)])
        struct.pack_into("<I", record, 42, new_offset)
        central += record
        position += len(record)
    end = bytearray(data[position:position + 22])
    struct.pack_into("<II", end, 12, len(central), len(out))
    with open(target, "wb") as file:
        file.write(out + central + end)


def python_many(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for number in range(70000):
            archive.writestr(zipfile.ZipInfo("entry-%05d.txt" % number, (2024, 5, 6, 7, 8, 10)), b"")


def python_modes(folder, files, out):
    """Python's zipfile in its modes: each compression method, Zip64 records
    forced on small entries, and an archive appended to."""
    made = []
    for label, method in (("stored", zipfile.ZIP_STORED), ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
        path = out("python-%s.zip" % label)
        with zipfile.ZipFile(path, "w", method) as archive:
            for name in NAMES:
                archive.write(os.path.join(files, name), name)
        made.append(("Python's zipfile, %s" % label, path, set()))
    path = out("python-zip64.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in NAMES:
            with open(os.path.join(files, name), "rb") as source, archive.open(name, "w", force_zip64=True) as entry:
                entry.write(source.read())
    made.append(("Python's zipfile, Zip64 forced", path, set()))
    path = out("python-appended.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(os.path.join(files, NAMES[0]), NAMES[0])
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as archive:
        archive.write(os.path.join(files, NAMES[1]), NAMES[1])
    made.append(("Python's zipfile, appended to", path, set()))
    return made


def wheels(folder, out):
    """Debian's wheels of setuptools and pip, and one that the wheel package
    writes. pip's own holds an older directory and end record that Debian's
    rewrite left behind (a true end-record-ambiguous, the gap around it and an
    orphan local header, which a streaming reader sees in place of the last
entry the directory lists): with those three ignored it passes."""
    made = []
    shipped = "/usr/share/python-wheels"
    for name in sorted(os.listdir(shipped)) if os.path.isdir(shipped) else []:
        if name.startswith("setuptools-"):
            made.append(("Debian's %s" % name, os.path.join(shipped, name), set()))
        elif name.startswith("pip-"):
            made.append(("Debian's %s, end-record-ambiguous, gap and stream-mismatch ignored" % name,
                         os.path.join(shipped, name), {"orphan-local"},
                         ["--ignore", "end-record-ambiguous", "--ignore", "gap", "--ignore", "stream-mismatch"]))
    package = os.path.join(folder, "package")
    os.makedirs(os.path.join(package, "demo"))
    with open(os.path.join(package, "demo", "__init__.py"), "w") as file:
        file.write("VALUE = 1\n")
    path = out("demo-1.0-py3-none-any.whl")
    script = ("import sys\nfrom wheel.wheelfile import WheelFile\n"
              "with WheelFile(sys.argv[1], 'w') as wheel:\n"
              "    wheel.write(sys.argv[2] + '/demo/__init__.py', 'demo/__init__.py')\n")
    if subprocess.run(["/usr/bin/python3", "-c", "import wheel"], capture_output=True).returncode == 0:
        run(["/usr/bin/python3", "-c", script, path, package], folder)
        made.append(("a wheel that the wheel package writes", path, set()))
    return made


def archives(folder):
    """(label, path, findings allowed[, options]) of every archive made."""
    files = os.path.join(folder, "files")
    os.mkdir(files)
    make_files(files)
    out = lambda name: os.path.join(folder, name)
    made = []
    run(["zip", "-q", "-r", out("infozip.zip")] + NAMES, files)
    made.append(("Info-ZIP zip", out("infozip.zip"), set()))
    with open(out("streamed.zip"), "wb") as target:
        pipe = subprocess.Popen(["zip", "-q", "-", "plain.txt", "café.txt"], cwd=files, env=ENVIRONMENT,
                                stdout=subprocess.PIPE)
        target.write(pipe.stdout.read())
        pipe.wait()
    made.append(("zip - to a pipe", out("streamed.zip"), set()))
    with open(out("stdin.zip"), "wb") as target, open(os.path.join(files, "plain.txt"), "rb") as source:
        pipe = subprocess.Popen(["sh", "-c", "zip -q - - | cat"], cwd=files, env=ENVIRONMENT,
                                stdin=source, stdout=target)
        pipe.wait()
    made.append(("zip - - from standard input to a pipe", out("stdin.zip"), set()))
    run(["zip", "-q", "-r", "-fz", out("zip64.zip"), "sub", "plain.txt"], files)
    made.append(("zip -fz", out("zip64.zip"), set()))
    stub = random.Random(11).randbytes(5000)
    for label, name, adjust in (("a stub before Info-ZIP zip", "stub.zip", False),
                                ("a stub, then zip -A", "stub-adjusted.zip", True)):
        with open(out(name), "wb") as target, open(out("infozip.zip"), "rb") as archive:
            target.write(stub + archive.read())
        if adjust:
            run(["zip", "-q", "-A", out(name)], files)
        made.append((label, out(name), {"bytes-before"}))
    run(["7zz", "a", "-tzip", "-bd", out("7zip.zip")] + NAMES, files)
    made.append(("7-Zip", out("7zip.zip"), set()))
    run(["7zz", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", out("7zip-aes.zip")] + NAMES, files)
    made.append(("7-Zip, AES-256", out("7zip-aes.zip"), set()))
    run(["bsdtar", "--format", "zip", "-cf", out("bsdtar.zip")] + NAMES, files)
    made.append(("bsdtar", out("bsdtar.zip"), set()))
    run(["bsdtar", "--format", "zip", "-cf", out("bsdtar-dot.zip"), "."], files)
    made.append(("bsdtar of .", out("bsdtar-dot.zip"), set()))
    with open(out("bsdtar-pipe.zip"), "wb") as target:
        subprocess.run(["sh", "-c", "bsdtar --format zip -cf - \"$@\" | cat", "sh"] + NAMES, cwd=files,
                       env=ENVIRONMENT, check=True, stdout=target)
    # Its zero padding to a tape block of 10,240 bytes is bytes-after of
    # severity info: with --fail-on warning the run still passes.
    made.append(("bsdtar to a pipe, padded to 10,240 bytes", out("bsdtar-pipe.zip"), {"bytes-after"},
                 ["--fail-on", "warning"]))
    with zipfile.ZipFile(out("python.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for name in NAMES:
            archive.write(os.path.join(files, name), name)
        archive.writestr("folder/", b"")
    made.append(("Python's zipfile", out("python.zip"), set()))
    python_many(out("python-70000.zip"))
    made.append(("Python's zipfile, 70,000 entries", out("python-70000.zip"), set()))
    run(["jar", "cf", out("classes.jar"), "-C", files, "."], files)
    made.append(("the JDK's jar", out("classes.jar"), set()))
    aligned_apk(out("python.zip"), out("aligned.apk"))
    made.append(("an APK-like archive with 0xD935 alignment", out("aligned.apk"), set()))
    aligned_apk(out("python.zip"), out("zero-aligned.apk"), zero_padding=True)
    made.append(("an APK-like archive with the old zero padding", out("zero-aligned.apk"), set()))
    made += python_modes(folder, files, out)
    made += wheels(folder, out)
    return made


DEBIAN_PYTHON = "/usr/bin/python3"  # with Debian's python3-wheel and python3-pip


def pypi_wheels(folder):
    """(label, path) of wheels made by Python's wheel (wheel pack) and by pip
    wheel, offline, from a small package, in a folder of their own."""
    folder = os.path.join(folder, "pypi")
    package = os.path.join(folder, "package")
    os.makedirs(os.path.join(package, "demo"))
    with open(os.path.join(package, "demo", "__init__.py"), "w") as file:
        file.write("VALUE = 1\n")
    with open(os.path.join(package, "setup.py"), "w") as file:
        file.write("from setuptools import setup\nsetup(name='demo', version='1.0', packages=['demo'])\n")
    out = os.path.join(folder, "wheels")
    run([DEBIAN_PYTHON, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "-q", "-w", out,
         "."], package)
    unpacked = os.path.join(folder, "unpacked", "demo-2.0")
    info = os.path.join(unpacked, "demo-2.0.dist-info")
    os.makedirs(info)
    os.makedirs(os.path.join(unpacked, "demo"))
    with open(os.path.join(unpacked, "demo", "__init__.py"), "w") as file:
        file.write("VALUE = 2\n")
    with open(os.path.join(info, "METADATA"), "w") as file:
        file.write("Metadata-Version: 2.1\nName: demo\nVersion: 2.0\n")
    with open(os.path.join(info, "WHEEL"), "w") as file:
        file.write("Wheel-Version: 1.0\nGenerator: tests\nRoot-Is-Purelib: true\nTag: py3-none-any\n")
    open(os.path.join(info, "RECORD"), "w").close()
    run([DEBIAN_PYTHON, "-m", "wheel", "pack", "-d", out, unpacked], folder)
    return [("pip wheel", os.path.join(out, "demo-1.0-py3-none-any.whl")),
            ("wheel pack", os.path.join(out, "demo-2.0-py3-none-any.whl"))]


def check_pypi(velnor, path):
    """velnor --json --check=pypi: no finding but PyPI's verdict, accepted."""
    result = subprocess.run([velnor, "--json", "--check=pypi", path], capture_output=True, timeout=60)
    findings = [line for line in result.stdout.decode("utf-8").splitlines() if '"type":"finding"' in line]
    accepted = len(findings) == 1 and '"check":"pypi-verdict"' in findings[0] and "PyPI accepts" in findings[0]
    if result.returncode != 0 or not accepted:
        return ["velnor --check=pypi: status %d, findings %s" % (result.returncode, findings)]
    return []


def findings_of(output):
    """The check ids of the findings velnor lists."""
    text = output.decode("utf-8", "replace").replace("\r\n", "\n")
    section = text.split("\nCheck: ", 1)
    if len(section) < 2:
        return None
    ids = []
    for line in section[1].split("\n")[1:]:
        if line.startswith((" error ", " warning ", " info ")):
            ids.append(line.split()[1].rstrip(":"))
    return ids


def check(velnor, marlune, label, path, allowed, options=()):
    problems = []
    for program in (velnor, marlune):
        # Enough keys for every pause of marlune, one per entry.
        keys = b" " * 70010
        result = subprocess.run([program, "--check"] + list(options) + [path], input=keys, capture_output=True,
                                timeout=300)
        if program == marlune and allowed:
            if result.returncode != 1:
                problems.append("marlune: status %d" % result.returncode)
            continue
        if program == marlune:
            if result.returncode != 1 or b"No Errors" not in result.stdout[-200:]:
                problems.append("marlune: status %d" % result.returncode)
            if b"error   " in result.stdout or b"warning " in result.stdout:
                problems.append("marlune shows a finding")
            continue
        found = findings_of(result.stdout)
        if found is None:
            problems.append("velnor lists no check; status %d" % result.returncode)
            continue
        unexpected = [finding for finding in found if finding not in allowed]
        if unexpected or result.returncode != 0:
            tail = result.stdout.decode("utf-8", "replace")[-1500:]
            problems.append("velnor: status %d, findings %s:\n%s" % (result.returncode, unexpected, tail))
        if allowed and set(found) != allowed:
            problems.append("velnor: %s expected, %s found" % (sorted(allowed), found))
    return problems


def main(argv):
    velnor, marlune = viewer_runs.programs_and_writers(argv, __doc__, WRITERS)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="viewers-writers-check-") as folder:
        for label, path, allowed, *options in archives(folder):
            problems = check(velnor, marlune, label, path, allowed, *options)
            print("%s: %s" % (label, "; ".join(problems) if problems else "no findings but %s" % (
                ", ".join(sorted(allowed)) or "none")))
            failed += bool(problems)
        for label, path in pypi_wheels(folder):
            problems = check(velnor, marlune, label, path, set()) + check_pypi(velnor, path)
            print("%s: %s" % (label, "; ".join(problems) if problems else "no findings, and PyPI accepts it"))
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
