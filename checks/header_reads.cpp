/*
 * Reads a header in two requests: the fixed part, for the signature and lengths, then the whole
 * header from the same position. The second request ends the life of the first view, so the fixed
 * part is decoded before it, and name and extra field are cut from the second view. Bytes that end
 * early make a read fail instead of giving a partial name.
 */
#include "checks/header_reads.h"

#include <cstdint>

#include "zipdir/byte_order.h"
#include "zipdir/format.h"

namespace checks {

using zipdir::BytesOf;

bool ReadCentralEntry(ByteWindow& window, int64_t position, int64_t bytesBefore, zipdir::CentralEntry& entry) {
  const std::string_view fixed = WindowBytes(window, position, zipdir::CentralHeaderSize);
  if (fixed.size() < zipdir::CentralHeaderSize) return false;
  const auto* bytes = reinterpret_cast<const uint8_t(*)[zipdir::CentralHeaderSize]>(fixed.data());
  if (zipdir::Le32At(*bytes, 0) != zipdir::CentralSignature) return false;
  zipdir::CentralHeader& header = entry.Header;
  zipdir::DecodeCentralHeader(*bytes, header);
  const std::size_t variable = std::size_t{header.NameLength} + header.ExtraLength;
  const std::string_view whole = WindowBytes(window, position, zipdir::CentralHeaderSize + variable);
  if (whole.size() < zipdir::CentralHeaderSize + variable) return false;
  entry.Position = position;
  entry.StoredName = whole.substr(zipdir::CentralHeaderSize, header.NameLength);
  entry.ExtraField = whole.substr(zipdir::CentralHeaderSize + header.NameLength);
  entry.StoredComment = {};
  zipdir::DecodeCentralEntry(entry, bytesBefore);
  return true;
}

void ReadLocalEntry(ByteWindow& window, uint64_t offset, LocalRead& read) {
  const auto position = static_cast<int64_t>(offset);
  // An offset that would be negative as int64_t, or leave no room below INT64_MAX for the fixed
  // part, reads as no bytes and hence as no signature.
  const std::string_view fixed = offset > static_cast<uint64_t>(INT64_MAX) - zipdir::LocalHeaderSize
                                     ? std::string_view()
                                     : WindowBytes(window, position, zipdir::LocalHeaderSize);
  read.Present = false;
  // Kept apart from Present so that CheckOneLocalHeader can tell a header cut short from one that
  // is not there.
  read.SignatureFound = fixed.size() >= 4 && zipdir::Le32At(BytesOf(fixed), 0) == zipdir::LocalSignature;
  if (!read.SignatureFound || fixed.size() < zipdir::LocalHeaderSize) return;
  zipdir::LocalEntry& entry = read.Entry;
  zipdir::DecodeLocalHeader(*reinterpret_cast<const uint8_t(*)[zipdir::LocalHeaderSize]>(fixed.data()),
                            entry.Header);
  const std::size_t whole = zipdir::LocalHeaderSize + entry.Header.NameLength + entry.Header.ExtraLength;
  const std::string_view all = WindowBytes(window, position, whole);
  if (all.size() < whole) return;
  read.Present = true;
  entry.Name = all.substr(zipdir::LocalHeaderSize, entry.Header.NameLength);
  entry.ExtraField = all.substr(zipdir::LocalHeaderSize + entry.Header.NameLength);
  zipdir::DecodeLocalEntry(entry);
  // Offset 100 with a 30-byte fixed part, a 5-byte name and 9 extra bytes gives 144.
  read.DataStart = offset + whole;
}

}  // namespace checks
