// A member of an opened archive found by its name, and where its data lies:
// what reading it in place, as a window of the archive's source, needs.
#pragma once

#include <cstdint>
#include <string_view>

#include "zipdir/archive.h"

namespace zipdir {

enum class MemberFound : uint8_t {
  Stored,      // stored (method 0): its data is the member's bytes
  Compressed,  // another method: its data would have to be decompressed
  Missing,     // no entry of the directory has the name
  NoLocalHeader,  // the entry's offset holds no whole local header: where its data begins is unknown
};

// Where a stored member's data lies in the archive's source.
struct MemberData {
  int64_t Start = 0;   // right after its local header, name and extra field
  int64_t Length = 0;  // its compressed size, which a stored member's data has
};

// Where the data after the local header at offset of archive's source
// begins, or -1 when no whole local header stands there. Moves the reader's
// position; a failed read is the I/O stop.
int64_t DataStartAfter(Archive& archive, uint64_t offset);

// Walks archive's directory, which OpenArchive accepted, for the first entry
// whose name is name: as stored, or as its Unicode Path block gives it. For a
// stored one, reads its local header for where the data begins. The walk's
// cursor is left where the walk ended. A failed read is the I/O stop.
MemberFound FindMember(Archive& archive, std::string_view name, MemberData& data);

}  // namespace zipdir
