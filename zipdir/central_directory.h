// The central directory walk: one entry per call, from NextEntryPos.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// The stored bytes of the entry that ReadNextEntry read last with status 0:
// the whole name, extra field and comment, each up to the 65,535 bytes its
// length can declare, as far as the file holds them (the name and the comment
// hold at least the 255 bytes the entry keeps). The walk reads them here
// because the Unicode blocks carry the CRC-32 of the whole stored text and the
// Zip64 block may stand anywhere in the extra field; whatever shows every
// extra block or the whole comment reads them here too.
struct EntryBytes {
  std::array<char, 65535> NameBytes;
  std::array<char, 65535> ExtraBytes;
  std::array<char, 65535> CommentBytes;
  uint16_t NameHeld = 0;     // how many bytes of each the file held
  uint16_t ExtraHeld = 0;
  uint16_t CommentHeld = 0;
  // The whole UTF-8 texts of the Unicode Path and Unicode Comment blocks that
  // stand for the stored name and comment, when there are such blocks.
  std::optional<std::string_view> UnicodeName;
  std::optional<std::string_view> UnicodeComment;

  std::string_view Name() const;
  std::string_view ExtraField() const;
  std::string_view Comment() const;
};
extern EntryBytes LastEntryBytes;

// One block of an extra field: its header id, the data size it declares, and
// its data, as far as the field holds it (a block may declare more than is
// left).
struct ExtraBlockView {
  uint16_t HeaderId;
  std::string_view Data;
  uint16_t DeclaredSize;
};

// Calls visit with each block of field in order, LastEntryBytes.ExtraField()
// for one; fewer than 4 bytes left, too few for a block header, end it.
template <typename Visit>
void ForEachExtraBlock(std::string_view field, Visit visit) {
  while (field.size() >= 4) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(field.data());
    const uint16_t id = Le16At(bytes, 0);
    const std::size_t size = Le16At(bytes, 2);
    field.remove_prefix(4);
    const std::size_t held = size < field.size() ? size : field.size();
    visit(ExtraBlockView{id, field.substr(0, held), static_cast<uint16_t>(size)});
    field.remove_prefix(held);
  }
}

// The values of a central header's fields that its Zip64 extra block's data
// gives: for the fields that are saturated, in this order, the uncompressed
// size, the compressed size, the local header offset (8 bytes each) and the
// start disk (4 bytes). A field the block is too short for keeps the header's
// value, and so do the fields after it; empty data keeps them all.
struct Zip64Values {
  uint64_t UncompressedSize;
  uint64_t CompressedSize;
  uint64_t LocalHeaderOffset;
  uint32_t DiskStart;
};
Zip64Values TakeZip64Values(std::string_view data, const CentralHeader& header);

// An Info-ZIP Unicode Path or Comment block: version 1, the CRC-32 of the
// stored text, then the text in UTF-8. Its UTF-8 text when the block stands
// for the whole stored text, stored being all storedLength bytes of it.
std::optional<std::string_view> UnicodeText(std::string_view data, std::string_view stored,
                                            uint16_t storedLength);

// Reads the central header at NextEntryPos, its name, the summary of its first
// extra block and its comment into entry (their whole bytes into
// LastEntryBytes), takes the 64-bit values of a Zip64 extra block and the
// UTF-8 texts of Info-ZIP Unicode blocks, marks the name and the comment UTF-8
// or code page 437 by one rule, and advances NextEntryPos past the whole
// entry. 0 read, 1 wrong signature, 2 fewer than 46 bytes at the cursor;
// every other failure is the I/O stop.
ZipStatus ReadNextEntry(EntryRecord& entry);

// Reads the first extra block's header at the current position of ArchiveFile.
void ReadExtraSummary(ExtraSummary& summary);

// The block's name ("Zip64", "AV info", "OS/2", "NTFS", ...), or "Proprietary".
std::string_view ExtraIdName(uint16_t headerId);

}  // namespace zipdir
