// A window of the archive's bytes for the checks: one buffer, refilled with
// one read of the source where a request falls outside it, so that requests
// made in rising order read a dense archive once from front to back, and a
// request far away costs one read of what it asks for. The walk's read-ahead
// is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "checks/check_watch.h"
#include "zipdir/byte_source.h"

namespace checks {

struct ByteWindow {
  zipdir::ByteSource* Source = nullptr;
  const CheckWatcher* Watcher = nullptr;  // asked before each read of the source
  std::unique_ptr<uint8_t[]> Buffer;      // allocated at the first request, not cleared
  int64_t Start = 0;                      // file position of Buffer[0]
  std::size_t Length = 0;                 // valid bytes in Buffer
};

// The most bytes one request may ask for: a central header with a name and an
// extra field of 65,535 bytes each fits.
inline constexpr std::size_t ByteWindowSize = 256 * 1024;
inline constexpr std::size_t RefillSize = 64 * 1024;
inline constexpr std::size_t SmallRefillSize = 4 * 1024;

// Up to count bytes of the source at position (fewer at its end, none past
// it); count at most ByteWindowSize. The view stays valid until the next
// request on the window. A failed read is the I/O stop under CheckOperation;
// a watcher that says to stop throws ChecksStopped.
std::string_view WindowBytes(ByteWindow& window, int64_t position, std::size_t count);

// Whether the 4 bytes at position are the little-endian signature.
bool SignatureAt(ByteWindow& window, int64_t position, uint32_t signature);

}  // namespace checks
