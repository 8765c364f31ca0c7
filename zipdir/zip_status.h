// The outcome code shared by the reader and the program frame.
#pragma once

#include <cstdint>

namespace zipdir {

// 0 success, 1 a signature does not match, 2 fewer bytes than a fixed record
// needs, 3 the archive cannot be opened, 4 the user stopped the run; any
// other value is an I/O error number passed through from the file system.
using ZipStatus = uint16_t;

inline constexpr ZipStatus StatusOk = 0;
inline constexpr ZipStatus StatusBadSignature = 1;
inline constexpr ZipStatus StatusShortRecord = 2;
inline constexpr ZipStatus StatusCannotOpen = 3;
inline constexpr ZipStatus StatusUserStop = 4;

// An archive on a server that could not be fetched (EX_UNAVAILABLE of
// sysexits.h): also the error number of a read that a failed fetch stopped.
inline constexpr ZipStatus StatusUnavailable = 69;
// A member named inside an archive that is compressed: only stored members
// are read in place (the status unzip gives for a method it cannot read).
inline constexpr ZipStatus StatusCompressedMember = 81;

}  // namespace zipdir
