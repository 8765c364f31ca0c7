// The checks of an archive's structure, one row each: its stable id, its
// severity, the passes over the archive that find it, and a line that says
// what it finds. The README's and the man page's tables of checks list the
// same ids and severities (a test holds them to it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace checks {

enum class Severity : uint8_t { Error, Warning, Info };

// The checks, in the order their findings are listed for one entry.
enum class CheckId : uint8_t {
  LocalMissing,
  LocalMismatch,
  DescriptorMismatch,
  Overlap,
  OverlapDirectory,
  OrphanLocal,
  EndRecordAmbiguous,
  DirectoryOffsetAmbiguous,
  CountMismatch,
  Zip64Mismatch,
  BytesBefore,
  BytesAfter,
  DuplicateName,
  DuplicateNameFolded,
  UnsafePath,
  OddPath,
  ControlInName,
  Utf8Invalid,
  UnicodePathIgnored,
  DirectoryMismatch,
  DataPastEnd,
  NestedArchive,
  // Every byte accounted for, the extra fields, the directory's bounds, disks.
  Gap,
  ExtraMalformed,
  ExtraDuplicate,
  Zip64Extensible,
  DescriptorUnexpected,
  DirectoryBounds,
  DiskMismatch,
  // The walk of local headers against the directory.
  EndRecordMissing,
  StreamMismatch,
  StreamOrder,
  StreamDesync,
  // The rules of PyPI's upload check, with --check=pypi only.
  PypiRule,
  PypiVerdict,
};
inline constexpr std::size_t CheckCount = static_cast<std::size_t>(CheckId::PypiVerdict) + 1;


// The passes of CheckArchive, in the order they run, as bits: a check that
// more than one pass finds has their bits together.
enum Pass : uint16_t {
  ArchiveEndsPass = 1 << 0,     // the bytes after the end record, the directory's two offsets
  Zip64RecordsPass = 1 << 1,    // the Zip64 end record and its locator against the classic record
  DirectoryPass = 1 << 2,       // each central header alone, in directory order
  EntryCountPass = 1 << 3,      // the headers the directory's bytes hold against the count
  LocalHeadersPass = 1 << 4,    // each local header and its span, in offset order
  UncoveredBytesPass = 1 << 5,  // the bytes no entry and no record covers
  DuplicateNamesPass = 1 << 6,  // the names against each other
  StreamPass = 1 << 7,          // the walk of local headers, front to back, against the directory
  PypiPass = 1 << 8,            // with --check=pypi: the records from byte 0 against PyPI's rules
};

struct CheckRow {
  CheckId Id;
  std::string_view Name;
  Severity Level;
  uint16_t FoundBy;  // Pass bits
  std::string_view Summary;
};

inline constexpr std::array<CheckRow, CheckCount> Registry{{
    {CheckId::LocalMissing, "local-missing", Severity::Error, LocalHeadersPass,
     "no local header at an entry's offset, or one cut short by the end of the file"},
    {CheckId::LocalMismatch, "local-mismatch", Severity::Error, LocalHeadersPass,
     "the local header disagrees with the central one"},
    {CheckId::DescriptorMismatch, "descriptor-mismatch", Severity::Error, LocalHeadersPass,
     "the data descriptor is missing or disagrees with the central header"},
    {CheckId::Overlap, "overlap", Severity::Error, LocalHeadersPass, "two entries' spans overlap"},
    {CheckId::OverlapDirectory, "overlap-directory", Severity::Error, LocalHeadersPass,
     "an entry's span reaches into the central directory or the end records"},
    {CheckId::OrphanLocal, "orphan-local", Severity::Warning, UncoveredBytesPass,
     "a local header signature in bytes that no entry and no record covers"},
    {CheckId::EndRecordAmbiguous, "end-record-ambiguous", Severity::Error, UncoveredBytesPass,
     "another end record points at a central header"},
    {CheckId::DirectoryOffsetAmbiguous, "directory-offset-ambiguous", Severity::Error, ArchiveEndsPass,
     "both the stated and the adjusted directory offsets hold a central header"},
    {CheckId::CountMismatch, "count-mismatch", Severity::Error, EntryCountPass,
     "the directory holds another number of headers than the end record counts"},
    {CheckId::Zip64Mismatch, "zip64-mismatch", Severity::Error, Zip64RecordsPass | DirectoryPass | LocalHeadersPass,
     "the Zip64 records disagree with the classic ones, or a header has two Zip64 blocks"},
    {CheckId::BytesBefore, "bytes-before", Severity::Info, LocalHeadersPass,
     "bytes before the first local header: a stub or a self-extractor"},
    {CheckId::BytesAfter, "bytes-after", Severity::Warning, ArchiveEndsPass,
     "bytes after the end record and its comment"},
    {CheckId::DuplicateName, "duplicate-name", Severity::Error, DuplicateNamesPass,
     "two entries with the same name"},
    {CheckId::DuplicateNameFolded, "duplicate-name-folded", Severity::Warning, DuplicateNamesPass,
     "two names that one case-insensitive, normalising file system stores as one file"},
    {CheckId::UnsafePath, "unsafe-path", Severity::Error, DirectoryPass,
     "a name that an extractor writes outside its folder"},
    {CheckId::OddPath, "odd-path", Severity::Warning, DirectoryPass, "a name that extractors tidy differently"},
    {CheckId::ControlInName, "control-in-name", Severity::Warning, DirectoryPass,
     "a control or format character in a name"},
    {CheckId::Utf8Invalid, "utf8-invalid", Severity::Warning, DirectoryPass,
     "a name marked UTF-8 whose bytes are not UTF-8"},
    {CheckId::UnicodePathIgnored, "unicode-path-ignored", Severity::Warning, DirectoryPass,
     "a Unicode Path block ignored for its version or CRC-32"},
    {CheckId::DirectoryMismatch, "directory-mismatch", Severity::Warning, DirectoryPass,
     "a directory's name and marks disagree"},
    {CheckId::DataPastEnd, "data-past-end", Severity::Error, LocalHeadersPass,
     "an entry's data runs past the directory's start or the end of the file"},
    {CheckId::NestedArchive, "nested-archive", Severity::Info, LocalHeadersPass,
     "a stored member whose data begins with a local header signature: an archive in the archive"},
    {CheckId::Gap, "gap", Severity::Error, UncoveredBytesPass,
     "bytes that no entry and no record covers, between the first local header and the end"},
    {CheckId::ExtraMalformed, "extra-malformed", Severity::Error, DirectoryPass | LocalHeadersPass,
     "an extra block that runs past its extra field, or a field that ends in a partial block header"},
    {CheckId::ExtraDuplicate, "extra-duplicate", Severity::Error, DirectoryPass | LocalHeadersPass,
     "one extra block id twice in one header"},
    {CheckId::Zip64Extensible, "zip64-extensible", Severity::Warning, Zip64RecordsPass,
     "a Zip64 end record that holds extensible data"},
    {CheckId::DescriptorUnexpected, "descriptor-unexpected", Severity::Error, UncoveredBytesPass,
     "a data descriptor after the data of an entry whose flag bit 3 is clear"},
    {CheckId::DirectoryBounds, "directory-bounds", Severity::Error, EntryCountPass,
     "the directory's stated size and offset do not hold its central headers exactly"},
    {CheckId::DiskMismatch, "disk-mismatch", Severity::Error, ArchiveEndsPass | DirectoryPass,
     "disk numbers other than 0: a piece of a split or spanned archive"},
    {CheckId::EndRecordMissing, "end-record-missing", Severity::Error, StreamPass,
     "no end record: the file is cut short, or its directory is lost"},
    {CheckId::StreamMismatch, "stream-mismatch", Severity::Error, StreamPass,
     "a streaming reader sees an entry the directory does not list, or another name or size"},
    {CheckId::StreamOrder, "stream-order", Severity::Info, StreamPass,
     "the local headers stand in another order than the directory lists them"},
    {CheckId::StreamDesync, "stream-desync", Severity::Error, StreamPass,
     "a stored entry with flag bit 3 whose data holds a descriptor that ends it early for a streaming reader"},
    {CheckId::PypiRule, "pypi-rule", Severity::Error, PypiPass,
     "with --check=pypi: a rule of PyPI's upload check that the archive breaks, named in the finding"},
    {CheckId::PypiVerdict, "pypi-verdict", Severity::Info, PypiPass,
     "with --check=pypi: PyPI's verdict, accepted or rejected"},
}};

// Each row stands at its id's place, so that an id finds its row by index.
constexpr bool RowsInIdOrder() {
  for (std::size_t slot = 0; slot < Registry.size(); ++slot) {
    if (static_cast<std::size_t>(Registry[slot].Id) != slot) return false;
  }
  return true;
}
static_assert(Registry.size() == CheckCount, "one registry row per check");
static_assert(RowsInIdOrder(), "the registry's rows stand in the order of CheckId");

constexpr const CheckRow& RowOf(CheckId check) { return Registry[static_cast<std::size_t>(check)]; }
// The check's stable id ("local-missing", "overlap", ...) and its severity.
constexpr std::string_view CheckName(CheckId check) { return RowOf(check).Name; }
constexpr Severity CheckSeverity(CheckId check) { return RowOf(check).Level; }
// Whether a finding of check may have severity: its check's, or, for the
// bytes after the end record that are a tape block's zero padding, info.
constexpr bool SeverityFits(CheckId check, Severity severity) {
  return severity == CheckSeverity(check) || (check == CheckId::BytesAfter && severity == Severity::Info);
}
// The check whose id is name, or none.
const CheckRow* CheckNamed(std::string_view name);
// "error", "warning" or "info".
std::string_view SeverityName(Severity severity);

}  // namespace checks
