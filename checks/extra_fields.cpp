/*
 * Walks an extra field as a chain of blocks, each a 2-byte id, a 2-byte length and that many
 * bytes, and gathers the ids whose repetition matters. A separate scan ignores block boundaries
 * and looks for a signature wherever a whole local header would fit. Both work on a view of bytes
 * already in memory and turn places in it into file positions by adding the field's start. Both
 * ask RoomForFinding before building a sentence, so a refused finding costs no text.
 */
#include "checks/extra_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zipdir/byte_order.h"
#include "zipdir/format.h"

namespace checks {

namespace {

constexpr uint16_t Zip64BlockId = 0x0001;

std::string HexId(uint16_t id) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text = "0x0000";
  // Fills the four digits from the right, taking the lowest four bits each time: 0x7075 writes 5,
  // 7, 0, 7 into places 5 down to 2.
  for (int i = 5; i >= 2; --i, id = static_cast<uint16_t>(id >> 4)) text[static_cast<std::size_t>(i)] = Digits[id & 0xF];
  return text;
}

// The blocks that readers interpret, whose two copies two readers may take
// apart: NTFS times, PKWARE Unix, strong encryption, extended timestamp,
// Info-ZIP Unix (old and new), Unicode Comment and Path, Info-ZIP UID/GID,
// AES. A block no reader interprets is read alike however often it stands.
bool Interpreted(uint16_t id) {
  switch (id) {
    case 0x000A:
    case 0x000D:
    case 0x0017:
    case 0x5455:
    case 0x5855:
    case 0x6375:
    case 0x7075:
    case 0x7855:
    case 0x7875:
    case 0x9901:
      return true;
    default:
      return false;
  }
}

bool AllZero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
}

std::string FieldName(const ExtraFieldPlace& place) {
  return std::string(place.Local ? "The local" : "The central") + " header's extra field of " + place.Entry;
}

// The ids seen twice among ids, each once, in rising order.
std::vector<uint16_t> Repeated(std::vector<uint16_t>& ids) {
  // Sorting, which reorders the caller's vector, brings equal ids side by side; the look at
  // twice.back() then keeps an id that stands three times from being listed twice.
  std::sort(ids.begin(), ids.end());
  std::vector<uint16_t> twice;
  for (std::size_t at = 1; at < ids.size(); ++at) {
    if (ids[at] == ids[at - 1] && (twice.empty() || twice.back() != ids[at])) twice.push_back(ids[at]);
  }
  return twice;
}

}  // namespace

void CheckExtraField(CheckState& state, std::string_view field, const ExtraFieldPlace& place) {
  if (field.empty()) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(field.data());
  const ByteRange range{place.Start, place.Start + field.size()};
  std::vector<uint16_t> ids;
  std::size_t at = 0;
  while (at + 4 <= field.size()) {
    // Old zipalign pads a local extra field with zeros at its end.
    if (place.Local && AllZero(field.substr(at))) return;
    const uint16_t id = zipdir::Le16At(bytes, at);
    const uint16_t size = zipdir::Le16At(bytes, at + 2);
    // A 10-byte field whose first block claims 20 bytes gives 24 > 10, reported as 14 bytes past
    // the end.
    if (at + 4 + size > field.size()) {
      if (RoomForFinding(state, CheckId::ExtraMalformed, {place.Number})) {
        AddFinding(state, CheckId::ExtraMalformed, {place.Number}, {range},
                   FieldName(place) + " holds a block (id " + HexId(id) + ") of " + Decimal(size) +
                       " bytes that runs " + Decimal(at + 4 + size - field.size()) +
                       " bytes past the field's end: readers cut or reject the field each their own way.");
      }
      return;
    }
    if (id != Zip64BlockId && Interpreted(id)) ids.push_back(id);
    // The test above keeps this at or below the field's size, and a block of length 0 still moves
    // on by 4, so the walk ends.
    at += 4 + static_cast<std::size_t>(size);
  }
  // At most 3 bytes are left here. Zeros pass in a local field, but the same zeros in a central
  // one are reported.
  if (at < field.size() && !(place.Local && AllZero(field.substr(at)))) {
    if (RoomForFinding(state, CheckId::ExtraMalformed, {place.Number})) {
      const std::size_t left = field.size() - at;
      AddFinding(state, CheckId::ExtraMalformed, {place.Number}, {range},
                 FieldName(place) + " ends in " + Decimal(left) + (left == 1 ? " byte" : " bytes") +
                     " that cannot hold a block header: readers cut or reject the field each their own way.");
    }
  }
  if (ids.size() < 2) return;
  const std::vector<uint16_t> twice = Repeated(ids);
  // The empty test comes first, so room is asked for only when there is a finding to make; one
  // finding names all the repeated ids.
  if (twice.empty() || !RoomForFinding(state, CheckId::ExtraDuplicate, {place.Number})) return;
  std::vector<std::string> names;
  for (const uint16_t id : twice) names.push_back(HexId(id));
  AddFinding(state, CheckId::ExtraDuplicate, {place.Number}, {range},
             FieldName(place) + " holds " + (twice.size() == 1 ? "block " : "blocks ") + Joined(names) +
                 " twice: readers take different copies.");
}

void CheckHiddenLocalHeader(CheckState& state, std::string_view field, const ExtraFieldPlace& place) {
  for (std::size_t at = 0; at + zipdir::LocalHeaderSize <= field.size(); ++at) {
    // The length counts only the starts from at on that leave room for a whole header: 40 bytes
    // and a 30-byte header give 11 starts, 0 to 10. The loop condition keeps the subtraction from
    // wrapping.
    const void* found = std::memchr(field.data() + at, 'P', field.size() - zipdir::LocalHeaderSize + 1 - at);
    if (found == nullptr) return;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - field.data());
    if (std::memcmp(field.data() + at, "PK\3\4", 4) != 0) continue;
    const auto* header = reinterpret_cast<const uint8_t*>(field.data() + at);
    const uint16_t versionNeeded = zipdir::Le16At(header, 4);
    const uint16_t method = zipdir::Le16At(header, 8);
    const uint16_t nameLength = zipdir::Le16At(header, 26);
    // A header a scanning reader would take: a version and a method that
    // exist, and a name.
    const bool plausible = versionNeeded <= 63 && nameLength > 0 &&
                           (method == 0 || method == 8 || method == 9 || method == 12 || method == 14 ||
                            method == 93 || method == 95 || method == 98 || method == 99);
    if (!plausible) continue;
    // The search ends at the first plausible header, whether or not there is room to report it, so
    // a field gives at most one finding here.
    if (!RoomForFinding(state, CheckId::OrphanLocal, {place.Number})) return;
    const uint64_t position = place.Start + at;
    AddFinding(state, CheckId::OrphanLocal, {place.Number},
               {ByteRange{position, position + zipdir::LocalHeaderSize}},
               "A local header signature stands at " + Decimal(position) + ", inside the extra field of " +
                   place.Entry + ": a reader that scans for signatures lists an entry there that the central "
                   "directory does not.");
    return;
  }
}

}  // namespace checks
