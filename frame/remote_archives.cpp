/*
 * Turns the run's options into HTTP options, words failed fetches, and opens the stored archives
 * that the findings of an outer archive name. For the latter, the entry numbers in the findings
 * are looked up in a second walk of the directory, and each member found becomes a window over the
 * outer source. The caller runs these windows as archives, which may yield further ones.
 */
#include "frame/remote_archives.h"

#include <algorithm>
#include <map>

#include "zipdir/archive_member.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/window_source.h"

namespace frame {

namespace {

constexpr const char* Routine = "NestedArchives";

// What the walk found of a member that a nested-archive finding names.
struct NestedEntry {
  std::string Name;
  uint64_t LocalOffset = 0;
  uint64_t Length = 0;
};

}  // namespace

zipdir::HttpOptions HttpOptionsFor(const RunOptions& options) {
  zipdir::HttpOptions http;
  http.ConnectTimeoutMilliseconds = options.ConnectTimeoutMilliseconds;
  http.StallSeconds = options.StallSeconds;
  http.Insecure = options.Insecure;
  return http;
}

std::string UnavailableMessage(const zipdir::HttpOutcome& why) {
  return "The archive could not be fetched: " + why.Message;
}

std::optional<zipdir::HttpOutcome> FetchFailureBehind(const zipdir::IoStop& stop, const zipdir::UrlSource* remote) {
  // The null test comes first because a local archive has no remote to dereference below.
  if (remote == nullptr || stop.ErrorNumber != zipdir::FetchFailedError) return std::nullopt;
  zipdir::HttpOutcome failure = zipdir::FailureOf(*remote);
  if (failure.Error == zipdir::HttpError::None) return std::nullopt;
  return failure;
}

bool IsInsecure(const RunOptions& options, const zipdir::UrlSource* remote) {
  return options.Insecure && remote != nullptr;
}

std::vector<NestedArchive> NestedArchives(const zipdir::Archive& archive, std::string_view name,
                                          const std::vector<checks::Finding>& findings,
                                          const std::shared_ptr<zipdir::UrlSource>& remote, int depth) {
  std::vector<NestedArchive> nested;
  // An archive at depth 31 still yields members at depth 32; their own runs yield none.
  if (depth >= MostNestingDepth) return nested;
  std::map<uint64_t, NestedEntry> wanted;  // by entry number
  for (const checks::Finding& finding : findings) {
    // Indexing inserts a blank record, so repeated findings for one entry give one archive, and
    // the map's order is by entry number.
    if (finding.Check == checks::CheckId::NestedArchive && !finding.Entries.empty()) wanted[finding.Entries.front()];
  }
  if (wanted.empty()) return nested;
  // A walk of its own over the same source: the archive's cursor stays.
  zipdir::Archive walk = zipdir::ArchiveOver(archive.Source);
  if (zipdir::OpenArchive(walk) != zipdir::StatusOk) return nested;
  zipdir::EntryRecord entry;
  const uint64_t last = wanted.rbegin()->first;
  // Entries count from 1: with 2 and 5 wanted, five are read and two kept.
  for (uint64_t number = 1; number <= last && number <= walk.Directory.Entries; ++number) {
    if (zipdir::ReadNextEntry(walk, entry) != zipdir::StatusOk) break;
    const auto found = wanted.find(number);
    if (found == wanted.end()) continue;
    const zipdir::CentralEntry& central = walk.LastEntry();
    found->second = NestedEntry{std::string(central.ShownName()), central.LocalHeaderOffset, central.CompressedSize};
  }
  for (const auto& [number, member] : wanted) {
    // A blank name marks an entry the walk did not reach.
    if (member.Name.empty()) continue;
    const int64_t start = zipdir::DataStartAfter(walk, member.LocalOffset);
    if (start < 0) continue;
    // The cap applies while the length is still unsigned, before the cast to a signed type.
    const auto length = static_cast<int64_t>(std::min<uint64_t>(member.Length, zipdir::FarPosition));
    NestedArchive inner{std::string(name) + "!/" + member.Name, {}, depth + 1};
    inner.Opened.Outcome = zipdir::NamedOutcome::Opened;
    inner.Opened.Source = zipdir::WindowOver(archive.Source, start, length, Routine);
    // Sharing the remote lets a failed fetch during the inner run be recognised by
    // FetchFailureBehind.
    inner.Opened.Remote = remote;
    inner.Opened.OuterPosition = start;
    nested.push_back(std::move(inner));
  }
  return nested;
}

}  // namespace frame
