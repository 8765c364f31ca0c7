// Loading zlib with dlopen and looking up its functions with dlsym.
#include "zipdir/zlib_library.h"

#include <dlfcn.h>

#include <mutex>

#include "zipdir/library_functions.h"

namespace zipdir {

namespace {

ZlibLibrary Loaded;
bool LoadedWhole = false;

void Load() {
  void* library = dlopen(ZlibLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  // Filled locally, so Loaded stays all null unless all four lookups succeed.
  ZlibLibrary zlib;
  if (FindFunction(library, "inflateInit2_", zlib.InflateInit2) && FindFunction(library, "inflate", zlib.Inflate) &&
      FindFunction(library, "inflateReset", zlib.InflateReset) &&
      FindFunction(library, "inflateEnd", zlib.InflateEnd)) {
    Loaded = zlib;
    LoadedWhole = true;
  } else {
    dlclose(library);
  }
}

}  // namespace

const ZlibLibrary* LoadZlib() {
  static std::once_flag once;
  // Load returns normally even when it fails, so a failed load is not tried again. Callers that
  // arrive meanwhile wait here, and then see its writes to Loaded and LoadedWhole.
  std::call_once(once, Load);
  return LoadedWhole ? &Loaded : nullptr;
}

}  // namespace zipdir
