// The local file as a byte source: a regular file opened read-only by name,
// read with pread at the reader's own positions, its holes found with lseek
// SEEK_DATA and SEEK_HOLE.
#pragma once

#include <memory>
#include <string>

#include "zipdir/byte_source.h"

namespace zipdir {

// Opens name for reading only: 0 and the source, or the platform's error
// number and no source. Only a regular file opens (a directory gives EISDIR,
// anything else ENODEV), and the open never blocks, also on a FIFO. The file
// is opened once, by its name, and read through that descriptor for the
// source's life (its Reopen keeps it): never by the name again, so a file
// renamed over the archive's name meanwhile is not read.
int OpenLocalFile(const std::string& name, std::unique_ptr<ByteSource>& source);

}  // namespace zipdir
