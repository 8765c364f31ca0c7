#include "zipdir/header_facts.h"

#include <cstdint>

#include "zipdir/check_state.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The Zip64 block's 64-bit values in order, each taken where saturated says
// so; a value the block is too short for keeps the stored one, and so do the
// values after it.
void TakeZip64(std::string_view data, bool uncompressedSaturated, bool compressedSaturated,
               bool offsetSaturated, uint64_t& uncompressed, uint64_t& compressed, uint64_t& offset) {
  std::size_t at = 0;
  bool tooShort = false;
  auto take = [&](bool saturated, uint64_t& value) {
    if (!saturated || tooShort) return;
    if (at + 8 > data.size()) {
      tooShort = true;
      return;
    }
    value = Le64At(BytesOf(data), at);
    at += 8;
  };
  take(uncompressedSaturated, uncompressed);
  take(compressedSaturated, compressed);
  take(offsetSaturated, offset);
}

}  // namespace

ExtraFacts ReadExtraFacts(std::string_view extra) {
  ExtraFacts facts;
  while (extra.size() >= 4) {
    const uint16_t id = Le16At(BytesOf(extra), 0);
    const std::size_t size = Le16At(BytesOf(extra), 2);
    extra.remove_prefix(4);
    const std::string_view data = extra.substr(0, size < extra.size() ? size : extra.size());
    if (id == Zip64ExtraId && facts.Zip64Blocks++ == 0) facts.Zip64Data = data;
    if (id == UnicodePathExtraId && !facts.HasUnicodePath) {
      facts.HasUnicodePath = true;
      facts.UnicodePathData = data;
    }
    extra.remove_prefix(data.size());
  }
  return facts;
}

bool UnicodePathValid(std::string_view data, std::string_view stored) {
  return data.size() >= 5 && static_cast<uint8_t>(data[0]) == 1 && Le32At(BytesOf(data), 1) == Crc32(stored);
}

void ReadCentralFacts(CentralFacts& facts, ByteWindow& window, const FileHandle& file, int64_t position,
                      int64_t bytesBefore) {
  const std::string_view fixed = WindowBytes(window, file, position, CentralHeaderSize, CheckOperation);
  const auto* bytes = reinterpret_cast<const uint8_t(*)[CentralHeaderSize]>(fixed.data());
  if (fixed.size() < CentralHeaderSize || Le32At(*bytes, 0) != CentralSignature) {
    facts = CentralFacts{};
    facts.Position = position;
    if (fixed.size() >= CentralHeaderSize) DecodeCentralHeader(*bytes, facts.Header);
    return;
  }
  CentralHeader& header = facts.Header;
  DecodeCentralHeader(*bytes, header);
  const std::size_t variable = std::size_t{header.NameLength} + header.ExtraLength;
  const std::string_view whole = WindowBytes(window, file, position, CentralHeaderSize + variable, CheckOperation);
  if (whole.size() < CentralHeaderSize + variable) {
    const CentralHeader decoded = header;
    facts = CentralFacts{};
    facts.Position = position;
    facts.Header = decoded;
    return;
  }
  // Every field is set here: the walk reads each header into the same facts.
  facts.Present = true;
  facts.Position = position;
  facts.End = position + static_cast<int64_t>(CentralHeaderSize + variable + header.CommentLength);
  facts.StoredName = whole.substr(CentralHeaderSize, header.NameLength);
  facts.Extra = ReadExtraFacts(whole.substr(CentralHeaderSize + header.NameLength));
  facts.CompressedSize = header.CompressedSize;
  facts.UncompressedSize = header.UncompressedSize;
  facts.LocalOffset = header.LocalHeaderOffset;
  TakeZip64(facts.Extra.Zip64Data, header.UncompressedSize == Saturated32, header.CompressedSize == Saturated32,
            header.LocalHeaderOffset == Saturated32, facts.UncompressedSize, facts.CompressedSize,
            facts.LocalOffset);
  facts.LocalOffset += static_cast<uint64_t>(bytesBefore);
  facts.UnicodePathUsed =
      facts.Extra.HasUnicodePath && UnicodePathValid(facts.Extra.UnicodePathData, facts.StoredName);
  facts.UnicodeName = facts.UnicodePathUsed ? facts.Extra.UnicodePathData.substr(5) : std::string_view();
}

CentralFacts ReadCentralFacts(ByteWindow& window, const FileHandle& file, int64_t position, int64_t bytesBefore) {
  CentralFacts facts;
  ReadCentralFacts(facts, window, file, position, bytesBefore);
  return facts;
}

void ReadLocalFacts(LocalFacts& facts, ByteWindow& window, const FileHandle& file, uint64_t offset) {
  const auto position = static_cast<int64_t>(offset);
  const std::string_view fixed = offset > static_cast<uint64_t>(INT64_MAX) - LocalHeaderSize
                                     ? std::string_view()
                                     : WindowBytes(window, file, position, LocalHeaderSize, CheckOperation);
  const bool signatureFound = fixed.size() >= 4 && Le32At(BytesOf(fixed), 0) == LocalSignature;
  const uint8_t* bytes = BytesOf(fixed);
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
    if (facts.StoredUncompressed == Saturated32) facts.UncompressedSize = Le64At(BytesOf(zip64), 0);
    if (facts.StoredCompressed == Saturated32) facts.CompressedSize = Le64At(BytesOf(zip64), 8);
  }
  facts.DataStart = offset + whole;
}

}  // namespace zipdir
