// An archive by the name a user gives it: a local file, an http:// or
// https:// URL, or a member of an archive, OUTER!/MEMBER, as Java's jar: URLs
// and Spring Boot's nested JARs name them, to any depth (a.zip!/b.zip!/c.jar)
// and over URLs too.
//
// A name that opens as it stands (a file, or a URL the server has) is that
// file, even if it holds "!/". Otherwise it is split at the last "!/" whose
// left part is an archive (opens, and OpenArchive accepts its end record),
// and the right part is the name of a member of that archive: a stored one is
// read in place through a window of the archive's source; a compressed one is
// not read at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zipdir/archive.h"
#include "zipdir/byte_source.h"
#include "zipdir/http_ranges.h"
#include "zipdir/url_source.h"

namespace zipdir {

struct NamedSourceOptions {
  HttpOptions Http;       // for a URL
  ScanWatcher Watcher{};  // for the scans of the archives a member lies in
};

enum class NamedOutcome : uint8_t {
  Opened,            // Source holds the archive's bytes
  CannotOpen,        // no file, member or URL of the name: Error tells the local open's error number
  Unavailable,       // a URL, or a URL an archive lies in, could not be fetched: Fetch tells why
  CompressedMember,  // the member named is compressed: only stored members are read in place
};

struct NamedSource {
  NamedOutcome Outcome = NamedOutcome::CannotOpen;
  std::shared_ptr<ByteSource> Source;
  // The server's file the name is, or lies in: what it cost, why it failed.
  std::shared_ptr<UrlSource> Remote;
  // A member: where its data begins in the archive that holds it; else -1.
  int64_t OuterPosition = -1;
  int Error = 0;
  HttpOutcome Fetch;
};

// Opens the source name names. A failed read of an archive a member lies in
// is the I/O stop, but for a fetch that fails: that is Unavailable.
NamedSource OpenNamedSource(const std::string& name, const NamedSourceOptions& options);

}  // namespace zipdir
