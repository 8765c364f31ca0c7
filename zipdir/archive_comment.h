// The beginning of the archive comment, the text after the end record.
#pragma once

#include <cstdint>
#include <memory>

namespace zipdir {

// At most this many bytes of the archive comment are read.
inline constexpr uint16_t ArchiveCommentLimit = 15;

// Reads min(EndRec.CommentLength, 15) bytes from right after the end record into
// a fresh buffer. On any read failure, or when fewer bytes can be read than
// asked, length is 0 and buffer is empty.
void ReadArchiveComment(std::unique_ptr<uint8_t[]>& buffer, uint16_t& length);

}  // namespace zipdir
