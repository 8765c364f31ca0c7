// The beginning of the archive comment, the text after the end record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zipdir/archive.h"

namespace zipdir {

// At most this many bytes of the archive comment are read.
inline constexpr uint16_t ArchiveCommentLimit = 15;

// Opens the archive's source anew and reads min(EndRec.CommentLength, 15)
// bytes from right after the end record into a fresh buffer. On any read
// failure, or when fewer bytes can be read than asked, length is 0 and buffer
// is empty.
void ReadArchiveComment(Archive& archive, std::unique_ptr<uint8_t[]>& buffer, uint16_t& length);

// Reads the whole archive comment, EndRec.CommentLength bytes from right after
// the end record, as far as the file holds them, into bytes; a failed read
// leaves the bytes that arrived before it.
void ReadWholeArchiveComment(Archive& archive, std::vector<uint8_t>& bytes);

// How the bytes ReadArchiveComment returned are shown. The archive comment has
// no mark of its own: it is UTF-8 when the bytes are valid UTF-8 and hold a
// byte above 127, else code page 437.
struct ArchiveCommentText {
  uint16_t Length;  // the bytes shown: a character cut by the limit is left out
  bool IsUtf8;
};
ArchiveCommentText MarkArchiveComment(const Archive& archive, const uint8_t* bytes, uint16_t length);

}  // namespace zipdir
