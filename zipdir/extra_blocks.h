// The blocks of an extra field: the walk over them, and the blocks that say
// what a header's fixed fields cannot (the Zip64 block's 64-bit values and
// the Info-ZIP Unicode blocks' UTF-8 texts). Plain functions over the bytes
// as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zipdir/byte_order.h"

namespace zipdir {

// One block of an extra field: its header id, the data size it declares, and
// its data, as far as the field holds it (a block may declare more than is
// left).
struct ExtraBlockView {
  uint16_t HeaderId;
  std::string_view Data;
  uint16_t DeclaredSize;
};

// Calls visit with each block of field in order; fewer than 4 bytes left, too
// few for a block header, end it.
template <typename Visit>
void ForEachExtraBlock(std::string_view field, Visit visit) {
  while (field.size() >= 4) {
    const uint8_t* bytes = BytesOf(field);
    const uint16_t id = Le16At(bytes, 0);
    const std::size_t size = Le16At(bytes, 2);
    field.remove_prefix(4);
    const std::size_t held = size < field.size() ? size : field.size();
    visit(ExtraBlockView{id, field.substr(0, held), static_cast<uint16_t>(size)});
    field.remove_prefix(held);
  }
}

// The blocks of an extra field that the reader and the checks interpret: the
// first of each id counts, and the Zip64 blocks are counted, since a header
// with two gives readers two sets of values.
struct ExtraFacts {
  int Zip64Blocks = 0;
  std::string_view Zip64Data;  // the first Zip64 block's data
  bool HasUnicodePath = false;
  std::string_view UnicodePathData;  // the first Unicode Path block's data
  bool HasUnicodeComment = false;
  std::string_view UnicodeCommentData;  // the first Unicode Comment block's data
};

ExtraFacts ReadExtraFacts(std::string_view field);

// The values of a central header's fields that its Zip64 extra block's data
// gives: for the fields stored saturated, in this order, the uncompressed
// size, the compressed size, the local header offset (8 bytes each) and the
// start disk (4 bytes). A field the block is too short for keeps its stored
// value, and so do the fields after it; empty data keeps them all.
struct Zip64Values {
  uint64_t UncompressedSize;
  uint64_t CompressedSize;
  uint64_t LocalHeaderOffset;
  uint32_t DiskStart;
};
Zip64Values TakeZip64Values(std::string_view data, const Zip64Values& stored);

// A local header's Zip64 block: both sizes, the uncompressed one first,
// whichever of them the header saturates; none when the block is shorter.
struct Zip64Sizes {
  uint64_t UncompressedSize;
  uint64_t CompressedSize;
};
std::optional<Zip64Sizes> TakeLocalZip64Sizes(std::string_view data);

// An Info-ZIP Unicode Path or Comment block: version 1, the CRC-32 of the
// stored text, then the text in UTF-8. Its UTF-8 text when the block stands
// for the whole stored text, stored being all storedLength bytes of it.
std::optional<std::string_view> UnicodeText(std::string_view data, std::string_view stored,
                                            uint16_t storedLength);

}  // namespace zipdir
