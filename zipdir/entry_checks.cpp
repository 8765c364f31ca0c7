/*
 * Judges one central directory entry from facts already read and records what is odd about it as
 * findings in the state. CheckCentralEntry looks at the Zip64 blocks and the UTF-8 flag first,
 * then at the Unicode Path block, the shown name, the stored name where it differs, and the
 * directory marks. These steps do not depend on each other's results, so one entry may yield
 * several findings.
 */
#include "zipdir/entry_checks.h"

#include <string>
#include <string_view>

#include "zipdir/name_checks.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

constexpr uint32_t DosDirectoryAttribute = 0x10;
constexpr uint32_t UnixTypeMask = 0170000;
constexpr uint32_t UnixDirectoryType = 0040000;
constexpr uint8_t UnixHost = 3;
constexpr uint8_t MacOsHost = 19;

// The name follows the fixed 46 bytes of the header: a 9-byte name in a header at 1000 covers 1046
// up to, but not including, 1055.
ByteRange NameRange(const CentralFacts& facts) {
  const auto start = static_cast<uint64_t>(facts.Position) + CentralHeaderSize;
  return ByteRange{start, start + facts.Header.NameLength};
}

ByteRange HeaderRange(const CentralFacts& facts) {
  return ByteRange{static_cast<uint64_t>(facts.Position), static_cast<uint64_t>(facts.End)};
}

// The name checks on one name; which says which name it is.
void CheckName(CheckState& state, const CentralFacts& facts, uint64_t number, std::string_view name,
               std::string_view which) {
  // This is the stored name's place even when name comes from the Unicode Path block.
  const ByteRange range = NameRange(facts);
  const PathReasons path = ReadPathReasons(name);
  if (!path.Unsafe.empty()) {
    AddFinding(state, CheckId::UnsafePath, {number}, {range},
               std::string(which) + " has " + std::string(path.Unsafe) + ": an extractor may write outside its folder.");
  }
  if (!path.Odd.empty()) {
    AddFinding(state, CheckId::OddPath, {number}, {range},
               std::string(which) + " has " + std::string(path.Odd) + ", which extractors tidy differently.");
  }
  if (const std::string_view reason = ControlReason(name); !reason.empty()) {
    AddFinding(state, CheckId::ControlInName, {number}, {range},
               std::string(which) + " holds " + std::string(reason) +
                   ", shown replaced but written by an extractor.");
  }
}

void CheckUnicodePath(CheckState& state, const CentralFacts& facts, uint64_t number) {
  const ExtraFacts& extra = facts.Extra;
  if (!extra.HasUnicodePath) return;
  const std::string_view data = extra.UnicodePathData;
  const ByteRange range = HeaderRange(facts);
  if (!facts.UnicodePathUsed) {
    std::string why = "it is too short";
    // The version and the CRC-32 take 5 bytes, so a shorter block is judged by its length alone.
    // The version comes next, and the CRC-32 is blamed when neither explains it.
    if (data.size() >= 5) {
      why = static_cast<uint8_t>(data[0]) != 1
                ? "its version is " + Decimal(static_cast<uint8_t>(data[0])) + ", not 1"
                : "its CRC-32 is not that of the stored name";
    }
    AddFinding(state, CheckId::UnicodePathIgnored, {number}, {range},
               "The Unicode Path block was ignored because " + why + "; other readers may use its name.");
  }
  // An ignored block is tested too, since other readers may use its name.
  if (data.size() >= 5 && !IsUtf8(data.substr(5))) {
    AddFinding(state, CheckId::Utf8Invalid, {number}, {range},
               "The Unicode Path block's name is not valid UTF-8.");
  }
}

void CheckDirectoryMarks(CheckState& state, const CentralFacts& facts, uint64_t number) {
  const std::string_view name = facts.ShownName();
  // The empty test must come first, because back() needs a character.
  const bool endsAsDirectory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  const ByteRange range = HeaderRange(facts);
  if (endsAsDirectory && facts.UncompressedSize != 0) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The name ends in a separator, as a directory's does, but the uncompressed size is " +
                   Decimal(facts.UncompressedSize) + ".");
    return;
  }
  if (endsAsDirectory) return;
  const uint32_t attributes = facts.Header.ExternalAttr;
  const auto host = static_cast<uint8_t>(facts.Header.VersionMadeBy >> 8);
  // The Unix mode is the upper half of the attributes: 0x41ED0000 gives 040755, whose type bits
  // are 0040000. It is read only for hosts 3 and 19, and only when the MS-DOS bit is clear, so an
  // entry with both marks gets one finding.
  if ((attributes & DosDirectoryAttribute) != 0) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The MS-DOS directory attribute is set on a name without a trailing '/'.");
  } else if ((host == UnixHost || host == MacOsHost) && ((attributes >> 16) & UnixTypeMask) == UnixDirectoryType) {
    AddFinding(state, CheckId::DirectoryMismatch, {number}, {range},
               "The Unix mode is that of a directory, on a name without a trailing '/'.");
  }
}

}  // namespace

void CheckCentralEntry(CheckState& state, const CentralFacts& facts, uint64_t number) {
  if (facts.Extra.Zip64Blocks > 1) {
    AddFinding(state, CheckId::Zip64Mismatch, {number}, {HeaderRange(facts)},
               "The central header holds " + Decimal(static_cast<uint64_t>(facts.Extra.Zip64Blocks)) +
                   " Zip64 extra blocks; readers may take the values of either.");
  }
  // The flag speaks of the stored bytes, so those are tested, not the shown name.
  if ((facts.Header.Flags & Utf8Flag) != 0 && !IsUtf8(facts.StoredName)) {
    AddFinding(state, CheckId::Utf8Invalid, {number}, {NameRange(facts)},
               "Bit 11 marks the name as UTF-8, but its bytes are not valid UTF-8.");
  }
  CheckUnicodePath(state, facts, number);
  CheckName(state, facts, number, facts.ShownName(), facts.UnicodePathUsed ? "The Unicode Path name" : "The name");
  // A reader that passes over the Unicode Path block uses the stored name, so that is checked as
  // well; equal names would only repeat the same findings.
  if (facts.UnicodePathUsed && facts.StoredName != facts.UnicodeName) {
    CheckName(state, facts, number, facts.StoredName, "The stored name");
  }
  CheckDirectoryMarks(state, facts, number);
}

}  // namespace zipdir
