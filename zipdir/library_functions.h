// Functions of a shared library that is loaded with dlopen when it is first
// needed (libcurl at the first URL, zlib at the walk's first inflate), looked
// up by name into pointers of their declared types.
#pragma once

#include <dlfcn.h>

namespace zipdir {

// The function name in library into slot; false when the library lacks it,
// and dlerror() then says why.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& slot) {
  dlerror();
  void* found = dlsym(library, name);
  if (found == nullptr) return false;
  slot = reinterpret_cast<Function>(found);
  return true;
}

}  // namespace zipdir
