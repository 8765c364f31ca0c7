#!/usr/bin/env python3
"""A model of the viewers' archive directory reader, in Python.

It works out from an archive's bytes what marlune and velnor do with it: the
backward scan for the end record, the walk of the central directory from
CentralOffset, and the outcome each program ends with. The table outcomes.tsv
beside it was made with it (`corpus_model.py --write-table CORPUS`) and is the
checked-in truth that run_corpus.py compares the programs against; the damaged
copies test (run_damaged.py) uses the model directly.

What the reader does, and therefore what this model does:
- The scan looks for "PK\\x05\\x06" at every position from size-4 down to 0;
  the highest one wins. None (also in a file shorter than 4 bytes): status 1.
  Fewer than 22 bytes from it to the end of the file: status 2.
- Zip64: when a field of the end record is saturated (0xFFFF, 0xFFFFFFFF) and
  a locator "PK\\x06\\x07" stands 20 bytes before it, the Zip64 end record
  "PK\\x06\\x06" is read at the locator's offset, or, when that holds none,
  right before the locator; fewer than 56 bytes there: status 2, another
  signature: status 1. Its count, size and offset then replace the classic ones.
- Data before the archive: with at least one entry, no central signature at
  the directory's offset but one at the (Zip64) end record's position minus
  the directory's size, further on: the walk starts there, and the difference
  is the data before the archive.
- The walk, the count times from the directory's start: fewer than 46 bytes at
  the cursor: status 2; not "PK\\x01\\x02": status 1; then the name (up to 255
  bytes), the 4-byte header of the first extra block (from the start of the
  extra field, even past its end) and the comment (up to 255 bytes) must be
  readable, else the I/O stop with 100, reported by ReadNextEntry. The next
  header follows after 46 + NameLength + ExtraLength + CommentLength bytes.
- Each entry's sizes come from its Zip64 extra block where the header's are
  saturated; its name from an Info-ZIP Unicode Path block whose CRC-32 matches
  the stored name; the name is marked UTF-8 by bit 11, by that block, or when
  made on Unix or macOS with a byte above 127 and valid UTF-8.
"""

import os
import struct
import sys
import zlib

END_SIGNATURE = b"PK\x05\x06"
CENTRAL_SIGNATURE = b"PK\x01\x02"
ZIP64_LOCATOR_SIGNATURE = b"PK\x06\x07"
ZIP64_END_SIGNATURE = b"PK\x06\x06"
SHORT_READ = 100
# The reader operation each I/O stop is reported from.
STOP_ROUTINES = {SHORT_READ: "ReadNextEntry"}
FAR_POSITION = 1 << 62

VELNOR_MESSAGES = {
    0: "End of demo.. no errors",
    1: "Signature indicates there is an error.",
    2: "Block read error.",
}
MARLUNE_MESSAGES = {
    0: "No Errors",
    1: "Signature indicates there is an error.",
    2: "Block read error.",
}

METHOD_NAMES = {
    0: "stored", 1: "shrunk", 2: "compressed 1", 3: "compressed 2",
    4: "compressed 3", 5: "compressed 4", 6: "imploded", 7: "tokenized",
    8: "deflated", 9: "deflate64", 10: "dcl imploded", 12: "bzip2", 14: "lzma",
    16: "cmpsc", 18: "terse", 19: "lz77", 93: "zstd", 94: "mp3", 95: "xz",
    96: "jpeg", 97: "wavpack", 98: "ppmd", 99: "aes",
}


def method_name(code):
    return METHOD_NAMES.get(code, "method %d" % code)


def is_utf8(data):
    try:
        data.decode("utf-8", errors="strict")
        return True
    except UnicodeDecodeError:
        return False


def without_cut_character(data):
    """data without a last UTF-8 sequence that its end cuts short."""
    for back in range(1, min(3, len(data)) + 1):
        byte = data[-back]
        if byte & 0xC0 == 0x80:
            continue
        length = 2 if 0xC2 <= byte <= 0xDF else 3 if 0xE0 <= byte <= 0xEF else \
            4 if 0xF0 <= byte <= 0xF4 else 1
        return data[:-back] if length > back else data
    return data


def utf8_prefix(data, limit):
    """The longest prefix of at most limit bytes not ending inside a character."""
    if len(data) <= limit:
        return data
    end = limit
    for _ in range(3):
        if end > 0 and data[end] & 0xC0 == 0x80:
            end -= 1
    return data[:limit] if data[end] & 0xC0 == 0x80 else data[:end]


def extra_blocks(field):
    """(id, data) of each block of an extra field, data as far as the field holds it."""
    while len(field) >= 4:
        block, size = struct.unpack("<HH", field[:4])
        yield block, field[4:4 + size]
        field = field[4 + size:]


class Entry:
    """One central directory entry as the reader reads it."""

    FIELDS = ("signature version_made_by version_needed flags method time date "
              "crc32 compressed_size uncompressed_size name_length extra_length "
              "comment_length disk_start internal_attr external_attr "
              "local_header_offset").split()

    def __init__(self, position, header, stored_name, extra, stored_comment=b""):
        self.position = position
        for field, value in zip(self.FIELDS, struct.unpack("<4sHHHHHHIIIHHHHHII", header)):
            setattr(self, field, value)
        self.stored_name = stored_name
        kept = stored_name[:255]
        # The sizes shown: the header's, or the Zip64 block's where saturated.
        self.shown_uncompressed = self.uncompressed_size
        self.shown_compressed = self.compressed_size
        unicode_name = None
        unicode_comment_block = None
        zip64_seen = False
        for block, data in extra_blocks(extra):
            if block == 0x0001 and not zip64_seen:
                zip64_seen = True
                at = 0
                for saturated, width, field in (
                        (self.uncompressed_size == 0xFFFFFFFF, 8, "shown_uncompressed"),
                        (self.compressed_size == 0xFFFFFFFF, 8, "shown_compressed"),
                        (self.local_header_offset == 0xFFFFFFFF, 8, None),
                        (self.disk_start == 0xFFFF, 4, None)):
                    if not saturated:
                        continue
                    if at + width > len(data):
                        break
                    if field:
                        setattr(self, field, int.from_bytes(data[at:at + width], "little"))
                    at += width
            elif block == 0x7075 and unicode_name is None:
                if (len(data) >= 5 and data[0] == 1 and len(stored_name) == self.name_length
                        and struct.unpack("<I", data[1:5])[0] == zlib.crc32(stored_name)):
                    unicode_name = data[5:]
            elif block == 0x6375 and unicode_comment_block is None:
                unicode_comment_block = data
        host = self.version_made_by >> 8
        cut = self.name_length > len(kept)
        whole_kept = without_cut_character(kept)
        if unicode_name is not None:
            self.name = utf8_prefix(unicode_name, 255)
            self.name_is_utf8 = True
        else:
            self.name = kept
            self.name_is_utf8 = bool(self.flags & 0x800) or (
                host in (3, 19) and any(b > 127 for b in kept)
                and is_utf8(whole_kept if cut else kept))
            if self.name_is_utf8 and cut:
                self.name = whole_kept
        # The comment shown: a Unicode Comment block's for the whole stored
        # comment, else its first 255 bytes, UTF-8 by bit 11.
        data = unicode_comment_block
        if (data is not None and len(data) >= 5 and data[0] == 1 and self.comment_length > 0
                and len(stored_comment) == self.comment_length
                and struct.unpack("<I", data[1:5])[0] == zlib.crc32(stored_comment)):
            self.comment = utf8_prefix(data[5:], 255)
            self.comment_is_utf8 = True
        else:
            self.comment = stored_comment[:255]
            self.comment_is_utf8 = bool(self.flags & 0x800)

    @property
    def listing_name(self):
        """The name as the listing row holds it: 65 bytes, a UTF-8 one cut on a
        character boundary."""
        return utf8_prefix(self.name, 65) if self.name_is_utf8 else self.name[:65]


class Outcome:
    """What the reader meets in one archive.

    status: 0, 1 or 2 (a ZipStatus), or None for the I/O stop (error).
    """

    def __init__(self):
        self.size = 0
        self.status = None
        self.error = None
        self.end_position = None   # where the end record was found
        self.disk_number = self.start_disk = self.disk_entries = self.central_size = None
        self.total_entries = None
        self.central_offset = None
        self.comment_length = None
        self.archive_comment = b""  # the bytes of it that marlune reads: at most 15
        self.zip64 = None          # (position, total entries, size, offset) of a Zip64 record
        self.bytes_before = 0      # data before the archive
        self.entry_count = None    # the walk's count
        self.central_start = None  # where the walk starts
        self.entries = []          # the entries read before the walk ended
        self.how = ""              # a short account of how the reader ended

    @property
    def archive_comment_text(self):
        """The archive comment's bytes shown and whether they are UTF-8: they
        are when they hold a byte above 127 and are valid UTF-8 without a
        character that the 15-byte limit cuts, which is then left out."""
        read = self.archive_comment
        whole = without_cut_character(read) if self.comment_length > len(read) else read
        if any(b > 127 for b in read) and is_utf8(whole):
            return whole, True
        return read, False

    def utf8_texts(self):
        """Every text the programs show as UTF-8."""
        texts = [e.name for e in self.entries if e.name_is_utf8]
        texts += [e.comment for e in self.entries if e.comment_is_utf8]
        if self.opened and self.archive_comment_text[1]:
            texts.append(self.archive_comment_text[0])
        return texts

    @property
    def opened(self):
        return self.total_entries is not None

    @property
    def io_stop(self):
        return "I/O stop %d at %s" % (self.error, STOP_ROUTINES[self.error])

    @property
    def velnor(self):
        if self.status is None:
            return self.io_stop
        return VELNOR_MESSAGES[self.status]

    @property
    def velnor_exit(self):
        return self.error if self.status is None else self.status

    @property
    def marlune(self):
        if self.status is None:
            return self.io_stop
        return MARLUNE_MESSAGES[self.status]

    @property
    def marlune_exit(self):
        return self.error if self.status is None else 1


def central_signature_at(data, position):
    return data[position:position + 4] == CENTRAL_SIGNATURE


def read_zip64(data, out, position):
    """The Zip64 end record the locator before the end record leads to: None
    when there is no locator, else a status (0 taken, 1 or 2)."""
    saturated = (0xFFFF in (out.disk_number, out.start_disk, out.disk_entries, out.total_entries)
                 or 0xFFFFFFFF in (out.central_size, out.central_offset))
    locator_at = position - 20
    if not saturated or locator_at < 0 or data[locator_at:locator_at + 4] != ZIP64_LOCATOR_SIGNATURE:
        return None
    pointed = min(struct.unpack("<Q", data[locator_at + 8:locator_at + 16])[0], FAR_POSITION)

    def status_at(at):
        record = data[at:at + 56]
        if len(record) < 56:
            return 2
        return 0 if record[:4] == ZIP64_END_SIGNATURE else 1

    status, at = status_at(pointed), pointed
    before = locator_at - 56
    if status != 0 and before >= 0 and before != pointed and status_at(before) == 0:
        status, at = 0, before
    if status != 0:
        return status
    total, central_size, central_offset = struct.unpack("<QQQ", data[at + 32:at + 56])
    out.zip64 = (at, total, central_size, central_offset)
    out.entry_count = total
    out.central_start = min(central_offset, FAR_POSITION)
    return 0


def find_archive_start(data, out):
    if out.entry_count == 0 or central_signature_at(data, out.central_start):
        return
    if out.zip64:
        directory_end, directory_size = out.zip64[0], out.zip64[2]
    else:
        directory_end, directory_size = out.end_position, out.central_size
    if directory_size > directory_end:
        return
    start = directory_end - directory_size
    if start <= out.central_start or not central_signature_at(data, start):
        return
    out.bytes_before = start - out.central_start
    out.central_start = start


def examine(data):
    """Runs the model on the bytes of one file."""
    out = Outcome()
    size = out.size = len(data)
    position = data.rfind(END_SIGNATURE)
    if position < 0:
        out.status = 1
        out.how = "no end signature in %d bytes" % size
        return out
    out.end_position = position
    if size - position < 22:
        out.status = 2
        out.how = "end signature at %d, only %d bytes to the end" % (position, size - position)
        return out
    (_, out.disk_number, out.start_disk, out.disk_entries, total, out.central_size, offset,
     comment_length) = struct.unpack("<4sHHHHIIH", data[position:position + 22])
    out.total_entries = total
    out.central_offset = offset
    out.comment_length = comment_length
    out.archive_comment = data[position + 22:position + 22 + min(comment_length, 15)]
    if len(out.archive_comment) < min(comment_length, 15):
        out.archive_comment = b""
    out.entry_count = total
    out.central_start = offset
    zip64 = read_zip64(data, out, position)
    if zip64:
        out.status = zip64
        out.total_entries = None  # no summary
        out.how = "end record at %d of %d; the Zip64 locator leads to %s" % (
            position, size, "fewer than 56 bytes" if zip64 == 2 else "no Zip64 end record")
        return out
    find_archive_start(data, out)
    where = "end record at %d of %d" % (position, size)
    if out.zip64:
        where += ", Zip64 end record at %d" % out.zip64[0]
    where += ", %d entries from %d" % (out.entry_count, out.central_start)
    if out.bytes_before:
        where += " (%d bytes before the archive)" % out.bytes_before
    cursor = out.central_start
    for number in range(1, out.entry_count + 1):
        if size - cursor < 46:
            out.status = 2
            left = max(size - cursor, 0)
            if cursor >= size:
                out.how = "%s; entry %d at %d lies past the end" % (where, number, cursor)
            else:
                out.how = "%s; entry %d at %d: %d bytes left" % (where, number, cursor, left)
            return out
        header = data[cursor:cursor + 46]
        if header[:4] != CENTRAL_SIGNATURE:
            out.status = 1
            out.how = "%s; entry %d at %d: %s, not a central signature" % (
                where, number, cursor, header[:4].hex(" "))
            return out
        name_length, extra_length, comment_length_entry = struct.unpack("<HHH", header[28:34])
        start = cursor + 46
        kept = min(name_length, 255)
        if start + kept > size:
            return _short_read(out, where, number, cursor, "name")
        stored_name = data[start:start + name_length]
        start += name_length
        if extra_length > 0 and start + 4 > size:
            return _short_read(out, where, number, cursor, "extra block header")
        extra = data[start:start + extra_length]
        start += extra_length
        if comment_length_entry > 0 and start + min(comment_length_entry, 255) > size:
            return _short_read(out, where, number, cursor, "comment")
        entry = Entry(cursor, header, stored_name, extra, data[start:start + comment_length_entry])
        out.entries.append(entry)
        cursor = start + comment_length_entry
    out.status = 0
    out.how = where
    return out


def _short_read(out, where, number, cursor, part):
    out.error = SHORT_READ
    out.how = "%s; entry %d at %d: its %s runs past the end" % (where, number, cursor, part)
    return out


def examine_file(path):
    with open(path, "rb") as file:
        return examine(file.read())


# ---------------------------------------------------------------------------
# The corpus and the peers' expectations (EXPECTED.md of each folder).

TEXT_FILES = ("README.md", "EXPECTED.md", "LICENSES.md")


def corpus_archives(corpus):
    """Every file of the corpus but its texts, as paths relative to it, sorted."""
    found = []
    for folder, _, files in os.walk(corpus):
        for name in files:
            if name in TEXT_FILES or name.startswith("LICENSE"):
                continue
            found.append(os.path.relpath(os.path.join(folder, name), corpus))
    return sorted(found)


def _cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def _clean(text):
    return " ".join(text.replace("**", "").replace("`", "").split())


def _expand(first_cell, folder_files):
    """The files one EXPECTED.md row stands for."""
    cell = _clean(first_cell)
    if cell.startswith("time-7zip/"):
        return [f for f in folder_files if os.path.basename(f).startswith("time-")]
    if cell == "zip64_magic_in_filename_1..5.zip":
        return ["zip64_magic_in_filename_%d.zip" % k for k in range(1, 6)]
    if cell.startswith("legacy/shrink.zip"):
        return ["legacy/shrink.zip", "legacy/reduce.zip", "legacy/implode.zip"]
    names = [part.strip() for part in cell.split(" / ")]
    result = []
    for name in names:
        if "…" in name:
            head, tail = name.split("…")
            head, tail = head.strip(), tail.strip()
            result += [f for f in folder_files
                       if f.startswith(head) and f.endswith(tail)]
        else:
            result.append(name)
    return result


def peer_expectations(corpus):
    """Maps each archive to (peer expectation, peer verdict, CD reader column).

    The verdict is "opens" or "fails" (or "any"): whether the peer's own tests
    expect the archive to open.
    """
    table = {}
    for project in sorted(os.listdir(corpus)):
        expected = os.path.join(corpus, project, "EXPECTED.md")
        if not os.path.exists(expected):
            continue
        files = [f[len(project) + 1:] for f in corpus_archives(corpus)
                 if f.startswith(project + "/")]
        section = ""
        header = None
        for line in open(expected, encoding="utf-8"):
            if line.startswith("## "):
                section = line[3:].strip()
                header = None
                continue
            if not line.startswith("|"):
                continue
            cells = _cells(line)
            if header is None:
                header = [c.lower() for c in cells]
                continue
            if set(cells[0]) <= set("-: "):
                continue
            folder = _section_folder(project, section)
            in_folder = [f[len(folder):] for f in files if f.startswith(folder)]
            for name in _expand(cells[0], in_folder):
                path = os.path.normpath(os.path.join(project, folder, name))
                if path in table:
                    continue
                table[path] = _peer_row(project, section, header, cells, name)
    return table


def _section_folder(project, section):
    if project == "go-archive-zip":
        return "inline/" if section.startswith("inline") else "testdata/"
    if project == "yauzl":
        for folder in ("success/", "failure/", "zip64/"):
            if section.startswith(folder):
                return folder
    if project == "libzip":
        return "" if section.startswith("derived") else "data/"
    if project == "zip-rs":
        return "data/"
    return ""


def _column(header, cells, *names):
    for name in names:
        for index, title in enumerate(header):
            if title.startswith(name) and index < len(cells):
                return _clean(cells[index])
    return ""


# Rows whose expectation cell says nothing about opening the file.
PEER_TEXT = {
    "libzip/data/short": ("a 5-byte text file, input data of the add tests; not an archive", "fails"),
    "go-archive-zip/testdata/FuzzReader-enc.zip": ("FuzzReader seed corpus of 267 members in go-fuzz encoding: the container opens; no member may crash NewReader", "opens"),
    "libzip/data/junk-at-start.zip": ("junk_at_start: opens with -o 4 (a start offset), 3 entries", "opens"),
    "libzip/data/junk-at-end.zip": ("junk_at_end: opens with -l 412 (a length limit), 3 entries", "opens"),
    "libzip/data/zip-in-archive-comment.zip": ("zip-in-archive-comment: opens, 1 entry test of 5 bytes", "opens"),
    "libzip/data/zip64-in-archive-comment.zip": ("zip64-in-archive-comment: opens, 1 entry testfile.txt of 0 bytes", "opens"),
}


def _peer_row(project, section, header, cells, name):
    cd_reader = _column(header, cells, "cd reader")
    if project == "yauzl":
        if section.startswith("failure"):
            text = "fails with the message of the file name"
            return text, "fails", cd_reader
        if section.startswith("zip64"):
            return "used only through test/zip64.js, which rebuilds an 8 GB file", "fails", cd_reader
        return "opens; entries as in success/" + os.path.splitext(os.path.basename(name))[0], "opens", cd_reader
    if project == "go-archive-zip":
        text = _column(header, cells, "go expectation")
        if "must not panic" in text:
            verdict = "any"
        elif "ErrFormat" in text or "must fail" in text:
            verdict = "fails"
        else:
            verdict = "opens"
        return text, verdict, cd_reader
    if project == "zip-rs":
        text = _column(header, cells, "zip-rs expectation")
        if "OR 0 entries" in text:
            verdict = "fails or 0 entries"
        elif "is_err" in text:
            verdict = "fails"
        else:
            verdict = "opens"
        return text, verdict, cd_reader
    text = _column(header, cells, "libzip expectation", "expectation")
    if "tryopen: succeeded" in text:
        verdict = "opens"
    elif "tryopen: returned error" in text:
        verdict = "fails"
    elif "tryopen -c: succeeded" in text:
        verdict = "opens"
    elif "tryopen -c: returned error" in text:
        verdict = "fails"
    else:
        verdict = "opens" if cd_reader.startswith("OK") else "fails"
    return text, verdict, cd_reader


# ---------------------------------------------------------------------------
# Where our outcome and the peer's expectation differ, and why.

NOT_SATURATED = ("the plain end record holds no saturated field, so no Zip64 end record "
                 "is looked for")
SHORT_ZIP64_EXTRA = ("the Zip64 extra block is a byte short of a saturated field: that field "
                     "and those after it show as stored (4294967295); nothing else is checked")
LOCAL_ONLY = ("the defect lies outside the central directory (local header or "
              "file data), which the viewers never read")
NAME_POLICY = "a name policy; the viewers show names as stored and check none"

REMARKS = {
    # A second end record hidden inside the archive.
    "go-archive-zip/testdata/comment-truncated.zip":
        "the highest end signature (at 194) wins: its 22 bytes are all there and the comment length (1, with no byte left) is not checked, so the walk lists FILE",
    "libzip/data/zip64-in-archive-comment.zip":
        "the highest end signature wins: the one of the zip inside the comment, whose offset 53 points into the first archive's data, and no central header stands where its size puts the directory; there is no other candidate check",
    # Consistency checks the viewers do not make.
    "libzip/data/incons-cdsize-large.zip":
        "CentralSize is not used: the walk goes by TotalEntries from CentralOffset",
    "libzip/data/incons-cdsize-small.zip":
        "CentralSize is not used: the walk goes by TotalEntries from CentralOffset",
    "libzip/data/incons-central-compsize-larger-toolarge.zip":
        "sizes are shown as stored; nothing checks them against the file",
    "libzip/data/incons-central-file-comment-longer.zip":
        "the entry comment's 22 bytes are the end record's own: they are readable, and nothing checks where the directory ends",
    "libzip/data/incons-central-file-comment-shorter.zip":
        "the walk goes by TotalEntries (1), so the comment bytes left inside CentralSize are never read as a header",
    "libzip/data/incons-ef-central-size-wrong.zip":
        "the extra field is searched only for its Zip64 and Unicode blocks; its inner lengths are not checked",
    "libzip/data/incons-eocd64.zip":
        NOT_SATURATED + "; the plain end record says 0 entries, so the table is empty",
    "libzip/data/incons-eocd64-gap.zip":
        NOT_SATURATED + ": the Zip64 record and its gap are not read; the plain end record is sound",
    "libzip/data/incons-file-count-high.zip":
        "TotalEntries says 32: after the one real entry the cursor stands on the end record with 22 bytes left, fewer than a header",
    "libzip/data/incons-file-count-low.zip":
        "the walk goes by TotalEntries (2), so it lists 2 rows and never sees the third entry; CentralSize is not checked",
    "libzip/data/incons-file-count-overflow.zip":
        NOT_SATURATED + ": the plain end record's count (1) is used, not the Zip64 record's",
    "libzip/data/incons-zip64-checkcons-overflow.zip":
        "the Zip64 extra's sizes are shown as read; nothing checks them against each other or the file",
    "libzip/data/incons-stored-size.zip":
        "sizes are shown as stored; nothing compares them",
    "libzip/data/incons-filename-nul-byte.zip": NAME_POLICY + " (a NUL shows as a blank)",
    "libzip/data/multidisk.zip":
        "the disk numbers are shown on the summary screen and not checked",
    "libzip/data/incons-archive-comment-longer.zip":
        "the comment length is not checked against the bytes after the end record",
    "libzip/data/incons-archive-comment-shorter.zip":
        "the comment length is not checked against the bytes after the end record",
    "libzip/data/testextrabytes.zip":
        "the comment length is not checked against the bytes after the end record",
    "libzip/data/extra_field_align_1-ef_ff.zip":
        "only the first extra block is named; padding after it is not checked",
    "libzip/data/extra_field_align_1-ff.zip":
        "the first extra block's header is read (here it runs 3 bytes past the 1-byte field into the end record); the field's contents are not checked",
    "libzip/data/extra_field_align_2-ef_ff.zip":
        "only the first extra block is named; padding after it is not checked",
    "libzip/data/extra_field_align_2-ff.zip":
        "the first extra block's header is read (here it runs 2 bytes past the 2-byte field into the end record); the field's contents are not checked",
    "libzip/data/extra_field_align_3-ef_ff.zip":
        "only the first extra block is named; padding after it is not checked",
    "libzip/data/extra_field_align_3-ff.zip":
        "the first extra block's header is read (here it runs 1 byte past the 3-byte field into the end record); the field's contents are not checked",
    "libzip/data/filename_duplicate.zip":
        "duplicate names are listed as they stand",
    "libzip/data/filename_duplicate_empty.zip":
        "duplicate names are listed as they stand",
    # yauzl failures that lie outside the directory or in its policies.
    "yauzl/failure/Invalid comment length Expected 1 Found 0 Are there extra bytes at the end of the file Or is the end of central dir signature PK in the com.zip":
        "the comment length is not checked against the bytes after the end record",
    "yauzl/failure/absolute path C xt.zip": NAME_POLICY,
    "yauzl/failure/absolute path atxt.zip": NAME_POLICY,
    "yauzl/failure/invalid relative path xt.zip": NAME_POLICY,
    "yauzl/failure/invalid characters in fileName a txt.zip": NAME_POLICY,
    "yauzl/failure/compressed uncompressed size mismatch for stored file 2147483647 5.zip":
        "sizes are shown as stored; nothing compares them",
    "yauzl/failure/extra field length exceeds extra field buffer size.zip":
        "the extra field's block lengths are not checked: a block that runs past the field is cut at its end",
    "yauzl/failure/file data overflows file bounds 63 2147483647 308.zip":
        "sizes are shown as stored; nothing checks them against the file",
    "yauzl/failure/multi-disk zip files are not supported found disk number 1.zip":
        "the disk numbers are shown on the summary screen and not checked",
    "yauzl/failure/strong encryption is not supported.zip":
        "flags are shown, not acted on: nothing is decrypted",
    "yauzl/failure/unsupported compression method 1.zip":
        "methods are shown by name; nothing is decompressed",
    "yauzl/failure/unexpected EOF.zip":
        "the entry's extra block is 0x0011, not Zip64, so its saturated sizes and offset show as stored (4294967295); the local header is never read",
    "yauzl/failure/zip64 extended information extra field does not include uncompressed size.zip":
        SHORT_ZIP64_EXTRA,
    "yauzl/failure/zip64 extended information extra field does not include compressed size.zip":
        SHORT_ZIP64_EXTRA,
    "yauzl/failure/zip64 extended information extra field does not include relative header offset.zip":
        SHORT_ZIP64_EXTRA,
    "zip-rs/data/extended_timestamp_bad.zip":
        "the extended timestamp block is named, not parsed",
}

# The archives where the peer fails only on reading the file data or the local
# headers; the viewers read neither.
LOCAL_ONLY_FAILURES = (
    "yauzl/failure/invalid code lengths set.zip",
    "yauzl/failure/invalid local file header signature 0x3034b50.zip",
    "yauzl/failure/not enough bytes in the stream expected 2048576 got only 1000000.zip",
    "yauzl/failure/too many bytes in the stream expected 82496 got at least 98304.zip",
    "yauzl/failure/too many length or distance symbols.zip",
)


def remark(path, outcome, verdict, text):
    ours = "opens" if outcome.status == 0 else "fails"
    if verdict in ("any",) or verdict == ours:
        return ""
    if verdict == "fails or 0 entries" and (ours == "fails" or not outcome.entries):
        return ""
    if path in REMARKS:
        return REMARKS[path]
    if path in LOCAL_ONLY_FAILURES:
        return LOCAL_ONLY
    if path.startswith("libzip/") and "tryopen -c: returned error" in text and ours == "opens":
        if "local and central headers do not match" in text or "Premature end of file" in text \
                or "Not a zip archive" in text or "extra field length is invalid" in text \
                or "UTF-8 filename" in text or "data descriptor" in text:
            return ("libzip fails only with its consistency checks (-c), which read the local "
                    "headers and data descriptors; the viewers never read them")
    return "?"


# ---------------------------------------------------------------------------
# The table.

COLUMNS = ("archive", "velnor", "velnor_exit", "rows", "marlune", "marlune_exit",
           "reader", "peer_expectation", "peer_verdict", "cd_reader", "remark", "findings")

# The findings column is velnor --check's (record_findings.py fills it), not
# the model's: a table written anew keeps the one checked in.
CHECKED_IN_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "outcomes.tsv")


def table_rows(corpus):
    peers = peer_expectations(corpus)
    findings = {}
    if os.path.exists(CHECKED_IN_TABLE):
        findings = {row["archive"]: row.get("findings", "") for row in read_table(CHECKED_IN_TABLE)}
    rows = []
    for path in corpus_archives(corpus):
        outcome = examine_file(os.path.join(corpus, path))
        text, verdict, cd_reader = peers.get(path, ("(not in EXPECTED.md)", "?", ""))
        if path in PEER_TEXT:
            text, verdict = PEER_TEXT[path]
        rows.append({
            "archive": path,
            "velnor": outcome.velnor,
            "velnor_exit": str(outcome.velnor_exit),
            "rows": str(len(outcome.entries)),
            "marlune": outcome.marlune,
            "marlune_exit": str(outcome.marlune_exit),
            "reader": outcome.how,
            "peer_expectation": text,
            "peer_verdict": verdict,
            "cd_reader": cd_reader,
            "remark": remark(path, outcome, verdict, text),
            "findings": findings.get(path, ""),
        })
    return rows


def write_table(corpus, out):
    out.write("# What marlune and velnor do with each archive of ../shared/corpus, worked\n")
    out.write("# out from its bytes by corpus_model.py. rows: the table rows velnor lists\n")
    out.write("# (the entry screens marlune shows) before the outcome. peer_*: what the\n")
    out.write("# archive's own project expects (its EXPECTED.md); remark: why ours differs;\n")
    out.write("# findings: what velnor --check lists (record_findings.py), check:entries.\n")
    out.write("\t".join(COLUMNS) + "\n")
    for row in table_rows(corpus):
        out.write("\t".join(row[c].replace("\t", " ") for c in COLUMNS) + "\n")


def read_table(path):
    rows = []
    columns = None
    for line in open(path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        cells = line.rstrip("\n").split("\t")
        if columns is None:
            columns = cells
            continue
        rows.append(dict(zip(columns, cells)))
    return rows


def main(argv):
    if len(argv) == 3 and argv[1] == "--write-table":
        write_table(argv[2], sys.stdout)
        return 0
    if len(argv) >= 2:
        for path in argv[1:]:
            outcome = examine_file(path)
            print("%s: %s (exit %s), %d rows; %s" % (
                path, outcome.velnor, outcome.velnor_exit, len(outcome.entries), outcome.how))
        return 0
    print("usage: corpus_model.py --write-table CORPUS | corpus_model.py ARCHIVE...",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
