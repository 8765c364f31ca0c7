// The beginning of the archive comment, read from right after the end record
// where the scan found it.
#include "zipdir/archive_comment.h"

#include <new>

#include "zipdir/io_stop.h"
#include "zipdir/read_ahead.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

// The routine named in its I/O stops.
constexpr const char* Routine = "ReadArchiveComment";

}  // namespace

// The comment starts right after the end record where the scan found it, also
// when data before the archive or a damaged directory size would put
// CentralStart + CentralSize + 22 elsewhere. A failed or short read gives an
// empty comment, never a message of its own.
void ReadArchiveComment(Archive& archive, std::unique_ptr<uint8_t[]>& buffer, uint16_t& length) {
  length = MinWord(archive.EndRec.CommentLength, ArchiveCommentLimit);
  archive.Source->Reopen(Routine);
  ResetReadAhead(archive.Reader);
  SeekTo(archive.Reader, archive.Location.EndRecordPosition + static_cast<int64_t>(EndRecordSize), Routine);
  buffer.reset();
  if (length == 0) return;
  buffer.reset(new (std::nothrow) uint8_t[length]);
  if (!buffer) RaiseProgramStop(HeapExhaustedError, Routine);
  const CountedRead result = ReadCounted(archive.Reader, *archive.Source, buffer.get(), length);
  if (result.Count < length || result.Error != 0) {
    buffer.reset();
    length = 0;
  }
}

void ReadWholeArchiveComment(Archive& archive, std::vector<uint8_t>& bytes) {
  bytes.resize(archive.EndRec.CommentLength);
  SeekTo(archive.Reader, archive.Location.EndRecordPosition + static_cast<int64_t>(EndRecordSize), Routine);
  const CountedRead result = ReadCounted(archive.Reader, *archive.Source, bytes.data(), bytes.size());
  bytes.resize(result.Count);
}

// A comment longer than the bytes read may end in the first bytes of a
// character; that character is left out when the rest is UTF-8, and it counts
// as the byte above 127 (as for a name cut at its limit), so that a comment
// of ASCII and one cut character shows no glyphs of half a character.
ArchiveCommentText MarkArchiveComment(const Archive& archive, const uint8_t* bytes, uint16_t length) {
  const std::string_view read(reinterpret_cast<const char*>(bytes), length);
  const bool cut = archive.EndRec.CommentLength > length;
  if (IsUnmarkedUtf8(read, cut)) return {static_cast<uint16_t>(ShownUtf8Length(read, cut)), true};
  return {length, false};
}

}  // namespace zipdir
