// The member's central header by name, then its local header for where its
// data begins: the local name and extra field may differ in length from the
// central ones.
#include "zipdir/archive_member.h"

#include "zipdir/byte_order.h"
#include "zipdir/central_directory.h"
#include "zipdir/format.h"
#include "zipdir/io_stop.h"
#include "zipdir/read_ahead.h"
#include "zipdir/records.h"

namespace zipdir {

namespace {

// Both functions raise their I/O stops under this name, so a failed read in DataStartAfter is
// reported as FindMember whoever called it.
constexpr const char* Routine = "FindMember";

}  // namespace

int64_t DataStartAfter(Archive& archive, uint64_t offset) {
  // Checked before the cast to a signed position below; such an offset gives -1 without a read.
  if (offset > static_cast<uint64_t>(FarPosition)) return -1;
  uint8_t bytes[LocalHeaderSize];
  SeekTo(archive.Reader, static_cast<int64_t>(offset), Routine);
  const CountedRead read = ReadCounted(archive.Reader, *archive.Source, bytes, sizeof bytes);
  if (read.Error != 0) RaiseIoStop(read.Error, Routine);
  // A header cut off by the end of the file is an answer, -1, not an I/O stop.
  if (read.Count < sizeof bytes || Le32At(bytes, 0) != LocalSignature) return -1;
  LocalHeader header;
  DecodeLocalHeader(bytes, header);
  // With offset 100, the 30-byte fixed header, a name of 8 and an extra field of 4, the data
  // begins at 142.
  return static_cast<int64_t>(offset) + static_cast<int64_t>(LocalHeaderSize) + header.NameLength +
         header.ExtraLength;
}

MemberFound FindMember(Archive& archive, std::string_view name, MemberData& data) {
  EntryRecord entry;
  for (uint64_t index = 0; index < archive.Directory.Entries; ++index) {
    // A status other than StatusOk ends the search as Missing, like a name that is not there.
    if (ReadNextEntry(archive, entry) != StatusOk) break;
    const CentralEntry& central = archive.LastEntry();
    if (central.StoredName != name && central.ShownName() != name) continue;
    // The first match decides: a later stored entry of the same name is not looked for, and data
    // stays untouched unless the result is Stored.
    if (central.Header.Method != 0) return MemberFound::Compressed;
    const int64_t start = DataStartAfter(archive, central.LocalHeaderOffset);
    if (start < 0) return MemberFound::NoLocalHeader;
    data.Start = start;
    data.Length = central.CompressedSize > static_cast<uint64_t>(FarPosition) ? FarPosition
                                                                              : static_cast<int64_t>(central.CompressedSize);
    return MemberFound::Stored;
  }
  return MemberFound::Missing;
}

}  // namespace zipdir
