// Names to sources: the whole name first, then its splits at "!/" from the
// last one back, each left part opened and its end records read once.
#include "zipdir/named_source.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "zipdir/archive_member.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/local_file.h"
#include "zipdir/window_source.h"

namespace zipdir {

namespace {

constexpr std::string_view Separator = "!/";
constexpr const char* Routine = "OpenNamedSource";

// Whether the failure to open a name says only that nothing of that name is
// there, so that the name may be a member's: no such file or folder, or a
// server without such a file (one that refuses to say which, as S3 answers
// 403 for a key it does not have, counts as one).
bool Absent(const NamedSource& opened) {
  if (opened.Outcome == NamedOutcome::CannotOpen) return opened.Error == ENOENT || opened.Error == ENOTDIR;
  return opened.Outcome == NamedOutcome::Unavailable &&
         (opened.Fetch.Error == HttpError::NotFound || opened.Fetch.Error == HttpError::Forbidden);
}

NamedSource Unavailable(std::shared_ptr<UrlSource> remote, HttpOutcome why) {
  NamedSource failed;
  failed.Outcome = NamedOutcome::Unavailable;
  failed.Remote = std::move(remote);
  failed.Fetch = std::move(why);
  return failed;
}

NamedSource CannotOpen(int error, std::shared_ptr<UrlSource> remote = nullptr) {
  NamedSource failed;
  failed.Error = error;
  failed.Remote = std::move(remote);
  return failed;
}

// The name as it stands: a URL, or a local file.
NamedSource OpenWhole(const std::string& name, const NamedSourceOptions& options) {
  NamedSource opened;
  if (IsHttpUrl(name)) {
    std::shared_ptr<UrlSource> remote;
    HttpOutcome outcome = OpenUrl(name, options.Http, remote);
    if (outcome.Error != HttpError::None) return Unavailable(std::move(remote), std::move(outcome));
    opened.Outcome = NamedOutcome::Opened;
    opened.Source = remote;
    opened.Remote = std::move(remote);
    return opened;
  }
  std::unique_ptr<ByteSource> local;
  opened.Error = OpenLocalFile(name, local);
  if (opened.Error == 0) {
    opened.Outcome = NamedOutcome::Opened;
    opened.Source = std::move(local);
  }
  return opened;
}

// The resolution of one name: each prefix that ends before a "!/" resolved
// at most once, and opened as an archive at most once, however many splits
// ask for it.
struct Resolver {
  const std::string& Name;
  const NamedSourceOptions& Options;
  std::map<std::size_t, std::optional<NamedSource>> Archives{};  // by the prefix's length
  // The first fetch of a left part that failed otherwise than by the
  // server's not having the file: the name's outcome when no split serves.
  std::optional<NamedSource> LeftFailure{};

  NamedSource Resolve(std::size_t length);
  const NamedSource* ArchiveOf(std::size_t length);
  NamedSource MemberOf(const NamedSource& outer, std::string_view member);
};

// The fetch that failed under a read of remote, as the outcome of the name.
std::optional<NamedSource> FetchFailure(const std::shared_ptr<UrlSource>& remote) {
  if (remote == nullptr) return std::nullopt;
  HttpOutcome failure = FailureOf(*remote);
  if (failure.Error == HttpError::None) return std::nullopt;
  return Unavailable(remote, std::move(failure));
}

NamedSource Resolver::Resolve(std::size_t length) {
  const std::string prefix = Name.substr(0, length);
  NamedSource whole = OpenWhole(prefix, Options);
  if (whole.Outcome == NamedOutcome::Opened || !Absent(whole)) return whole;
  for (std::size_t split = prefix.rfind(Separator); split != std::string::npos && split > 0;
       split = prefix.rfind(Separator, split - 1)) {
    if (const NamedSource* outer = ArchiveOf(split)) {
      return MemberOf(*outer, std::string_view(prefix).substr(split + Separator.size()));
    }
  }
  return LeftFailure ? *LeftFailure : whole;
}

const NamedSource* Resolver::ArchiveOf(std::size_t length) {
  auto known = Archives.find(length);
  if (known == Archives.end()) {
    std::optional<NamedSource> archive;
    NamedSource left = Resolve(length);
    if (left.Outcome == NamedOutcome::Opened) {
      Archive opened = ArchiveOver(left.Source);
      try {
        if (OpenArchive(opened, Options.Watcher) == StatusOk) archive = std::move(left);
      } catch (const IoStop& stop) {
        if (stop.ErrorNumber != FetchFailedError) throw;
      }
      if (!archive && !LeftFailure) LeftFailure = FetchFailure(left.Remote);
    } else if (left.Outcome == NamedOutcome::Unavailable && !Absent(left) && !LeftFailure) {
      LeftFailure = left;
    }
    known = Archives.emplace(length, std::move(archive)).first;
  }
  return known->second ? &*known->second : nullptr;
}

NamedSource Resolver::MemberOf(const NamedSource& outer, std::string_view member) {
  Archive archive = ArchiveOver(outer.Source);
  MemberData data;
  MemberFound found = MemberFound::Missing;
  try {
    if (OpenArchive(archive, Options.Watcher) == StatusOk) found = FindMember(archive, member, data);
  } catch (const IoStop& stop) {
    if (stop.ErrorNumber != FetchFailedError) throw;
  }
  if (std::optional<NamedSource> failed = FetchFailure(outer.Remote)) return *failed;
  NamedSource opened;
  opened.Remote = outer.Remote;
  switch (found) {
    case MemberFound::Stored:
      opened.Outcome = NamedOutcome::Opened;
      opened.Source = WindowOver(outer.Source, data.Start, data.Length, Routine);
      opened.OuterPosition = data.Start;
      return opened;
    case MemberFound::Compressed:
      opened.Outcome = NamedOutcome::CompressedMember;
      return opened;
    case MemberFound::Missing:
    case MemberFound::NoLocalHeader:
      break;
  }
  return CannotOpen(ENOENT, outer.Remote);
}

}  // namespace

NamedSource OpenNamedSource(const std::string& name, const NamedSourceOptions& options) {
  Resolver resolver{name, options};
  return resolver.Resolve(name.size());
}

}  // namespace zipdir
