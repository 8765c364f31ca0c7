// zlib, loaded when the walk of local headers first inflates deflated data,
// never before: a run that lists a directory does not map it. Mapping a
// shared library costs every run about 40 us, a twentieth of the listing of
// a small archive.
//
// The four functions the walk calls are looked up by name once, into one
// record of pointers of their declared types, as the transport does with
// libcurl: zlib's header still checks every call's arguments.
#pragma once

#include <zlib.h>

namespace zipdir {

// The library's file, as Debian's zlib1g installs it.
inline constexpr const char* ZlibLibraryName = "libz.so.1";

struct ZlibLibrary {
  decltype(&inflateInit2_) InflateInit2 = nullptr;
  decltype(&inflate) Inflate = nullptr;
  decltype(&inflateReset) InflateReset = nullptr;
  decltype(&inflateEnd) InflateEnd = nullptr;
};

// The library, loaded and its functions looked up on the first call, once a
// process, whichever thread calls first; null when it cannot be loaded or
// lacks a function. The library stays loaded.
const ZlibLibrary* LoadZlib();

}  // namespace zipdir
