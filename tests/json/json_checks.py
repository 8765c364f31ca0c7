"""Running marlune and velnor with --json, and checking what they wrote.

Shared by the JSON tests. Every output is read twice, line by line: by
Python's json and by jq (`jq -R 'fromjson'`, which takes each line as a text
and parses it alone). The checks every output gets: valid UTF-8 ending in a
line feed, no character a terminal obeys left unescaped, one "archive" record
first, "entry" records numbered from 1, one "end" record last whose status is
the exit status, nothing from the sanitizers.
"""

import codecs
import json
import os
import struct
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "corpus"))

import corpus_model  # noqa: E402
import viewer_runs  # noqa: E402

OUTCOMES = {0: "ok", 1: "signature", 2: "block-read", 3: "not-found"}
# The programs' own numbers of an I/O stop, which the end record gives as
# "code"; "errno" holds the platform's numbers only.
PROGRAM_CODES = (100, 203)
VELNOR_MESSAGES = corpus_model.VELNOR_MESSAGES


def per_byte_replacement(error):
    """U+FFFD for each byte of no valid sequence, as the writer has it."""
    return "\ufffd" * (error.end - error.start), error.end


codecs.register_error("per-byte-replacement", per_byte_replacement)


def decoded(data, utf8):
    """A name's or comment's bytes as the records give them."""
    return data.decode("utf-8", "per-byte-replacement") if utf8 else data.decode("cp437")


def must_be_escaped(character):
    code = ord(character)
    return (code < 0x20 or 0x7F <= code <= 0x9F or code in (0x2028, 0x2029)
            or unicodedata.category(character) == "Cf")


class JsonRun:
    def __init__(self, status, stdout, stderr):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.records = []


def run_json(program, archive, cwd=None, stdin=subprocess.DEVNULL, arguments=None, timeout=120):
    env = dict(os.environ)
    env.update(viewer_runs.SANITIZER_ENV)
    command = [program] + (arguments if arguments is not None else ["--json", "--", archive])
    try:
        done = subprocess.run(command, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        return JsonRun(done.returncode, done.stdout, done.stderr)
    except subprocess.TimeoutExpired as expired:
        return JsonRun(None, expired.stdout or b"", expired.stderr or b"")


def jq_lines(raw):
    """What jq reads, line by line: [type, index, status] of each record."""
    done = subprocess.run(["jq", "-c", "-R", "fromjson | [.type, .index, .status]"], input=raw,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        return None, done.stderr.decode(errors="replace").strip()
    return [json.loads(line) for line in done.stdout.decode().splitlines()], ""


def check_output(run, problems, name="run"):
    """The checks of every output; fills run.records."""
    if run.status is None:
        problems.append("%s: no end within the time limit" % name)
        return []
    stderr = run.stderr.decode("utf-8", "replace")
    for mark in viewer_runs.SANITIZER_MARKS:
        if mark in stderr:
            problems.append("%s: sanitizer report: %s" % (name, stderr[:300]))
    raw = run.stdout
    if not raw.endswith(b"\n"):
        problems.append("%s: the output does not end with a line feed: %r" % (name, raw[-80:]))
        return []
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append("%s: the output is not UTF-8: %s" % (name, error))
        return []
    obeyed = sorted({c for c in text if c != "\n" and must_be_escaped(c)})
    if obeyed:
        problems.append("%s: unescaped %s" % (name, " ".join("U+%04X" % ord(c) for c in obeyed)))
    records = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        try:
            record = json.loads(line)
        except ValueError as error:
            problems.append("%s: line %d is not JSON (%s): %r" % (name, number, error, line[:200]))
            return []
        if not isinstance(record, dict) or "type" not in record:
            problems.append("%s: line %d is not a record: %r" % (name, number, line[:200]))
            return []
        records.append(record)
    seen, error = jq_lines(raw)
    if seen is None:
        problems.append("%s: jq does not read it: %s" % (name, error))
    elif seen != [[r["type"], r.get("index"), r.get("status")] for r in records]:
        problems.append("%s: jq reads other records than json" % name)
    check_order(records, run.status, problems, name)
    run.records = records
    return records


def check_order(records, status, problems, name):
    types = [record["type"] for record in records]
    if len(types) < 2 or types[0] != "archive" or types[-1] != "end" or \
            any(t != "entry" for t in types[1:-1]):
        problems.append("%s: records %s, expected archive, entries, end" % (name, types[:5]))
        return
    indexes = [record["index"] for record in records[1:-1]]
    if indexes != list(range(1, len(indexes) + 1)):
        problems.append("%s: entry indexes are not 1 to %d" % (name, len(indexes)))
    end = records[-1]
    if end["status"] != status:
        problems.append("%s: end status %s, exit status %s" % (name, end["status"], status))
    # 65: the checks failed a run that read the whole directory.
    expected = "ok" if end["status"] == 65 and "findings" in end else OUTCOMES.get(end["status"], "io-error")
    if end["outcome"] != expected:
        problems.append("%s: outcome %r for status %d" % (name, end["outcome"], end["status"]))


def stop_number(end):
    """The number of an I/O stop's end record: "code" for the programs' own
    numbers, which never stand in "errno", else "errno"; None when the record
    holds both or a number in the wrong field."""
    if "code" in end:
        return end["code"] if "errno" not in end and end["code"] in PROGRAM_CODES else None
    number = end.get("errno")
    return None if number in PROGRAM_CODES else number


def entries(records):
    return records[1:-1]


def check_against_model(records, outcome, data, problems, name):
    """The records against what corpus_model.py works out from the bytes."""
    if not records:
        return
    end = records[-1]
    if end["status"] != outcome.velnor_exit:
        problems.append("%s: status %s, the model gives %s" % (name, end["status"], outcome.velnor_exit))
    if outcome.status is None:
        routine = corpus_model.STOP_ROUTINES[outcome.error]
        number = stop_number(end)
        if (number, end.get("routine")) != (outcome.error, routine):
            problems.append("%s: stop %s at %s, the model gives %s at %s" % (
                name, number, end.get("routine"), outcome.error, routine))
    elif end["message"] != VELNOR_MESSAGES[outcome.status]:
        problems.append("%s: message %r" % (name, end["message"]))
    check_archive_record(records[0], outcome, data, problems, name)
    listed = entries(records)
    if len(listed) != len(outcome.entries):
        problems.append("%s: %d entries, the model reads %d" % (name, len(listed), len(outcome.entries)))
        return
    for record, entry in zip(listed, outcome.entries):
        check_entry(record, entry, outcome, problems, "%s entry %d" % (name, record["index"]))
        start = entry.position + 46 + entry.name_length
        check_extra_field(record, entry, data[start:start + entry.extra_length], problems,
                          "%s entry %d" % (name, record["index"]))


def check_archive_record(archive, outcome, data, problems, name):
    if archive["size"] != len(data):
        problems.append("%s: size %s, the file has %d" % (name, archive["size"], len(data)))
    if not outcome.opened:
        return
    stored = archive["end_record"] or {}
    for field, value in (("position", outcome.end_position), ("disk_number", outcome.disk_number),
                         ("start_disk", outcome.start_disk), ("disk_entries", outcome.disk_entries),
                         ("total_entries", outcome.total_entries), ("central_size", outcome.central_size),
                         ("central_offset", outcome.central_offset),
                         ("comment_length", outcome.comment_length)):
        if stored.get(field) != value:
            problems.append("%s: end_record.%s %r, the model gives %r" % (name, field, stored.get(field), value))
    zip64 = archive["zip64"]
    expected = outcome.zip64 and list(outcome.zip64)
    got = zip64 and [zip64["position"], zip64["total_entries"], zip64["central_size"], zip64["central_offset"]]
    if got != expected:
        problems.append("%s: zip64 %r, the model gives %r" % (name, got, expected))
    if archive["bytes_before"] != outcome.bytes_before:
        problems.append("%s: bytes_before %r" % (name, archive["bytes_before"]))
    if outcome.status is not None and outcome.status == 0:
        start = outcome.end_position + 22
        comment = data[start:start + outcome.comment_length]
        if archive["comment_hex"] != comment.hex():
            problems.append("%s: comment_hex is not the whole comment" % name)


def declared_blocks(field):
    """(id, declared size, data as far as the field holds it) of each block."""
    while len(field) >= 4:
        block, size = struct.unpack("<HH", field[:4])
        yield block, size, field[4:4 + size]
        field = field[4 + size:]


def check_extra_field(record, entry, field, problems, name):
    """The block list, the encryption and the kind of entry, from the bytes."""
    blocks = list(declared_blocks(field))
    listed = [(block["id"], block["size"]) for block in record["extra"]]
    if listed != [(block, size) for block, size, _ in blocks]:
        problems.append("%s: extra %r, the field holds %r" % (name, listed, [b[:2] for b in blocks]))
    aes = next((data for block, _, data in blocks if block == 0x9901), None)
    aes = aes if aes is not None and len(aes) >= 7 and aes[2:4] == b"AE" else None
    if entry.flags & 0x40:
        encryption = "strong"
    elif not entry.flags & 1:
        encryption = None
    elif aes is not None:
        encryption = {1: "aes-128", 2: "aes-192", 3: "aes-256"}.get(aes[4], "aes")
    else:
        encryption = "zipcrypto"
    if record["encryption"] != encryption:
        problems.append("%s: encryption %r, the flags and blocks say %r" % (name, record["encryption"], encryption))
    unix = entry.version_made_by >> 8 in (3, 19)
    if ("unix_mode" in record) != unix:
        problems.append("%s: unix_mode %r for host %d" % (name, record.get("unix_mode"), entry.version_made_by >> 8))
    if unix and int(record["unix_mode"], 8) != entry.external_attr >> 16:
        problems.append("%s: unix_mode %r" % (name, record["unix_mode"]))
    directory = entry.name.endswith(b"/") or bool(entry.external_attr & 0x10)
    if record["is_directory"] != directory:
        problems.append("%s: is_directory %r" % (name, record["is_directory"]))


def check_entry(record, entry, outcome, problems, name):
    expected = {
        "name_hex": entry.stored_name.hex(),
        "version_made_by": entry.version_made_by, "host": entry.version_made_by >> 8,
        "version_needed": entry.version_needed, "flags": entry.flags, "method": entry.method,
        "dos_time": entry.time, "dos_date": entry.date, "crc32": "%08x" % entry.crc32,
        "compressed_size": entry.shown_compressed, "uncompressed_size": entry.shown_uncompressed,
        "internal_attributes": entry.internal_attr, "external_attributes": entry.external_attr,
        "name_encoding": "utf-8" if entry.name_is_utf8 else "cp437",
        "data_descriptor": bool(entry.flags & 8),
    }
    for field, value in expected.items():
        if record.get(field) != value:
            problems.append("%s: %s %r, the model gives %r" % (name, field, record.get(field), value))
    # The model keeps 255 bytes of a name, as the screens do; the records the whole.
    if len(entry.stored_name) <= 255 and len(entry.name) < 255:
        shown = decoded(entry.name, entry.name_is_utf8)
        if record["name"] != shown:
            problems.append("%s: name %r, the model gives %r" % (name, record["name"], shown))
    if record["local_header_position"] - record["local_header_offset"] != outcome.bytes_before:
        problems.append("%s: local_header_position is not the offset moved by %d" % (name, outcome.bytes_before))
