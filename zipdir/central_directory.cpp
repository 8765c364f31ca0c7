// The central directory walk: one central header with its name, the summary of
// its first extra block and its comment per call; the extra field's Zip64
// values and Info-ZIP Unicode blocks; the marks of UTF-8 names and comments.
#include "zipdir/central_directory.h"

#include <optional>
#include <type_traits>

#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

EntryBytes LastEntryBytes;

std::string_view EntryBytes::Name() const { return {NameBytes.data(), NameHeld}; }
std::string_view EntryBytes::ExtraField() const { return {ExtraBytes.data(), ExtraHeld}; }
std::string_view EntryBytes::Comment() const { return {CommentBytes.data(), CommentHeld}; }

namespace {

// The routine named in its I/O stops.
constexpr const char* Routine = "ReadNextEntry";

// Host systems of VersionMadeBy whose writers store texts in UTF-8 without a
// mark: Unix and macOS.
constexpr uint8_t UnixHost = 3;
constexpr uint8_t MacOsHost = 19;

uint16_t ReadWord() {
  uint8_t bytes[2];
  ReadComplete(ArchiveFile, bytes, sizeof bytes, Routine);
  return Le16At(bytes, 0);
}

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The fixed header at NextEntryPos: 0, 1 for a wrong signature, 2 for fewer
// than 46 bytes (the cursor stands near or past the end of the file).
ZipStatus ReadHeader(CentralHeader& header) {
  SeekFile(ArchiveFile, NextEntryPos, Routine);
  uint8_t bytes[CentralHeaderSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, CentralHeaderSize);
  if (result.Error != 0) RaiseIoStop(result.Error, Routine);
  if (result.Count < CentralHeaderSize) return StatusShortRecord;
  DecodeCentralHeader(bytes, header);
  return header.Signature == CentralSignature ? StatusOk : StatusBadSignature;
}

// Reads a stored text of length bytes at the current position into storage:
// the bytes an entry keeps (the first 255) must all arrive, fewer is the I/O
// stop with error 100; the rest as far as the file holds it. Returns how many
// arrived; the file position ends past the whole text.
uint16_t ReadStoredText(std::array<char, 65535>& storage, uint16_t length) {
  if (length == 0) return 0;
  const int64_t start = FilePosition(ArchiveFile);
  const CountedRead result = ReadCounted(ArchiveFile, storage.data(), length);
  if (result.Count < MinWord(length, EntryTextLimit)) {
    RaiseIoStop(result.Error != 0 ? result.Error : ShortReadError, Routine);
  }
  SeekFile(ArchiveFile, start + length, Routine);
  return static_cast<uint16_t>(result.Count);
}

// The summary of the first block and the field's bytes as far as the file
// holds them. The comment follows the whole extra field, whatever its first
// block declares and however many blocks follow it.
void ReadExtraField(EntryRecord& entry, EntryBytes& bytes) {
  const uint16_t length = entry.Header.ExtraLength;
  bytes.ExtraHeld = 0;
  if (length == 0) return;
  const int64_t start = FilePosition(ArchiveFile);
  ReadExtraSummary(entry.Extra);
  SeekFile(ArchiveFile, start, Routine);
  const CountedRead result = ReadCounted(ArchiveFile, bytes.ExtraBytes.data(), length);
  if (result.Error != 0) RaiseIoStop(result.Error, Routine);
  bytes.ExtraHeld = static_cast<uint16_t>(result.Count);
  SeekFile(ArchiveFile, start + length, Routine);
}

}  // namespace

Zip64Values TakeZip64Values(std::string_view data, const CentralHeader& header) {
  Zip64Values values{header.UncompressedSize, header.CompressedSize, header.LocalHeaderOffset, header.DiskStart};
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
  take(header.UncompressedSize == Saturated32, 8, values.UncompressedSize);
  take(header.CompressedSize == Saturated32, 8, values.CompressedSize);
  take(header.LocalHeaderOffset == Saturated32, 8, values.LocalHeaderOffset);
  take(header.DiskStart == Saturated16, 4, values.DiskStart);
  return values;
}

std::optional<std::string_view> UnicodeText(std::string_view data, std::string_view stored,
                                            uint16_t storedLength) {
  if (data.size() < 5 || static_cast<uint8_t>(data[0]) != 1 || stored.size() != storedLength) {
    return std::nullopt;
  }
  if (Le32At(BytesOf(data), 1) != Crc32(stored)) return std::nullopt;
  return data.substr(5);
}

namespace {

// The UTF-8 texts of the first Unicode Path and Unicode Comment blocks that
// stand for the stored name and comment.
struct UnicodeTexts {
  std::optional<std::string_view> Name;
  std::optional<std::string_view> Comment;
};

// The values the extra field's blocks give: the 64-bit sizes, offset and disk
// of the first Zip64 block, and the Unicode texts.
UnicodeTexts TakeExtraBlocks(EntryRecord& entry, const EntryBytes& bytes) {
  const CentralHeader& header = entry.Header;
  Zip64Values values = TakeZip64Values({}, header);
  UnicodeTexts texts;
  bool zip64Seen = false;
  ForEachExtraBlock(bytes.ExtraField(), [&](ExtraBlockView block) {
    if (block.HeaderId == Zip64ExtraId && !zip64Seen) {
      zip64Seen = true;
      values = TakeZip64Values(block.Data, header);
    } else if (block.HeaderId == UnicodePathExtraId && !texts.Name) {
      texts.Name = UnicodeText(block.Data, bytes.Name(), header.NameLength);
    } else if (block.HeaderId == UnicodeCommentExtraId && !texts.Comment) {
      texts.Comment = UnicodeText(block.Data, bytes.Comment(), header.CommentLength);
    }
  });
  entry.UncompressedSize = values.UncompressedSize;
  entry.CompressedSize = values.CompressedSize;
  entry.LocalHeaderOffset = values.LocalHeaderOffset + static_cast<uint64_t>(Location.BytesBeforeArchive);
  entry.DiskStart = values.DiskStart;
  return texts;
}

// An entry's text as it shows: at most 255 bytes, and its encoding.
struct ShownText {
  std::string_view Bytes;
  bool IsUtf8;
};

// Which text of an entry a mark is sought for. Only a name is taken as UTF-8
// by its bytes alone: Unix and macOS writers store their names in UTF-8
// unmarked, while an entry comment has no such habit, so an unmarked one stays
// code page 437.
enum class EntryText { Name, Comment };

// The one rule for the name and the comment of an entry. The text of its
// Unicode block, when one stands for it; else the stored text, UTF-8 when bit
// 11 says so or, for a name, when a Unix or macOS writer stored valid UTF-8
// with a byte above 127, else code page 437. A UTF-8 text cut at 255 bytes
// loses the character the cut splits.
ShownText ShownEntryText(std::string_view stored, uint16_t length, std::optional<std::string_view> unicode,
                         const CentralHeader& header, EntryText text) {
  if (unicode) return {unicode->substr(0, Utf8PrefixLength(*unicode, EntryTextLimit)), true};
  const std::string_view kept = stored.substr(0, MinWord(length, EntryTextLimit));
  const bool cut = length > kept.size();
  const uint8_t host = static_cast<uint8_t>(header.VersionMadeBy >> 8);
  const bool utf8 = (header.Flags & Utf8Flag) != 0 ||
                    (text == EntryText::Name && (host == UnixHost || host == MacOsHost) && IsUnmarkedUtf8(kept, cut));
  return {utf8 ? kept.substr(0, ShownUtf8Length(kept, cut)) : kept, utf8};
}

// The name and the comment as they show; Comment is written only when the
// entry has a comment.
void MarkTexts(EntryRecord& entry, const EntryBytes& bytes, const UnicodeTexts& texts) {
  const CentralHeader& header = entry.Header;
  const ShownText name = ShownEntryText(bytes.Name(), header.NameLength, texts.Name, header, EntryText::Name);
  entry.Name.Assign(name.Bytes);
  entry.NameIsUtf8 = name.IsUtf8;
  entry.CommentKept = 0;
  entry.CommentIsUtf8 = false;
  if (header.CommentLength == 0) return;
  const ShownText comment = ShownEntryText(bytes.Comment(), header.CommentLength, texts.Comment, header, EntryText::Comment);
  for (std::size_t k = 0; k < comment.Bytes.size(); ++k) entry.Comment[k] = static_cast<uint8_t>(comment.Bytes[k]);
  entry.CommentKept = static_cast<uint8_t>(comment.Bytes.size());
  entry.CommentIsUtf8 = comment.IsUtf8;
}

}  // namespace

// The walk's steps: the header, the name, the extra field and the comment as
// the file holds them one after the other; then what the extra field's blocks
// say, and the marks of the texts.
ZipStatus ReadNextEntry(EntryRecord& entry) {
  const ZipStatus status = ReadHeader(entry.Header);
  // Near or past the end of the file, or at another record: the rest of the
  // record and the cursor stay as they were.
  if (status != StatusOk) return status;
  EntryBytes& bytes = LastEntryBytes;
  bytes.NameHeld = ReadStoredText(bytes.NameBytes, entry.Header.NameLength);
  ReadExtraField(entry, bytes);
  bytes.CommentHeld = ReadStoredText(bytes.CommentBytes, entry.Header.CommentLength);
  const UnicodeTexts texts = TakeExtraBlocks(entry, bytes);
  bytes.UnicodeName = texts.Name;
  bytes.UnicodeComment = texts.Comment;
  MarkTexts(entry, bytes, texts);
  NextEntryPos = FilePosition(ArchiveFile);
  return StatusOk;
}

// The 4 block header bytes are read even when the extra field is shorter; the
// caller then seeks back to the field's end.
void ReadExtraSummary(ExtraSummary& summary) {
  summary.HeaderId = ReadWord();
  summary.IdName.Assign(ExtraIdName(summary.HeaderId));
  summary.DataSize = ReadWord();
  if (summary.DataSize > 0) {
    summary.DataPos = FilePosition(ArchiveFile);
    SeekFile(ArchiveFile, summary.DataPos + summary.DataSize, Routine);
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
