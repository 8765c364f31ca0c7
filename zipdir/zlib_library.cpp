// Loading zlib with dlopen and looking up its functions with dlsym.
#include "zipdir/zlib_library.h"

#include <dlfcn.h>

#include <mutex>

namespace zipdir {

namespace {

ZlibLibrary Loaded;
bool LoadedWhole = false;

template <typename Function>
bool Find(void* library, const char* name, Function& slot) {
  void* found = dlsym(library, name);
  if (found == nullptr) return false;
  slot = reinterpret_cast<Function>(found);
  return true;
}

void Load() {
  void* library = dlopen(ZlibLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  ZlibLibrary zlib;
  if (Find(library, "inflateInit2_", zlib.InflateInit2) && Find(library, "inflate", zlib.Inflate) &&
      Find(library, "inflateReset", zlib.InflateReset) && Find(library, "inflateEnd", zlib.InflateEnd)) {
    Loaded = zlib;
    LoadedWhole = true;
  } else {
    dlclose(library);
  }
}

}  // namespace

const ZlibLibrary* LoadZlib() {
  static std::once_flag once;
  std::call_once(once, Load);
  return LoadedWhole ? &Loaded : nullptr;
}

}  // namespace zipdir
