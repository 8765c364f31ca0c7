// What a name says to an extractor: whether it leaves the target folder,
// whether it is written in a form that extractors tidy differently, whether it
// holds characters that a file system stores but no screen shows, and the
// form under which two names land on one file of a case-insensitive,
// normalising file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace checks {

// Why the name is absolute or climbs out ("an absolute path", "a drive
// letter", "a '..' component"), with '\' counted as a separator; empty when
// it is neither.
std::string_view UnsafePathReason(std::string_view name);

// Why the name is not canonical ("a backslash", "an empty component", "a '.'
// component", "a component ending in a dot or space", "a Windows device
// name", a character Windows refuses in a name); empty when it is. A leading "./" is canonical enough: bsdtar writes
// it when it archives ".".
std::string_view OddPathReason(std::string_view name);

// Both of the above from one pass over the name's components.
struct PathReasons {
  std::string_view Unsafe;
  std::string_view Odd;
};
PathReasons ReadPathReasons(std::string_view name);

// Why the name holds a character no screen shows ("a NUL byte", "a control
// character", "DEL", "a format character"); empty when it holds none. C1
// controls and format characters (Cf) are looked for when the name is UTF-8.
std::string_view ControlReason(std::string_view name);

// The name as a case-insensitive, normalising file system stores it: '\' read
// as '/', '.' and empty components dropped, each component's trailing dots
// and spaces dropped (as Windows does), then, for a UTF-8 name, NFC and
// simple case folding character by character (as NTFS and APFS fold; utf8proc);
// ASCII letters folded in any other name.
std::string FoldedName(std::string_view name);

// The buffers of the folding, kept from name to name by a caller that folds
// many: a million allocations cost more than the folding.
struct FoldScratch {
  std::vector<int32_t> Characters;
  std::string Tidy;
};

// KeyedHash of FoldedName(name).
uint64_t FoldedNameHash(std::string_view name);

// The same through scratch, given nameHash, KeyedHash(name): most names fold
// to themselves, and their folded hash is then the name's own, not hashed
// again.
uint64_t FoldedNameHash(std::string_view name, uint64_t nameHash, FoldScratch& scratch);

}  // namespace checks
