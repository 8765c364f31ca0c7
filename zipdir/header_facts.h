// A central or local header read whole for the checks: its fixed fields, its
// name and extra field as stored, and what its Zip64 and Unicode Path blocks
// say. The views point into the window the header was read through and stay
// valid until the next request on that window.
#pragma once

#include <cstdint>
#include <string_view>

#include "zipdir/byte_window.h"
#include "zipdir/records.h"

namespace zipdir {

inline constexpr uint32_t LocalSignature = 0x04034B50;  // "PK\3\4"; 30 bytes + name + extra
inline constexpr std::size_t LocalHeaderSize = 30;
inline constexpr uint32_t DescriptorSignature = 0x08074B50;  // "PK\7\8"

// General-purpose bits the checks compare: encryption, sizes in a data
// descriptor, strong encryption, UTF-8 names.
inline constexpr uint16_t EncryptedFlag = 0x0001;
inline constexpr uint16_t DescriptorFlag = 0x0008;
inline constexpr uint16_t StrongEncryptionFlag = 0x0040;

// What the extra field says of the name and the sizes.
struct ExtraFacts {
  int Zip64Blocks = 0;
  std::string_view Zip64Data;  // the first Zip64 block's data
  bool HasUnicodePath = false;
  std::string_view UnicodePathData;  // the first Unicode Path block's data
};

ExtraFacts ReadExtraFacts(std::string_view extra);

struct CentralFacts {
  bool Present = false;  // a whole central header stands at Position
  int64_t Position = 0;
  int64_t End = 0;  // where the next header would stand
  CentralHeader Header;
  std::string_view StoredName;
  ExtraFacts Extra;
  // The header's values, or the Zip64 block's where the field is saturated;
  // the offset moved by the data before the archive.
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalOffset = 0;
  // The Unicode Path block stands for the stored name (version 1, its CRC-32
  // that of the stored name): the name shown is then its text.
  bool UnicodePathUsed = false;
  std::string_view UnicodeName;
  std::string_view ShownName() const { return UnicodePathUsed ? UnicodeName : StoredName; }
};

// The central header at position with its name and extra field; Present is
// false when the signature is wrong or the bytes end first.
CentralFacts ReadCentralFacts(ByteWindow& window, const FileHandle& file, int64_t position,
                              int64_t bytesBefore);
// The same into facts, each of whose fields it sets: a walk reads every
// header into one CentralFacts, without clearing 184 bytes per header.
void ReadCentralFacts(CentralFacts& facts, ByteWindow& window, const FileHandle& file, int64_t position,
                      int64_t bytesBefore);

struct LocalFacts {
  bool Present = false;  // the signature and the whole header, name and extra field
  bool SignatureFound = false;  // the signature, whether the rest is there or not
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t StoredCompressed = 0;
  uint32_t StoredUncompressed = 0;
  uint64_t CompressedSize = 0;  // the Zip64 block's when the field is saturated
  uint64_t UncompressedSize = 0;
  std::string_view Name;
  ExtraFacts Extra;
  uint64_t DataStart = 0;  // right after the extra field
};

// Into facts, each of whose fields it sets.
void ReadLocalFacts(LocalFacts& facts, ByteWindow& window, const FileHandle& file, uint64_t offset);

}  // namespace zipdir
