/*
 * Checks one central header at a time, from fields already parsed, and reports what could make
 * readers or extractors disagree about the entry. CheckCentralEntry drives it: extra field first,
 * then the encoding of the names, then the paths they spell, then whether name, sizes and
 * attributes agree on the entry being a directory. An entry can carry a stored name and a Unicode
 * Path name, and readers differ in which they take, so both are examined. Findings go into the
 * shared CheckState through AddFinding, and no step depends on a finding made by an earlier one.
 */
#include "checks/entry_checks.h"

#include <string>
#include <string_view>

#include "checks/extra_fields.h"
#include "checks/name_checks.h"
#include "checks/name_text.h"
#include "zipdir/format.h"
#include "zipdir/utf8_text.h"

namespace checks {

namespace {

using zipdir::CentralEntry;

ByteRange NameRange(const CentralEntry& central) {
  // The name follows the fixed 46-byte header: at Position 1000 with NameLength 5 the range is
  // 1046 to 1051, its end excluded.
  const auto start = static_cast<uint64_t>(central.Position) + zipdir::CentralHeaderSize;
  return ByteRange{start, start + central.Header.NameLength};
}

ByteRange HeaderRange(const CentralEntry& central) {
  return ByteRange{static_cast<uint64_t>(central.Position), static_cast<uint64_t>(central.End)};
}

// The name checks on one name; which says which name it is.
void CheckName(CheckState& state, const CentralEntry& central, uint64_t number, std::string_view name,
               std::string_view which) {
  const ByteRange range = NameRange(central);
  // Unsafe and Odd are tested separately, so one name can give both findings.
  const PathReasons path = ReadPathReasons(name);
  // Built only for a finding: most names have none.
  const auto named = [&] { return std::string(which) + " " + NameText(name); };
  if (!path.Unsafe.empty()) {
    AddFinding(state, CheckId::UnsafePath, {number}, {range},
               named() + " has " + std::string(path.Unsafe) + ": an extractor may write outside its folder.");
  }
  if (!path.Odd.empty()) {
    AddFinding(state, CheckId::OddPath, {number}, {range},
               named() + " has " + std::string(path.Odd) + ": extractors tidy or refuse such a name each their own way.");
  }
  if (const std::string_view reason = ControlReason(name); !reason.empty()) {
    AddFinding(state, CheckId::ControlInName, {number}, {range},
               named() + " holds " + std::string(reason) +
                   ", shown replaced but written by an extractor.");
  }
}

void CheckUnicodePath(CheckState& state, const CentralEntry& central, uint64_t number) {
  const zipdir::ExtraFacts& extra = central.Extra;
  if (!extra.HasUnicodePath) return;
  const std::string_view data = extra.UnicodePathData;
  const ByteRange range = HeaderRange(central);
  // UnicodeName is set only when the block was accepted, so here the cause of its refusal is
  // worked out again by elimination: under 5 bytes there is no room for the version byte and the
  // CRC-32, then a version other than 1, and what remains is the CRC-32. The length test must come
  // before data[0] is read.
  if (!central.UnicodeName) {
    std::string why = "it is too short";
    if (data.size() >= 5) {
      why = static_cast<uint8_t>(data[0]) != 1
                ? "its version is " + Decimal(static_cast<uint8_t>(data[0])) + ", not 1"
                : "its CRC-32 is not that of the stored name";
    }
    AddFinding(state, CheckId::UnicodePathIgnored, {number}, {range},
               "The Unicode Path block was ignored because " + why + "; other readers may use its name.");
  }
  // Applies to accepted and ignored blocks alike. The size test also guards substr(5), which
  // throws on shorter data; exactly 5 bytes leave an empty name.
  if (data.size() >= 5 && !zipdir::IsUtf8(data.substr(5))) {
    AddFinding(state, CheckId::Utf8Invalid, {number}, {range},
               "The Unicode Path block's name is not valid UTF-8.");
  }
}

// Reports at most one mismatch per entry: each branch that finds one returns or excludes the next.
void CheckDirectoryMarks(CheckState& state, const CentralEntry& central, uint64_t number) {
  const std::string_view name = central.ShownName();
  // A backslash counts as a separator too. The empty test comes first because back() on an empty
  // name is undefined.
  const bool endsAsDirectory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  const ByteRange range = HeaderRange(central);
  if (endsAsDirectory && central.UncompressedSize != 0) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The name ends in a separator, as a directory's does, but the uncompressed size is " +
                   Decimal(central.UncompressedSize) + ".");
    return;
  }
  // A directory holds no data: its CRC-32 and compressed size are 0, but for
  // the 2 bytes of an empty deflate stream that jar writes for META-INF/.
  const bool emptyDeflate = central.Header.Method == 8 && central.CompressedSize <= 2;
  // The uncompressed size is 0 by now. Method 8 with 2 compressed bytes and CRC-32 0 passes, while
  // method 0 with the same 2 bytes is reported, and so is a nonzero CRC-32 under either method.
  if (endsAsDirectory && (central.Header.Crc32 != 0 || (central.CompressedSize != 0 && !emptyDeflate))) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The name ends in a separator, as a directory's does, but its CRC-32 is " +
                   Hex32(central.Header.Crc32) + " and its compressed size " + Decimal(central.CompressedSize) +
                   ": an extractor may write it as a file, or the data of a file under a directory's name.");
    return;
  }
  if (endsAsDirectory) return;
  // From here the name has no trailing separator, and the attributes are asked whether they claim
  // a directory all the same. The Unix mode counts only where the host that made the entry keeps
  // one, and the mask leaves its type bits, so permissions don't matter.
  const uint32_t attributes = central.Header.ExternalAttr;
  if ((attributes & zipdir::DosDirectoryAttribute) != 0) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The MS-DOS directory attribute is set on a name without a trailing '/'.");
  } else if (zipdir::HostKeepsUnixMode(zipdir::HostOf(central.Header.VersionMadeBy)) &&
             (zipdir::UnixModeOf(attributes) & zipdir::UnixTypeMask) == zipdir::UnixDirectoryType) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The Unix mode is that of a directory, on a name without a trailing '/'.");
  }
}

}  // namespace

// The number is the entry's 1-based place, as findings name entries.
void CheckCentralEntry(CheckState& state, const CentralEntry& central, uint64_t number) {
  if (!central.ExtraField.empty()) {
    ExtraFieldPlace place;
    place.Number = number;
    // The extra field begins right after the name, so offsets inside it can be turned into file
    // offsets: 1000 + 46 + 5 gives 1051.
    place.Start = static_cast<uint64_t>(central.Position) + zipdir::CentralHeaderSize + central.Header.NameLength;
    place.Entry = "entry " + Decimal(number) + " " + NameText(central.ShownName());
    CheckExtraField(state, central.ExtraField, place);
  }
  if (central.Extra.Zip64Blocks > 1) {
    AddFinding(state, CheckId::Zip64Mismatch, {number}, {HeaderRange(central)},
               "The central header holds " + Decimal(static_cast<uint64_t>(central.Extra.Zip64Blocks)) +
                   " Zip64 extra blocks; readers may take the values of either.");
  }
  // Tests the stored bytes, not the shown name, since bit 11 describes the header's own name
  // field.
  if ((central.Header.Flags & zipdir::Utf8Flag) != 0 && !zipdir::IsUtf8(central.StoredName)) {
    AddFinding(state, CheckId::Utf8Invalid, {number}, {NameRange(central)},
               "Bit 11 marks the name as UTF-8, but its bytes are not valid UTF-8.");
  }
  CheckUnicodePath(state, central, number);
  CheckName(state, central, number, central.ShownName(), central.UnicodeName ? "The Unicode Path name" : "The name");
  // Readers that pass over the Unicode Path block write the stored name, so it is checked as well,
  // but only when it differs; equal names would give each finding twice.
  if (central.UnicodeName && central.StoredName != *central.UnicodeName) {
    CheckName(state, central, number, central.StoredName, "The stored name");
  }
  // A Unicode Path block this reader ignores (its version or CRC-32) is
  // still taken by others: bsdtar takes one of version 2.
  const std::string_view ignored = central.Extra.UnicodePathData;
  // More than 5 bytes means at least one byte of name follows the version and CRC-32.
  if (!central.UnicodeName && central.Extra.HasUnicodePath && ignored.size() > 5) {
    const PathReasons path = ReadPathReasons(ignored.substr(5));
    const std::string which = "The ignored Unicode Path name " + NameText(ignored.substr(5)) + ", which some readers take,";
    if (!path.Unsafe.empty()) {
      AddFinding(state, CheckId::UnsafePath, {number}, {NameRange(central)},
                 which + " has " + std::string(path.Unsafe) + ": an extractor may write outside its folder.");
    }
    if (!path.Odd.empty()) {
      AddFinding(state, CheckId::OddPath, {number}, {NameRange(central)},
                 which + " has " + std::string(path.Odd) + ": extractors tidy or refuse such a name each their own way.");
    }
  }
  CheckDirectoryMarks(state, central, number);
}

}  // namespace checks
