// libcurl, loaded when the first URL is opened, never before: a run that reads
// only local files does not map it. Loading libcurl and the 32 libraries it
// needs costs a run about 3.5 ms (velnor --version took 4.2 ms with libcurl
// linked, 0.87 ms without), four times the whole listing of a small archive.
//
// The few functions the transport calls are looked up by name once, into one
// record of pointers of their declared types: libcurl's headers still check
// every call's arguments, and nothing but this file names the library.
#pragma once

#include <curl/curl.h>

#include <string>

namespace zipdir {

// The library's file, as Debian's libcurl4 installs it (the OpenSSL flavour).
inline constexpr const char* CurlLibraryName = "libcurl.so.4";

struct CurlLibrary {
  decltype(&curl_global_init) GlobalInit = nullptr;
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&curl_easy_setopt) EasySetopt = nullptr;
  decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&curl_easy_strerror) EasyStrerror = nullptr;
  decltype(&curl_easy_unescape) EasyUnescape = nullptr;
  decltype(&curl_free) Free = nullptr;
  decltype(&curl_multi_init) MultiInit = nullptr;
  decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
  decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) MultiPerform = nullptr;
  decltype(&curl_multi_poll) MultiPoll = nullptr;
  decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
  decltype(&curl_slist_append) SlistAppend = nullptr;
  decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
};

// The library, loaded and its functions looked up on the first call, once a
// process, whichever thread calls first; null when it cannot be loaded or
// lacks a function, and problem then says why ("libcurl.so.4: cannot open
// shared object file: No such file or directory"). The library stays loaded.
const CurlLibrary* LoadCurl(std::string& problem);

// The library LoadCurl loaded; only after it returned one.
const CurlLibrary& Curl();

// Whether the file name names loads and has every function, loaded anew and
// unloaded before the return: for the tests of what a machine without libcurl
// gets. False with problem when not.
bool CurlLoadsFrom(const char* name, std::string& problem);

}  // namespace zipdir
