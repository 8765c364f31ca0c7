// The Zip64 and Unicode blocks of an extra field.
#include "zipdir/extra_blocks.h"

#include <type_traits>

#include "zipdir/format.h"
#include "zipdir/utf8_text.h"

namespace zipdir {

// The facts hold views into field, not copies, so the bytes behind field must outlive them.
ExtraFacts ReadExtraFacts(std::string_view field) {
  ExtraFacts facts;
  ForEachExtraBlock(field, [&](const ExtraBlockView& block) {
    if (block.HeaderId == Zip64ExtraId) {
      if (facts.Zip64Blocks++ == 0) facts.Zip64Data = block.Data;
    } else if (block.HeaderId == UnicodePathExtraId && !facts.HasUnicodePath) {
      // The flag, not the data, marks the block as seen, so an empty first block still shuts out
      // later ones.
      facts.HasUnicodePath = true;
      facts.UnicodePathData = block.Data;
    } else if (block.HeaderId == UnicodeCommentExtraId && !facts.HasUnicodeComment) {
      facts.HasUnicodeComment = true;
      facts.UnicodeCommentData = block.Data;
    }
  });
  return facts;
}

Zip64Values TakeZip64Values(std::string_view data, const Zip64Values& stored) {
  Zip64Values values = stored;
  if (data.empty()) return values;
  std::size_t at = 0;
  auto take = [&](bool saturated, std::size_t width, auto& value) {
    if (!saturated) return;
    if (at + width > data.size()) {
      // With 12 bytes of data and both sizes and the disk saturated, the first size takes 8, the
      // second would need 16, and at becomes 13; the 4 bytes left are then not misread as the
      // start disk.
      at = data.size() + 1;  // nothing after a missing field is taken
      return;
    }
    const uint64_t read = width == 8 ? Le64At(BytesOf(data), at) : Le32At(BytesOf(data), at);
    value = static_cast<std::remove_reference_t<decltype(value)>>(read);
    at += width;
  };
  // The calls share at, so their order is the layout: if only the offset is saturated, it is read
  // from byte 0.
  take(stored.UncompressedSize == Saturated32, 8, values.UncompressedSize);
  take(stored.CompressedSize == Saturated32, 8, values.CompressedSize);
  take(stored.LocalHeaderOffset == Saturated32, 8, values.LocalHeaderOffset);
  take(stored.DiskStart == Saturated16, 4, values.DiskStart);
  return values;
}

std::optional<Zip64Sizes> TakeLocalZip64Sizes(std::string_view data) {
  if (data.size() < 16) return std::nullopt;
  return Zip64Sizes{Le64At(BytesOf(data), 0), Le64At(BytesOf(data), 8)};
}

std::optional<std::string_view> UnicodeText(std::string_view data, std::string_view stored,
                                            uint16_t storedLength) {
  // Five bytes are the version and the CRC-32; a stored text cut short is refused before its CRC
  // is computed.
  if (data.size() < 5 || static_cast<uint8_t>(data[0]) != 1 || stored.size() != storedLength) {
    return std::nullopt;
  }
  if (Le32At(BytesOf(data), 1) != Crc32(stored)) return std::nullopt;
  // Data of exactly 5 bytes gives an empty text, which is distinct from nullopt.
  return data.substr(5);
}

}  // namespace zipdir
