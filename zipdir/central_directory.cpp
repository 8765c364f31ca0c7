// The central directory walk: one central header with its name, extra field
// and comment per call, decoded into the archive's CentralEntry and condensed
// into the screens' EntryRecord: the summary of its first extra block, the
// marks of UTF-8 names and comments.
#include "zipdir/central_directory.h"

#include <optional>

#include "zipdir/io_stop.h"
#include "zipdir/read_ahead.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

// The routine named in its I/O stops.
constexpr const char* Routine = "ReadNextEntry";

uint16_t ReadWord(Archive& archive) {
  uint8_t bytes[2];
  ReadComplete(archive.Reader, *archive.Source, bytes, sizeof bytes, Routine);
  return Le16At(bytes, 0);
}

// The fixed header at NextEntryPos into bytes: 0, 1 for a wrong signature, 2
// for fewer than 46 bytes (the cursor stands near or past the end of the
// file).
ZipStatus ReadHeader(Archive& archive, uint8_t (&bytes)[CentralHeaderSize]) {
  SeekTo(archive.Reader, archive.NextEntryPos, Routine);
  const CountedRead result = ReadCounted(archive.Reader, *archive.Source, bytes, CentralHeaderSize);
  if (result.Error != 0) RaiseIoStop(result.Error, Routine);
  if (result.Count < CentralHeaderSize) return StatusShortRecord;
  return Le32At(bytes, 0) == CentralSignature ? StatusOk : StatusBadSignature;
}

// Reads a stored text of length bytes at the current position into storage:
// the bytes an entry keeps (the first 255) must all arrive, fewer is the I/O
// stop with error 100; the rest as far as the file holds it. Returns them;
// the position ends past the whole text.
std::string_view ReadStoredText(Archive& archive, std::array<char, 65535>& storage, uint16_t length) {
  if (length == 0) return {};
  const int64_t start = archive.Reader.Position;
  const CountedRead result = ReadCounted(archive.Reader, *archive.Source, storage.data(), length);
  if (result.Count < MinWord(length, EntryTextLimit)) {
    if (result.Error != 0) RaiseIoStop(result.Error, Routine);
    RaiseProgramStop(ShortReadError, Routine);
  }
  SeekTo(archive.Reader, start + length, Routine);
  return {storage.data(), result.Count};
}

// The 4 block header bytes are read even when the extra field is shorter; the
// caller then seeks back to the field's end.
void ReadExtraSummary(Archive& archive, ExtraSummary& summary) {
  summary.HeaderId = ReadWord(archive);
  summary.IdName.Assign(ExtraIdName(summary.HeaderId));
  summary.DataSize = ReadWord(archive);
  if (summary.DataSize > 0) {
    summary.DataPos = archive.Reader.Position;
    SeekTo(archive.Reader, summary.DataPos + summary.DataSize, Routine);
  }
}

// The summary of the first block and the field's bytes as far as the file
// holds them. The comment follows the whole extra field, whatever its first
// block declares and however many blocks follow it.
std::string_view ReadExtraField(Archive& archive, EntryRecord& entry, std::array<char, 65535>& storage) {
  const uint16_t length = entry.Header.ExtraLength;
  if (length == 0) return {};
  const int64_t start = archive.Reader.Position;
  ReadExtraSummary(archive, entry.Extra);
  SeekTo(archive.Reader, start, Routine);
  const CountedRead result = ReadCounted(archive.Reader, *archive.Source, storage.data(), length);
  if (result.Error != 0) RaiseIoStop(result.Error, Routine);
  SeekTo(archive.Reader, start + length, Routine);
  return {storage.data(), result.Count};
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
// loses the character the cut splits. The Unicode text is taken by
// reference: the walk has just set it, and a copy would read its whole 24
// bytes back while only the flag of an empty one was stored.
ShownText ShownEntryText(std::string_view stored, uint16_t length, const std::optional<std::string_view>& unicode,
                         const CentralHeader& header, EntryText text) {
  if (unicode) return {unicode->substr(0, Utf8PrefixLength(*unicode, EntryTextLimit)), true};
  const std::string_view kept = stored.substr(0, MinWord(length, EntryTextLimit));
  const bool cut = length > kept.size();
  const bool utf8 = (header.Flags & Utf8Flag) != 0 || (text == EntryText::Name &&
                                                      HostKeepsUnixMode(HostOf(header.VersionMadeBy)) &&
                                                      IsUnmarkedUtf8(kept, cut));
  return {utf8 ? kept.substr(0, ShownUtf8Length(kept, cut)) : kept, utf8};
}

// The name and the comment as they show; Comment is written only when the
// entry has a comment.
void MarkTexts(EntryRecord& entry, const CentralEntry& central) {
  const CentralHeader& header = entry.Header;
  const ShownText name =
      ShownEntryText(central.StoredName, header.NameLength, central.UnicodeName, header, EntryText::Name);
  entry.Name.Assign(name.Bytes);
  entry.NameIsUtf8 = name.IsUtf8;
  entry.CommentKept = 0;
  entry.CommentIsUtf8 = false;
  if (header.CommentLength == 0) return;
  const ShownText comment = ShownEntryText(central.StoredComment, header.CommentLength, central.UnicodeComment,
                                           header, EntryText::Comment);
  for (std::size_t k = 0; k < comment.Bytes.size(); ++k) entry.Comment[k] = static_cast<uint8_t>(comment.Bytes[k]);
  entry.CommentKept = static_cast<uint8_t>(comment.Bytes.size());
  entry.CommentIsUtf8 = comment.IsUtf8;
}

}  // namespace

// The walk's steps: the header, the name, the extra field and the comment as
// the file holds them one after the other; then what the extra field's blocks
// say, and the marks of the texts.
ZipStatus ReadNextEntry(Archive& archive, EntryRecord& entry) {
  uint8_t fixed[CentralHeaderSize];
  const ZipStatus status = ReadHeader(archive, fixed);
  // Near or past the end of the file the record stays as it was; at another
  // record it takes the 46 bytes read there. The cursor stays.
  if (status == StatusShortRecord) return status;
  DecodeCentralHeader(fixed, entry.Header);
  if (status != StatusOk) return status;
  if (!archive.Walked) archive.Walked.reset(new EntryBytes);
  EntryBytes& bytes = *archive.Walked;
  CentralEntry& central = bytes.Entry;
  // Decoded twice from the bytes read, not copied: a copy would read back
  // what was just stored, in words of other widths.
  DecodeCentralHeader(fixed, central.Header);
  central.Position = archive.NextEntryPos;
  central.StoredName = ReadStoredText(archive, bytes.NameBytes, entry.Header.NameLength);
  central.ExtraField = ReadExtraField(archive, entry, bytes.ExtraBytes);
  central.StoredComment = ReadStoredText(archive, bytes.CommentBytes, entry.Header.CommentLength);
  DecodeCentralEntry(central, archive.Location.BytesBeforeArchive);
  entry.UncompressedSize = central.UncompressedSize;
  entry.CompressedSize = central.CompressedSize;
  entry.LocalHeaderOffset = central.LocalHeaderOffset;
  entry.DiskStart = central.DiskStart;
  MarkTexts(entry, central);
  archive.NextEntryPos = archive.Reader.Position;
  return StatusOk;
}

}  // namespace zipdir
