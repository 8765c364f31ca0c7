// The constants of the ZIP format that the reader, the checks and the
// viewers share, in one place: the records' signatures and fixed sizes, the
// saturated values that send a reader to the Zip64 records, the
// general-purpose flag bits, the host systems of "version made by", the
// attribute bits, and the ids and names of the extra blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipdir {

// Records, with their signatures and fixed sizes. The variable parts follow
// the fixed ones in the order given.
inline constexpr uint32_t LocalSignature = 0x04034B50;  // "PK\3\4"; 30 bytes + name + extra
inline constexpr std::size_t LocalHeaderSize = 30;
inline constexpr uint32_t DescriptorSignature = 0x08074B50;  // "PK\7\8", optional before a data descriptor
inline constexpr uint32_t CentralSignature = 0x02014B50;  // "PK\1\2"; 46 bytes + name + extra + comment
inline constexpr std::size_t CentralHeaderSize = 46;
inline constexpr uint32_t Zip64EndSignature = 0x06064B50;  // "PK\6\6"; 56 bytes + extensible data
inline constexpr std::size_t Zip64EndRecordSize = 56;
inline constexpr uint32_t Zip64LocatorSignature = 0x07064B50;  // "PK\6\7"; 20 bytes
inline constexpr std::size_t Zip64LocatorSize = 20;
inline constexpr uint32_t EndSignature = 0x06054B50;  // "PK\5\6"; 22 bytes + comment
inline constexpr std::size_t EndRecordSize = 22;
// The last bytes of a file that hold its end records whatever its comment: the
// end record with the longest comment its length can declare, and before it
// the Zip64 locator and a Zip64 end record without extensible data.
inline constexpr std::size_t EndRecordsTail = EndRecordSize + 65535 + Zip64LocatorSize + Zip64EndRecordSize;

// A field of a classic record at its highest value: the real value stands in
// a Zip64 record or block.
inline constexpr uint32_t Saturated32 = 0xFFFFFFFF;
inline constexpr uint16_t Saturated16 = 0xFFFF;

// General-purpose flag bits.
inline constexpr uint16_t EncryptedFlag = 0x0001;         // bit 0: the data is encrypted
inline constexpr uint16_t DescriptorFlag = 0x0008;        // bit 3: CRC-32 and sizes in a data descriptor
inline constexpr uint16_t StrongEncryptionFlag = 0x0040;  // bit 6: strong encryption
inline constexpr uint16_t Utf8Flag = 0x0800;              // bit 11: the name and the comment are UTF-8

// The host system: the high byte of "version made by".
inline constexpr uint8_t MsDosHost = 0;
inline constexpr uint8_t UnixHost = 3;
inline constexpr uint8_t MacOsHost = 19;
inline constexpr uint8_t HostOf(uint16_t versionMadeBy) { return static_cast<uint8_t>(versionMadeBy >> 8); }
// Unix and macOS writers keep a Unix mode in the high 16 bits of the external
// attributes, and store their names in UTF-8 without a mark.
inline constexpr bool HostKeepsUnixMode(uint8_t host) { return host == UnixHost || host == MacOsHost; }
// The host's name as the ZIP application note gives it ("MS-DOS", "Unix",
// "OS X (Darwin)", ...), or "unknown".
std::string_view HostName(uint8_t host);

// The MS-DOS attributes in the low byte of the external attributes.
inline constexpr uint32_t DosReadOnlyAttribute = 0x01;
inline constexpr uint32_t DosHiddenAttribute = 0x02;
inline constexpr uint32_t DosSystemAttribute = 0x04;
inline constexpr uint32_t DosDirectoryAttribute = 0x10;
inline constexpr uint32_t DosArchiveAttribute = 0x20;

// The Unix mode, where HostKeepsUnixMode: its file type and permission bits.
inline constexpr uint16_t UnixModeOf(uint32_t externalAttributes) {
  return static_cast<uint16_t>(externalAttributes >> 16);
}
inline constexpr uint16_t UnixTypeMask = 0170000;
inline constexpr uint16_t UnixFifoType = 0010000;
inline constexpr uint16_t UnixCharacterDeviceType = 0020000;
inline constexpr uint16_t UnixDirectoryType = 0040000;
inline constexpr uint16_t UnixBlockDeviceType = 0060000;
inline constexpr uint16_t UnixRegularType = 0100000;
inline constexpr uint16_t UnixSymlinkType = 0120000;
inline constexpr uint16_t UnixSocketType = 0140000;

// Extra block ids that the reader and the checks interpret.
inline constexpr uint16_t Zip64ExtraId = 0x0001;              // 64-bit sizes, offset and disk
inline constexpr uint16_t NtfsExtraId = 0x000A;               // 100 ns ticks since 1601
inline constexpr uint16_t ExtendedTimestampExtraId = 0x5455;  // Unix seconds
inline constexpr uint16_t UnicodeCommentExtraId = 0x6375;     // Info-ZIP: the comment in UTF-8
inline constexpr uint16_t UnicodePathExtraId = 0x7075;        // Info-ZIP: the name in UTF-8
inline constexpr uint16_t UnixOwnerExtraId = 0x7875;          // Info-ZIP: uid and gid
inline constexpr uint16_t AesExtraId = 0x9901;                // WinZip AES

// The block's name ("Zip64", "AV info", "OS/2", "NTFS", ...), at most 11
// characters, for the ids of the ZIP application note and the common
// third-party blocks; "Proprietary" for any other.
std::string_view ExtraIdName(uint16_t headerId);

}  // namespace zipdir
