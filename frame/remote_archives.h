// Archives where they are, as the frame opens and reports them: a name (a
// file, a URL, OUTER!/MEMBER) to its source with the run's HTTP options; the
// messages of an archive that could not be fetched and of a compressed
// member; a fetch that failed behind the reader's I/O stop; and the stored
// members that are archives, which --check --recurse reads in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/findings.h"
#include "frame/run_options.h"
#include "zipdir/archive.h"
#include "zipdir/io_stop.h"
#include "zipdir/named_source.h"
#include "zipdir/url_source.h"

namespace frame {

inline constexpr std::string_view CompressedMemberMessage =
    "the member is compressed: only stored members are read in place";

// --check --recurse reads archives in archives this deep at most (the
// archive named is depth 0): each level is a window of the one above, so a
// crafted file could otherwise nest as many levels as it has bytes.
inline constexpr int MostNestingDepth = 32;

// The HTTP options of options, without a cancel hook.
zipdir::HttpOptions HttpOptionsFor(const RunOptions& options);

// "The archive could not be fetched: " and why.
std::string UnavailableMessage(const zipdir::HttpOutcome& why);

// The failed fetch of remote that stopped the reader with stop, if that is
// what stopped it.
std::optional<zipdir::HttpOutcome> FetchFailureBehind(const zipdir::IoStop& stop, const zipdir::UrlSource* remote);

// Whether the run's requests to remote go without verifying certificates.
bool IsInsecure(const RunOptions& options, const zipdir::UrlSource* remote);

// An archive to read that is already open: a stored member of an archive
// that is an archive itself, as the window of the outer source.
struct NestedArchive {
  std::string Name;  // outer!/member, the outer's name as shown
  zipdir::NamedSource Opened;
  int Depth = 1;
};

// The stored members of archive (opened, named name, at depth) that its
// nested-archive findings name, each as a window over archive's source, in
// the findings' order. None beyond MostNestingDepth. A failed read is the
// I/O stop.
std::vector<NestedArchive> NestedArchives(const zipdir::Archive& archive, std::string_view name,
                                          const std::vector<checks::Finding>& findings,
                                          const std::shared_ptr<zipdir::UrlSource>& remote, int depth);

}  // namespace frame
