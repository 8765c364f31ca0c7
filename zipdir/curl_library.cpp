// Loading libcurl with dlopen and looking up its functions with dlsym.
#include "zipdir/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "zipdir/library_functions.h"

namespace zipdir {

namespace {

CurlLibrary Loaded;

// The function name in library into slot; false, with dlerror's words in
// problem, when the library lacks it.
template <typename Function>
bool Find(void* library, const char* name, Function& slot, std::string& problem) {
  if (FindFunction(library, name, slot)) return true;
  const char* error = dlerror();
  problem = error != nullptr ? error : std::string(name) + " is missing";
  return false;
}

// Every function of the record from library: false at the first one missing.
bool FindAll(void* library, CurlLibrary& curl, std::string& problem) {
  return Find(library, "curl_global_init", curl.GlobalInit, problem) &&
         Find(library, "curl_easy_init", curl.EasyInit, problem) &&
         Find(library, "curl_easy_cleanup", curl.EasyCleanup, problem) &&
         Find(library, "curl_easy_setopt", curl.EasySetopt, problem) &&
         Find(library, "curl_easy_getinfo", curl.EasyGetinfo, problem) &&
         Find(library, "curl_easy_strerror", curl.EasyStrerror, problem) &&
         Find(library, "curl_easy_unescape", curl.EasyUnescape, problem) &&
         Find(library, "curl_free", curl.Free, problem) &&
         Find(library, "curl_multi_init", curl.MultiInit, problem) &&
         Find(library, "curl_multi_cleanup", curl.MultiCleanup, problem) &&
         Find(library, "curl_multi_add_handle", curl.MultiAddHandle, problem) &&
         Find(library, "curl_multi_remove_handle", curl.MultiRemoveHandle, problem) &&
         Find(library, "curl_multi_perform", curl.MultiPerform, problem) &&
         Find(library, "curl_multi_poll", curl.MultiPoll, problem) &&
         Find(library, "curl_multi_info_read", curl.MultiInfoRead, problem) &&
         Find(library, "curl_slist_append", curl.SlistAppend, problem) &&
         Find(library, "curl_slist_free_all", curl.SlistFreeAll, problem);
}

// The library name names with every function, or null and the problem.
void* OpenLibrary(const char* name, CurlLibrary& curl, std::string& problem) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    problem = error != nullptr ? error : std::string(name) + " cannot be loaded";
    return nullptr;
  }
  if (!FindAll(library, curl, problem)) {
    dlclose(library);
    return nullptr;
  }
  return library;
}

}  // namespace

const CurlLibrary* LoadCurl(std::string& problem) {
  static std::once_flag once;
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] { loaded = OpenLibrary(CurlLibraryName, Loaded, failure) != nullptr; });
  if (!loaded) problem = failure;
  return loaded ? &Loaded : nullptr;
}

const CurlLibrary& Curl() { return Loaded; }

bool CurlLoadsFrom(const char* name, std::string& problem) {
  CurlLibrary curl;
  void* library = OpenLibrary(name, curl, problem);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

}  // namespace zipdir
