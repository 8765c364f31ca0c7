// The beginning of the archive comment, read from right after the end record
// where the scan found it.
#include "zipdir/archive_comment.h"

#include <new>

#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/io_stop.h"

namespace zipdir {

// The comment starts right after the end record where the scan found it, also
// when data before the archive or a damaged directory size would put
// CentralStart + CentralSize + 22 elsewhere. A failed or short read gives an
// empty comment, never a message of its own.
void ReadArchiveComment(std::unique_ptr<uint8_t[]>& buffer, uint16_t& length) {
  length = MinWord(EndRec.CommentLength, ArchiveCommentLimit);
  ReopenFile(ArchiveFile);
  SeekFile(ArchiveFile, EndRecordPosition + static_cast<int64_t>(EndRecordSize));
  buffer.reset();
  if (length == 0) return;
  buffer.reset(new (std::nothrow) uint8_t[length]);
  if (!buffer) RaiseIoStop(HeapExhaustedError, "ReadArchiveComment");
  const CountedRead result = ReadCounted(ArchiveFile, buffer.get(), length);
  if (result.Count < length || result.Error != 0) {
    buffer.reset();
    length = 0;
  }
}

}  // namespace zipdir
