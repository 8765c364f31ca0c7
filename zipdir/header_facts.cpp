/*
 * Reads a central or local header through a byte window into a facts struct. Both readers ask
 * twice: for the fixed part, which gives the lengths, then for the whole header. Since the second
 * request may move the window, the views they keep come from the second alone. A header that is
 * cut short or lacks its signature resets the facts, so no view of the entry read before stays
 * behind. The extra field of either header goes through the same walk, and its Zip64 block
 * replaces saturated sizes.
 */
#include "zipdir/header_facts.h"

#include <cstdint>
#include <optional>

#include "zipdir/central_directory.h"
#include "zipdir/check_state.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace

ExtraFacts ReadExtraFacts(std::string_view extra) {
  ExtraFacts facts;
  ForEachExtraBlock(extra, [&](const ExtraBlockView& block) {
    // The count goes up for each Zip64 block, but the data is taken at count 0 only: two blocks
    // give Zip64Blocks 2 and the data of the first.
    if (block.HeaderId == Zip64ExtraId && facts.Zip64Blocks++ == 0) facts.Zip64Data = block.Data;
    if (block.HeaderId == UnicodePathExtraId && !facts.HasUnicodePath) {
      facts.HasUnicodePath = true;
      facts.UnicodePathData = block.Data;
    }
  });
  return facts;
}

void ReadCentralFacts(CentralFacts& facts, ByteWindow& window, const FileHandle& file, int64_t position,
                      int64_t bytesBefore) {
  const std::string_view fixed = WindowBytes(window, file, position, CentralHeaderSize, CheckOperation);
  const auto* bytes = reinterpret_cast<const uint8_t(*)[CentralHeaderSize]>(fixed.data());
  // The size is tested first, so a short view is not read through bytes.
  if (fixed.size() < CentralHeaderSize || Le32At(*bytes, 0) != CentralSignature) {
    facts = CentralFacts{};
    facts.Position = position;
    // Under a wrong signature the fields are still decoded, but Present stays false.
    if (fixed.size() >= CentralHeaderSize) DecodeCentralHeader(*bytes, facts.Header);
    return;
  }
  CentralHeader& header = facts.Header;
  DecodeCentralHeader(*bytes, header);
  const std::size_t variable = std::size_t{header.NameLength} + header.ExtraLength;
  const std::string_view whole = WindowBytes(window, file, position, CentralHeaderSize + variable, CheckOperation);
  if (whole.size() < CentralHeaderSize + variable) {
    // header refers into facts, so it is copied before the reset below would clear it.
    const CentralHeader decoded = header;
    facts = CentralFacts{};
    facts.Position = position;
    facts.Header = decoded;
    return;
  }
  // Every field is set here: the walk reads each header into the same facts.
  facts.Present = true;
  facts.Position = position;
  // The comment is counted but not read: at position 1000 with name 5, extra 4 and comment 3, End
  // is 1000 + 46 + 9 + 3 = 1058.
  facts.End = position + static_cast<int64_t>(CentralHeaderSize + variable + header.CommentLength);
  facts.StoredName = whole.substr(CentralHeaderSize, header.NameLength);
  facts.Extra = ReadExtraFacts(whole.substr(CentralHeaderSize + header.NameLength));
  const Zip64Values values = TakeZip64Values(facts.Extra.Zip64Data, header);
  facts.CompressedSize = values.CompressedSize;
  facts.UncompressedSize = values.UncompressedSize;
  facts.LocalOffset = values.LocalHeaderOffset + static_cast<uint64_t>(bytesBefore);
  const std::optional<std::string_view> unicodeName =
      facts.Extra.HasUnicodePath ? UnicodeText(facts.Extra.UnicodePathData, facts.StoredName, header.NameLength)
                                 : std::nullopt;
  facts.UnicodePathUsed = unicodeName.has_value();
  // Without a usable block this clears the name left by the header read before.
  facts.UnicodeName = unicodeName.value_or(std::string_view());
}

CentralFacts ReadCentralFacts(ByteWindow& window, const FileHandle& file, int64_t position, int64_t bytesBefore) {
  CentralFacts facts;
  ReadCentralFacts(facts, window, file, position, bytesBefore);
  return facts;
}

void ReadLocalFacts(LocalFacts& facts, ByteWindow& window, const FileHandle& file, uint64_t offset) {
  const auto position = static_cast<int64_t>(offset);
  // Keeps position + LocalHeaderSize within int64_t; a larger offset reads as no bytes and so as
  // no signature.
  const std::string_view fixed = offset > static_cast<uint64_t>(INT64_MAX) - LocalHeaderSize
                                     ? std::string_view()
                                     : WindowBytes(window, file, position, LocalHeaderSize, CheckOperation);
  const bool signatureFound = fixed.size() >= 4 && Le32At(BytesOf(fixed), 0) == LocalSignature;
  const uint8_t* bytes = BytesOf(fixed);
  // The name and extra lengths stand at 26 and 28: 8 and 4 give 30 + 8 + 4 = 42. A 0 marks a fixed
  // part that is not whole.
  const std::size_t whole =
      fixed.size() < LocalHeaderSize ? 0 : LocalHeaderSize + Le16At(bytes, 26) + Le16At(bytes, 28);
  const std::string_view all =
      signatureFound && whole > 0 ? WindowBytes(window, file, position, whole, CheckOperation) : std::string_view();
  if (!signatureFound || whole == 0 || all.size() < whole) {
    facts = LocalFacts{};
    facts.SignatureFound = signatureFound;
    return;
  }
  // Every field is set here: the walk reads each local header into the same facts.
  bytes = BytesOf(all);
  const uint16_t nameLength = Le16At(bytes, 26);
  facts.Present = true;
  facts.SignatureFound = true;
  facts.Flags = Le16At(bytes, 6);
  facts.Method = Le16At(bytes, 8);
  facts.Time = Le16At(bytes, 10);
  facts.Date = Le16At(bytes, 12);
  facts.Crc32 = Le32At(bytes, 14);
  facts.StoredCompressed = Le32At(bytes, 18);
  facts.StoredUncompressed = Le32At(bytes, 22);
  facts.Name = all.substr(LocalHeaderSize, nameLength);
  facts.Extra = ReadExtraFacts(all.substr(LocalHeaderSize + nameLength));
  facts.CompressedSize = facts.StoredCompressed;
  facts.UncompressedSize = facts.StoredUncompressed;
  // A local Zip64 block holds both sizes, the uncompressed one first,
  // whichever of them the header saturates.
  const std::string_view zip64 = facts.Extra.Zip64Data;
  if (zip64.size() >= 16) {
    // Each size is replaced on its own, so a header that saturates one keeps the stored value of
    // the other.
    if (facts.StoredUncompressed == Saturated32) facts.UncompressedSize = Le64At(BytesOf(zip64), 0);
    if (facts.StoredCompressed == Saturated32) facts.CompressedSize = Le64At(BytesOf(zip64), 8);
  }
  facts.DataStart = offset + whole;
}

}  // namespace zipdir
