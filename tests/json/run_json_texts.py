#!/usr/bin/env python3
"""--json: hostile texts, the run without a terminal or standard input, the ends.

Usage: run_json_texts.py VELNOR MARLUNE

Hostile texts: byte-exact archives (central directory and end record only:
nothing else is read) whose names, entry comments, Unicode Path names and
archive comments hold ESC and CSI sequences, C0 and C1 controls, DEL, NUL,
BiDi overrides and isolates, zero-width characters, the soft hyphen, U+FEFF,
a tag character above U+FFFF, U+2028 and U+2029, and invalid UTF-8 (a lone
lead byte, a cut sequence, an overlong form, a surrogate). Each case: the
decoded text equals the one expected (U+FFFD for each byte of no valid
sequence), the escape expected stands in the raw output, and the raw output
holds none of those characters unescaped (json_checks). Names, comments and
an archive comment of 65,535 bytes come out whole, though their escapes take
more than the output's buffer.

The run: with standard input closed, and in a pseudo-terminal whose modes are
the same after the run as before, with no escape sequence written. The ends:
--json without an archive (64), a missing file (3), no end record (1), a
cut end record (2), a name past the end of the file (the I/O stop, 100 at
ReadNextEntry, its message also on standard error), output that cannot be
written (/dev/full: 28, reported on standard error only; a closed pipe: the
end of a writer killed by SIGPIPE, without a word).
"""

import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import json_checks  # noqa: E402
import viewer_runs  # noqa: E402

UNIX = 3 << 8 | 20
DOS = 20
UTF8_FLAG = 0x800


def crc32(data):
    import zlib
    return zlib.crc32(data)


def central_archive(entries, archive_comment=b""):
    """A central directory at offset 0 and an end record: what the reader reads."""
    directory = b""
    for entry in entries:
        name, extra, comment = entry["name"], entry.get("extra", b""), entry.get("comment", b"")
        directory += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", entry.get("made_by", UNIX), 20,
                                 entry.get("flags", 0), 0, 0x6000, 0x5821, 0x12345678, 5, 5, len(name),
                                 len(extra), len(comment), 0, 0, 0o100644 << 16, 0)
        directory += name + extra + comment
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(entries), len(entries), len(directory), 0,
                      len(archive_comment))
    return directory + end + archive_comment


def unicode_block(block_id, stored, text):
    data = b"\x01" + struct.pack("<I", crc32(stored)) + text
    return struct.pack("<HH", block_id, len(data)) + data


# label, bytes, whether they are marked UTF-8, the escape that must stand in the raw output.
HOSTILE = [
    ("ESC and CSI, code page 437", b"evil\x1b[2J\x1b]0;title\x07.txt", False, b"\\u001b[2J\\u001b]0;title\\u0007"),
    ("ESC and CSI, UTF-8", b"evil\x1b[31m\xc3\xa9.txt", True, b"\\u001b[31m\xc3\xa9"),
    ("8-bit CSI (U+009B)", b"a\xc2\x9b2Jb", True, b"a\\u009b2Jb"),
    ("C1 NEL (U+0085)", b"line\xc2\x85next", True, b"line\\u0085next"),
    ("C0 controls, CR and LF", b"evil.exe\rgood.txt\n\x08\x01", False, b"evil.exe\\u000dgood.txt\\u000a\\u0008\\u0001"),
    ("DEL", b"a\x7fb", True, b"a\\u007fb"),
    ("NUL", b"a\x00b.txt", False, b"a\\u0000b.txt"),
    ("BiDi override RLO", b"invoice\xe2\x80\xaefdp.exe", True, b"invoice\\u202efdp.exe"),
    ("BiDi isolates", b"\xe2\x81\xa6x\xe2\x81\xa9", True, b"\\u2066x\\u2069"),
    ("zero-width space and joiner", b"a\xe2\x80\x8bb\xe2\x80\x8dc", True, b"a\\u200bb\\u200dc"),
    ("soft hyphen", b"soft\xc2\xadhyphen", True, b"soft\\u00adhyphen"),
    ("U+FEFF", b"\xef\xbb\xbfbom", True, b"\\ufeffbom"),
    ("tag character U+E0001", b"tag\xf3\xa0\x80\x81", True, b"tag\\udb40\\udc01"),
    ("line and paragraph separators", b"a\xe2\x80\xa8b\xe2\x80\xa9c", True, b"a\\u2028b\\u2029c"),
    ("quote and backslash", b'say "hi"\\now', False, b'say \\"hi\\"\\\\now'),
    ("invalid UTF-8: lone bytes", b"bad\xff\xfe\x80", True, b"bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"),
    ("invalid UTF-8: cut sequence", b"cut\xe2\x82x", True, b"cut\xef\xbf\xbd\xef\xbf\xbdx"),
    ("invalid UTF-8: overlong slash", b"over\xc0\xaflong", True, b"over\xef\xbf\xbd\xef\xbf\xbdlong"),
    ("invalid UTF-8: surrogate", b"sur\xed\xa0\x80", True, b"sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"),
    ("code page 437 glyphs", b"caf\x82 \xb0\xdb", False, "café ░█".encode()),
]


def hostile_archive():
    """Per case: an entry with it as the name and as the comment (marked by
    bit 11 or not), and one with it as the Unicode Path name of a plain
    stored name; the last case's bytes in the archive comment."""
    entries = []
    for _, text, utf8, _ in HOSTILE:
        flags = UTF8_FLAG if utf8 else 0
        entries.append({"name": text, "flags": flags, "made_by": DOS, "comment": text})
        if utf8:
            stored = b"plain-name.txt"
            entries.append({"name": stored, "made_by": DOS, "extra": unicode_block(0x7075, stored, text)})
    return central_archive(entries, archive_comment="comment \u202e\u2028 ✓".encode() + b"\x1b[0m")


def check_hostile(velnor, folder, problems):
    path = os.path.join(folder, "hostile.zip")
    with open(path, "wb") as out:
        out.write(hostile_archive())
    run = json_checks.run_json(velnor, path)
    records = json_checks.check_output(run, problems, "hostile")
    if run.status != 0 or not records:
        problems.append("hostile: status %s" % run.status)
        return
    listed = iter(json_checks.entries(records))
    for label, text, utf8, escape in HOSTILE:
        expected = json_checks.decoded(text, utf8)
        record = next(listed)
        if (record["name"], record["comment"], record["name_hex"]) != (expected, expected, text.hex()):
            problems.append("%s: name %r, comment %r, expected %r" % (label, record["name"], record["comment"],
                                                                        expected))
        if (record["name_encoding"], record["comment_encoding"]) != (("utf-8",) * 2 if utf8 else ("cp437",) * 2):
            problems.append("%s: encodings %s %s" % (label, record["name_encoding"], record["comment_encoding"]))
        if escape not in run.stdout:
            problems.append("%s: the raw output lacks %r" % (label, escape))
        if utf8:
            record = next(listed)
            if (record["name"], record["unicode_path"], record["name_hex"]) != (expected, True,
                                                                                 b"plain-name.txt".hex()):
                problems.append("%s, Unicode Path: %r %r" % (label, record["name"], record["unicode_path"]))
    archive = records[0]
    if (archive["comment"], archive["comment_encoding"]) != ("comment \u202e\u2028 ✓\x1b[0m", "utf-8"):
        problems.append("archive comment %r %r" % (archive["comment"], archive["comment_encoding"]))
    if b'"comment":"comment \\u202e\\u2028 \xe2\x9c\x93\\u001b[0m"' not in run.stdout:
        problems.append("the archive comment's escapes are not in the raw output")


def check_longest_texts(velnor, folder, problems):
    """Names, comments and an archive comment of 65,535 bytes whose escapes
    take more than the output's buffer holds."""
    piece = b"\x01\xe2\x80\xae\xff"  # a C0 control, a BiDi override, a byte of no sequence
    marked = piece * (65535 // len(piece))
    path = os.path.join(folder, "longest.zip")
    with open(path, "wb") as out:
        out.write(central_archive([{"name": marked, "flags": UTF8_FLAG, "comment": marked},
                                   {"name": b"\x1b" * 65535, "comment": b"\x82" * 65535}],
                                  archive_comment=b"\x1b" * 65535))
    run = json_checks.run_json(velnor, path)
    records = json_checks.check_output(run, problems, "longest")
    if run.status != 0 or len(records) != 4:
        problems.append("longest: status %s, %d records" % (run.status, len(records)))
        return
    expected = [(json_checks.decoded(marked, True),) * 2, ("\x1b" * 65535, "é" * 65535)]
    if [(r["name"], r["comment"]) for r in records[1:3]] != expected:
        problems.append("longest: the texts are not whole")
    if records[0]["comment"] != "\x1b" * 65535:
        problems.append("longest: the archive comment is not whole")


def check_without_standard_input(velnor, folder, problems):
    path = os.path.join(folder, "one.zip")
    with open(path, "wb") as out:
        out.write(central_archive([{"name": b"one.txt"}]))
    done = subprocess.run(["sh", "-c", 'exec "$0" --json "$1" <&-', velnor, path], capture_output=True,
                          env=dict(os.environ, **viewer_runs.SANITIZER_ENV), timeout=60)
    run = json_checks.JsonRun(done.returncode, done.stdout, done.stderr)
    records = json_checks.check_output(run, problems, "stdin closed")
    if run.status != 0 or len(records) != 3 or run.stderr:
        problems.append("stdin closed: status %s, %d records, %r" % (run.status, len(records), run.stderr))


def read_terminal(master, process, limit=20.0):
    output = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if select.select([master], [], [], 0.05)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if not chunk and process.poll() is not None:
                break
            output += chunk
        elif process.poll() is not None:
            break
    return output


def check_in_terminal(velnor, folder, problems):
    """Standard input, output and error a terminal: its modes stay as they
    were, and nothing but the records reaches it."""
    path = os.path.join(folder, "hostile.zip")
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    process = subprocess.Popen([velnor, "--json", path], stdin=slave, stdout=slave, stderr=slave,
                               env=dict(os.environ, TERM="xterm", **viewer_runs.SANITIZER_ENV))
    output = read_terminal(master, process)
    status = process.wait(timeout=20)
    after = termios.tcgetattr(slave)
    os.close(slave)
    os.close(master)
    if before != after:
        problems.append("terminal: its modes changed")
    if status != 0 or b"\x1b" in output or not output.startswith(b'{"type":"archive"'):
        problems.append("terminal: status %d, output %r" % (status, output[:120]))
    # The terminal turns each line feed into CR LF; the lines are the records.
    run = json_checks.JsonRun(status, output.replace(b"\r\n", b"\n"), b"")
    json_checks.check_output(run, problems, "terminal")


# label, files, arguments (ARCHIVE stands for the archive's path), status,
# outcome or None, what standard error holds.
def end_cases(folder):
    cut = central_archive([{"name": b"a.txt"}, {"name": b"b.txt"}])
    # The second header's name length runs past the end of the file.
    past_end = bytearray(cut)
    second = 46 + len(b"a.txt")
    past_end[second + 28:second + 30] = struct.pack("<H", 400)
    return [
        ("--json without an archive", None, ["--json"], 64, None, "--json needs an ARCHIVE"),
        ("--json and -- alone", None, ["--json", "--"], 64, None, "--json needs an ARCHIVE"),
        ("--json with two archives that do not open", None, ["--json", "a.zip", "b.zip"], 3, None, ""),
        ("--json after the archive", cut, ["ARCHIVE", "--json"], 0, "ok", ""),
        ("--help after --json", None, ["--json", "--help"], 0, None, ""),
        ("a missing file", None, ["--json", os.path.join(folder, "missing.zip")], 3, "not-found", ""),
        ("a directory", None, ["--json", folder], 3, "not-found", ""),
        ("no end record", b"no end record here", ["--json", "ARCHIVE"], 1, "signature", ""),
        ("an end record cut short", b"some bytes PK\x05\x06\x00\x00", ["--json", "ARCHIVE"], 2, "block-read", ""),
        ("a name past the end of the file", bytes(past_end), ["--json", "ARCHIVE"], 100, "io-error",
         "Runtime error 100 at ReadNextEntry.\n"),
    ]


def check_ends(velnor, marlune, folder, problems):
    for label, data, arguments, status, outcome, errors in end_cases(folder):
        path = os.path.join(folder, "end.zip")
        if data is not None:
            with open(path, "wb") as out:
                out.write(data)
        arguments = [path if argument == "ARCHIVE" else argument for argument in arguments]
        for program in (velnor, marlune):
            name = "%s, %s" % (os.path.basename(program), label)
            run = json_checks.run_json(program, None, arguments=arguments)
            stderr = run.stderr.decode(errors="replace")
            if run.status != status or errors not in stderr or (not errors and stderr):
                problems.append("%s: status %s, standard error %r" % (name, run.status, stderr[:200]))
            if outcome is None:
                continue
            records = json_checks.check_output(run, problems, name)
            if records and records[-1]["outcome"] != outcome:
                problems.append("%s: outcome %r" % (name, records[-1]["outcome"]))
            if records and status == 100 and (json_checks.stop_number(records[-1]), len(records)) != (100, 3):
                problems.append("%s: %r after %d records" % (name, records[-1], len(records)))
        if data is not None:
            os.remove(path)


def check_output_failures(velnor, folder, problems):
    # With --check on 30,000 entries the checks still run beside the entries
    # when the output fails: the run stops them and ends the same way.
    many = os.path.join(folder, "many.zip")
    with zipfile.ZipFile(many, "w") as archive:
        for number in range(30000):
            archive.writestr("f%05d" % number, "")
    env = dict(os.environ, **viewer_runs.SANITIZER_ENV)
    for options, path in (([], os.path.join(folder, "one.zip")), (["--check"], many)):
        name = " ".join(["--json"] + options + [os.path.basename(path)])
        done = subprocess.run([velnor, "--json"] + options + [path], stdout=open("/dev/full", "wb"),
                              stderr=subprocess.PIPE, env=env, timeout=60)
        if (done.returncode, done.stderr) != (28, b"Runtime error 028 at WriteJson.\n"):
            problems.append("%s to /dev/full: status %d, %r" % (name, done.returncode, done.stderr))
        reader, writer = os.pipe()
        os.close(reader)
        done = subprocess.run([velnor, "--json"] + options + [path], stdout=writer, stderr=subprocess.PIPE, env=env,
                              timeout=60)
        os.close(writer)
        if (done.returncode, done.stderr) != (-signal.SIGPIPE, b""):
            problems.append("%s to a closed pipe: status %d, %r" % (name, done.returncode, done.stderr))


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    velnor, marlune = argv[1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="viewers-json-texts-") as folder:
        for label, check in (("hostile texts", lambda p: check_hostile(velnor, folder, p)),
                             ("texts of 65,535 bytes", lambda p: check_longest_texts(velnor, folder, p)),
                             ("without standard input", lambda p: check_without_standard_input(velnor, folder, p)),
                             ("in a terminal", lambda p: check_in_terminal(velnor, folder, p)),
                             ("the ends of a run", lambda p: check_ends(velnor, marlune, folder, p)),
                             ("output that cannot be written", lambda p: check_output_failures(velnor, folder, p))):
            problems = []
            check(problems)
            print("%s: %s" % (label, "%d problems" % len(problems) if problems else "as expected"))
            if problems:
                failures.append((label, problems))
    return viewer_runs.report_failures(failures, "checks")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
