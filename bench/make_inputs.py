#!/usr/bin/env python3
"""Makes the inputs of the whole-process comparison in one directory.

  many.zip      65,535 one-byte stored entries with short names, by zipfile:
                a third ASCII, a third with Latin letters, a third with CJK
                characters (UTF-8, bit 11 set by zipfile)
  ascii.zip     65,535 entries made the same way, every name ASCII
  hundredk.zip  100,000 entries with names of 40 bytes, for --check=pypi
  million.zip   1,000,000 entries made the same way: zipfile adds a Zip64 end
                record, since the classic count stops at 65,535
  hundred.zip   100 entries made as many.zip, names alike (memory must not grow
                with the count; UTF-8 names touch utf8proc's tables, a fixed
                few hundred KiB of the library's pages, whatever the count)
  million17.zip 1,000,000 entries made the same way with names of 17 bytes
                ("data/f0000000.txt"), and million40.zip with names of 40
                ("lib/python3/site-packages/pk/f0000000.py"), as archives
                of source trees and wheels have them
  twenty.zip    20 entries with names of 17 bytes: a run that is nearly all
                start-up
  random.bin    1 GiB of random bytes holding no end record signature
  comment.zip   a few entries and an archive comment of 65,535 bytes
  sparse.zip    a Zip64 archive of 4.25 GiB, sparse, with its directory at the end
  archives/     10,000 archives of 20 stored entries each, by zipfile, and
  archives.list their names, one a line (relative to archives/)
  *.keys        the keys velnor reads on standard input in a piped run, and
  *.marlune.keys  those of marlune, through every entry

usage: make_inputs.py DIRECTORY [--skip-random]
"""
import mmap
import os
import struct
import sys
import zipfile
import zlib

END_SIGNATURE = b"PK\x05\x06"
STAMP = (2024, 5, 17, 12, 30, 0)


# Name patterns: ASCII only, or ASCII and UTF-8 names of Latin and CJK letters
# by turns, which zipfile marks with general-purpose bit 11.
ASCII_NAMES = ("f%0*d",)
MIXED_NAMES = ("f%0*d", "caf\u00e9-%0*d", "\u65e5\u672c-%0*d")
NAMES_17 = ("data/f%0*d.txt",)
NAMES_40 = ("lib/python3/site-packages/pk/f%0*d.py",)


def stored_entries_zip(path, count, digits=5, patterns=ASCII_NAMES):
    # Stored one-byte files: the directory walk sees real entries, and the
    # detail viewer's percentage has a non-zero uncompressed size.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for number in range(count):
            pattern = patterns[number % len(patterns)]
            info = zipfile.ZipInfo(pattern % (digits, number), STAMP)
            info.external_attr = 0o100644 << 16 | 0x20
            archive.writestr(info, b"x")


def archives_folder(folder, list_path, count=10000, entries=20):
    """count small archives of entries each, as a folder of downloads, JARs or
    wheels holds them; names of ASCII and of Latin and CJK letters by turns."""
    os.makedirs(folder, exist_ok=True)
    names = []
    for number in range(count):
        name = "a%05d.zip" % number
        with zipfile.ZipFile(os.path.join(folder, name), "w", zipfile.ZIP_STORED) as archive:
            for entry in range(entries):
                pattern = MIXED_NAMES[entry % len(MIXED_NAMES)]
                info = zipfile.ZipInfo("dir%d/" % (entry % 3) + pattern % (2, entry), STAMP)
                info.external_attr = 0o100644 << 16 | 0x20
                archive.writestr(info, b"entry %d of archive %d\n" % (entry, number))
        names.append(name)
    with open(list_path, "w") as listing:
        listing.write("".join(name + "\n" for name in names))


def random_file(path, size):
    # Random bytes from the kernel; every "PK\5\6" they happen to hold (about one
    # in four files of 1 GiB has one) loses its first byte, so the backward scan
    # has to examine the whole file. 0x51 is not a signature byte, so patching
    # creates no new occurrence.
    with open("/dev/urandom", "rb") as source, open(path, "wb") as target:
        block = 16 << 20
        left = size
        while left:
            piece = source.read(min(block, left))
            target.write(piece)
            left -= len(piece)
    patched = 0
    with open(path, "r+b") as target, mmap.mmap(target.fileno(), 0) as view:
        at = view.find(END_SIGNATURE)
        while at >= 0:
            view[at] = 0x51
            patched += 1
            at = view.find(END_SIGNATURE, at + 1)
    return patched


def comment_zip(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for number in range(10):
            archive.writestr(zipfile.ZipInfo("c%02d.txt" % number, STAMP), b"comment test\n")
        letters = b"The archive comment fills the whole 16-bit length. "
        archive.comment = (letters * (65535 // len(letters) + 1))[:65535]


def dos_stamp(stamp):
    year, month, day, hour, minute, second = stamp
    return ((hour << 11) | (minute << 5) | (second // 2),
            ((year - 1980) << 9) | (month << 5) | day)


def crc_of_zeros(count):
    block = bytes(64 << 20)
    crc = 0
    while count:
        piece = min(count, len(block))
        crc = zlib.crc32(block[:piece] if piece < len(block) else block, crc)
        count -= piece
    return crc


def sparse_zip(path, big_size):
    """A Zip64 archive the way a writer makes one past 4 GiB: a stored file of
    big_size zero bytes (a hole in the file), a small file whose local header
    lies past 4 GiB, then the central directory, the Zip64 end record and its
    locator, and the classic end record, whose 32-bit fields hold 0xFFFFFFFF
    where the real values do not fit."""
    time_word, date_word = dos_stamp(STAMP)
    big_name, small_name = b"big.bin", b"small.txt"
    small_data = b"after the hole\n"
    big_crc = crc_of_zeros(big_size)
    small_crc = zlib.crc32(small_data)
    with open(path, "wb") as out:
        big_extra = struct.pack("<HHQQ", 1, 16, big_size, big_size)
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, time_word, date_word,
                              big_crc, 0xFFFFFFFF, 0xFFFFFFFF, len(big_name), len(big_extra)))
        out.write(big_name + big_extra)
        out.seek(big_size, os.SEEK_CUR)
        small_offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, time_word, date_word,
                              small_crc, len(small_data), len(small_data), len(small_name), 0))
        out.write(small_name + small_data)
        central_offset = out.tell()
        central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0300 | 45, 45, 0, 0,
                              time_word, date_word, big_crc, 0xFFFFFFFF, 0xFFFFFFFF,
                              len(big_name), len(big_extra), 0, 0, 0, 0o100644 << 16, 0)
        central += big_name + big_extra
        small_extra = struct.pack("<HHQ", 1, 8, small_offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0300 | 45, 45, 0, 0,
                               time_word, date_word, small_crc, len(small_data), len(small_data),
                               len(small_name), len(small_extra), 0, 0, 0, 0o100644 << 16,
                               0xFFFFFFFF)
        central += small_name + small_extra
        out.write(central)
        zip64_end_offset = out.tell()
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 2, 2,
                              len(central), central_offset))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end_offset, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(central),
                              0xFFFFFFFF, 0))
    return central_offset


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    skip_random = "--skip-random" in sys.argv[2:]
    os.makedirs(directory, exist_ok=True)
    at = lambda name: os.path.join(directory, name)

    stored_entries_zip(at("many.zip"), 65535, patterns=MIXED_NAMES)
    stored_entries_zip(at("ascii.zip"), 65535)
    stored_entries_zip(at("hundred.zip"), 100, patterns=MIXED_NAMES)
    stored_entries_zip(at("million.zip"), 1000000, digits=7)
    stored_entries_zip(at("million17.zip"), 1000000, digits=7, patterns=NAMES_17)
    stored_entries_zip(at("million40.zip"), 1000000, digits=7, patterns=NAMES_40)
    stored_entries_zip(at("twenty.zip"), 20, digits=7, patterns=NAMES_17)
    stored_entries_zip(at("hundredk.zip"), 100000, digits=6, patterns=NAMES_40)
    comment_zip(at("comment.zip"))
    archives_folder(at("archives"), at("archives.list"))
    central_offset = sparse_zip(at("sparse.zip"), (4 << 30) + (256 << 20))
    print("sparse.zip: directory at %d (0x%X), classic end record says 0xFFFFFFFF"
          % (central_offset, central_offset))
    if not skip_random:
        patched = random_file(at("random.bin"), 1 << 30)
        print("random.bin: %d end signature(s) broken up" % patched)

    # Keys of a piped run: one for the banner's pause, the name and Enter, one for
    # the summary's pause. The detail viewer also answers the comment offer with
    # "y" where there is a comment and takes one key for the pause after each
    # entry's screen.
    entries = {"many.zip": 65535, "ascii.zip": 65535, "hundred.zip": 100, "random.bin": 0, "comment.zip": 10,
               "sparse.zip": 2, "million.zip": 1000000, "million17.zip": 1000000, "million40.zip": 1000000,
               "twenty.zip": 20}
    for name, count in entries.items():
        typed = b" " + at(name).encode() + b"\n"
        with open(at(name + ".keys"), "wb") as keys:
            keys.write(typed + b" ")
        with open(at(name + ".marlune.keys"), "wb") as keys:
            offer = b"y" if name == "comment.zip" else b""
            keys.write(typed + offer + b" " * (count + 1))


if __name__ == "__main__":
    main()
