// The central directory walk: one central header with its name, the summary of
// its first extra block and its comment per call; the extra field's Zip64
// values and Info-ZIP Unicode blocks; the marks of UTF-8 names and comments.
#include "zipdir/central_directory.h"

#include <array>
#include <type_traits>

#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

constexpr const char* Operation = "ReadNextEntry";

// The whole of an entry's name, extra field and comment, each up to the 65,535
// bytes its length can declare: the Unicode blocks carry the CRC-32 of the
// whole stored text, and the Zip64 block may stand anywhere in the extra field.
std::array<char, 65535> NameBytes;
std::array<char, 65535> ExtraBytes;
std::array<char, 65535> CommentBytes;
EntryBytes LastEntryBytes;

// Host systems of VersionMadeBy whose writers store names in UTF-8 without a
// mark: Unix and macOS.
constexpr uint8_t UnixHost = 3;
constexpr uint8_t MacOsHost = 19;

uint16_t ReadWord() {
  uint8_t bytes[2];
  ReadComplete(ArchiveFile, bytes, sizeof bytes, Operation);
  return Le16At(bytes, 0);
}

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Reads a text of length bytes at the current position into storage: the
// first kept bytes must all arrive (fewer is the I/O stop with error 100), the
// rest as far as the file holds it. Returns the whole text when all of it
// arrived, else its first kept bytes; the file position ends past the text.
std::string_view ReadText(std::array<char, 65535>& storage, uint16_t length, uint16_t kept,
                          bool& whole) {
  const int64_t start = FilePosition(ArchiveFile);
  const CountedRead result = ReadCounted(ArchiveFile, storage.data(), length);
  if (result.Count < kept) RaiseIoStop(result.Error != 0 ? result.Error : ShortReadError, Operation);
  whole = result.Count == length;
  SeekFile(ArchiveFile, start + length, Operation);
  return std::string_view(storage.data(), whole ? length : kept);
}

// The blocks of an extra field, each with its data as far as the field holds it.
struct ExtraBlockView {
  uint16_t HeaderId;
  std::string_view Data;
};

template <typename Visit>
void ForEachExtraBlock(std::string_view field, Visit visit) {
  while (field.size() >= 4) {
    const uint16_t id = Le16At(BytesOf(field), 0);
    const std::size_t size = Le16At(BytesOf(field), 2);
    field.remove_prefix(4);
    const std::size_t held = size < field.size() ? size : field.size();
    if (!visit(ExtraBlockView{id, field.substr(0, held)})) return;
    field.remove_prefix(held);
  }
}

// The Zip64 block holds, in this order and only for the header fields that are
// saturated, the uncompressed size, the compressed size, the local header
// offset (8 bytes each) and the start disk (4 bytes). A field the block is too
// short for keeps the header's value, and so do the fields after it.
void TakeZip64Values(std::string_view data, EntryRecord& entry) {
  const CentralHeader& header = entry.Header;
  std::size_t at = 0;
  auto take = [&](bool saturated, std::size_t width, auto& value) {
    if (!saturated) return;
    if (at + width > data.size()) {
      at = data.size() + 1;  // nothing after a missing field is taken
      return;
    }
    const uint64_t read = width == 8 ? Le64At(BytesOf(data), at) : Le32At(BytesOf(data), at);
    value = static_cast<std::remove_reference_t<decltype(value)>>(read);
    at += width;
  };
  take(header.UncompressedSize == Saturated32, 8, entry.UncompressedSize);
  take(header.CompressedSize == Saturated32, 8, entry.CompressedSize);
  take(header.LocalHeaderOffset == Saturated32, 8, entry.LocalHeaderOffset);
  take(header.DiskStart == Saturated16, 4, entry.DiskStart);
}

// An Info-ZIP Unicode Path or Comment block: version 1, the CRC-32 of the
// stored text, then the text in UTF-8. Returns the UTF-8 text when the block
// stands for the stored text as it is.
bool UnicodeText(std::string_view data, std::string_view stored, bool storedWhole, std::string_view& text) {
  if (data.size() < 5 || static_cast<uint8_t>(data[0]) != 1 || !storedWhole) return false;
  if (Le32At(BytesOf(data), 1) != Crc32(stored)) return false;
  text = data.substr(5);
  return true;
}

}  // namespace

ZipStatus ReadNextEntry(EntryRecord& entry) {
  SeekFile(ArchiveFile, NextEntryPos, Operation);
  uint8_t bytes[CentralHeaderSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, CentralHeaderSize);
  if (result.Error != 0) RaiseIoStop(result.Error, Operation);
  // Near or past the end of the file: the record and the cursor stay as they were.
  if (result.Count < CentralHeaderSize) return StatusShortRecord;
  entry.Header = DecodeCentralHeader(bytes);
  if (entry.Header.Signature != CentralSignature) return StatusBadSignature;
  const CentralHeader& header = entry.Header;
  LastEntryBytes = EntryBytes{};

  const uint16_t nameLength = header.NameLength;
  bool nameWhole = true;
  std::string_view storedName;
  if (nameLength > 0) {
    storedName = ReadText(NameBytes, nameLength, MinWord(nameLength, EntryTextLimit), nameWhole);
  }
  entry.Name.Assign(storedName);
  LastEntryBytes.StoredName = LastEntryBytes.Name = storedName;

  entry.UncompressedSize = header.UncompressedSize;
  entry.CompressedSize = header.CompressedSize;
  entry.LocalHeaderOffset = header.LocalHeaderOffset;
  entry.DiskStart = header.DiskStart;
  std::string_view unicodeName;
  bool hasUnicodeName = false;
  std::string_view commentBlock;
  bool hasCommentBlock = false;

  // The comment follows the whole extra field, whatever its first block
  // declares and however many blocks follow it.
  const uint16_t extraLength = header.ExtraLength;
  if (extraLength > 0) {
    const int64_t extraStart = FilePosition(ArchiveFile);
    ReadExtraSummary(entry.Extra);
    SeekFile(ArchiveFile, extraStart, Operation);
    const CountedRead extra = ReadCounted(ArchiveFile, ExtraBytes.data(), extraLength);
    if (extra.Error != 0) RaiseIoStop(extra.Error, Operation);
    LastEntryBytes.Extra = std::string_view(ExtraBytes.data(), extra.Count);
    bool zip64Seen = false;
    ForEachExtraBlock(std::string_view(ExtraBytes.data(), extra.Count), [&](ExtraBlockView block) {
      if (block.HeaderId == Zip64ExtraId && !zip64Seen) {
        zip64Seen = true;
        TakeZip64Values(block.Data, entry);
      } else if (block.HeaderId == UnicodePathExtraId && !hasUnicodeName) {
        hasUnicodeName = UnicodeText(block.Data, storedName, nameWhole, unicodeName);
      } else if (block.HeaderId == UnicodeCommentExtraId && !hasCommentBlock) {
        hasCommentBlock = true;
        commentBlock = block.Data;
      }
      return true;
    });
    SeekFile(ArchiveFile, extraStart + extraLength, Operation);
  }
  entry.LocalHeaderOffset += static_cast<uint64_t>(BytesBeforeArchive);

  // The name shown: the Unicode Path block's, else the stored one, marked
  // UTF-8 by bit 11 or, from Unix and macOS writers, by being valid UTF-8 with
  // a byte above 127. A name cut at 255 bytes loses a character cut with it.
  const uint8_t host = static_cast<uint8_t>(header.VersionMadeBy >> 8);
  const std::string_view keptName = entry.Name.View();
  const bool nameCut = nameLength > keptName.size();
  if (hasUnicodeName) {
    entry.Name.Assign(unicodeName.substr(0, Utf8PrefixLength(unicodeName, EntryTextLimit)));
    entry.NameIsUtf8 = true;
    LastEntryBytes.Name = unicodeName;
    LastEntryBytes.NameFromUnicodePath = true;
  } else if ((header.Flags & Utf8Flag) != 0) {
    entry.NameIsUtf8 = true;
  } else {
    entry.NameIsUtf8 = (host == UnixHost || host == MacOsHost) && IsUnmarkedUtf8(keptName, nameCut);
  }
  if (entry.NameIsUtf8 && !hasUnicodeName && nameCut) {
    entry.Name.Assign(keptName.substr(0, ShownUtf8Length(keptName, nameCut)));
  }

  const uint16_t commentLength = header.CommentLength;
  entry.CommentKept = 0;
  entry.CommentIsUtf8 = false;
  if (commentLength > 0) {
    const uint16_t kept = MinWord(commentLength, EntryTextLimit);
    bool commentWhole = true;
    const std::string_view stored = ReadText(CommentBytes, commentLength, kept, commentWhole);
    std::string_view shown = stored.substr(0, kept);
    LastEntryBytes.StoredComment = LastEntryBytes.Comment = stored;
    std::string_view unicodeComment;
    if (hasCommentBlock && UnicodeText(commentBlock, stored, commentWhole, unicodeComment)) {
      shown = unicodeComment.substr(0, Utf8PrefixLength(unicodeComment, EntryTextLimit));
      entry.CommentIsUtf8 = true;
      LastEntryBytes.Comment = unicodeComment;
    } else {
      entry.CommentIsUtf8 = (header.Flags & Utf8Flag) != 0;
    }
    for (std::size_t k = 0; k < shown.size(); ++k) entry.Comment[k] = static_cast<uint8_t>(shown[k]);
    entry.CommentKept = static_cast<uint8_t>(shown.size());
  }

  NextEntryPos = FilePosition(ArchiveFile);
  return StatusOk;
}

const EntryBytes& CurrentEntryBytes() { return LastEntryBytes; }

// The 4 block header bytes are read even when the extra field is shorter; the
// caller then seeks back to the field's end.
void ReadExtraSummary(ExtraSummary& summary) {
  summary.HeaderId = ReadWord();
  summary.IdName.Assign(ExtraIdName(summary.HeaderId));
  summary.DataSize = ReadWord();
  if (summary.DataSize > 0) {
    summary.DataPos = FilePosition(ArchiveFile);
    SeekFile(ArchiveFile, summary.DataPos + summary.DataSize, Operation);
  }
}

// The names of the header ids of the ZIP application note and of the common
// third-party blocks, at most 11 characters each.
std::string_view ExtraIdName(uint16_t headerId) {
  switch (headerId) {
    case 0x0001: return "Zip64";
    case 0x0007: return "AV info";
    case 0x0009: return "OS/2";
    case 0x000A: return "NTFS";
    case 0x000C: return "VAX/VMS";
    case 0x000D: return "Unix";
    case 0x000E: return "Stream";
    case 0x000F: return "Patch";
    case 0x0014: return "PKCS#7";
    case 0x0015: return "X.509 file";
    case 0x0016: return "X.509 dir";
    case 0x0017: return "Encryption";
    case 0x0018: return "Record mgmt";
    case 0x0019: return "PKCS#7 list";
    case 0x0065: return "IBM attr";
    case 0x0066: return "IBM attr 2";
    case 0x4690: return "POSZIP";
    case 0x5455: return "Ext. time";
    case 0x5855: return "Unix old";
    case 0x6375: return "UTF-8 note";
    case 0x7075: return "UTF-8 path";
    case 0x7855: return "Unix UID";
    case 0x7875: return "Unix IDs";
    case 0x9901: return "AES";
    case 0xA11E: return "Alignment";
    case 0xCAFE: return "Java JAR";
    case 0xD935: return "Android";
    default: return "Proprietary";
  }
}

}  // namespace zipdir
