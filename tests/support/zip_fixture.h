// Byte-exact ZIP directory fixtures: central headers, extra blocks and end
// records with any field values, and temporary files that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One central directory header. The three lengths default to the sizes of the
// texts; set the Declared* fields to write other values.
struct CentralEntry {
  uint32_t Signature = 0x02014B50;
  uint16_t VersionMadeBy = 0x031E;
  uint16_t VersionNeeded = 0x0014;
  uint16_t Flags = 0;
  uint16_t Method = 8;
  uint16_t Time = 0;
  uint16_t Date = 0x0021;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  int32_t DeclaredNameLength = -1;     // -1: Name.size()
  int32_t DeclaredExtraLength = -1;    // -1: Extra.size()
  int32_t DeclaredCommentLength = -1;  // -1: Comment.size()
  uint16_t DiskStart = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0x20;
  uint32_t LocalHeaderOffset = 0;
  std::string Name;
  std::string Extra;
  std::string Comment;
};

struct EndFields {
  uint32_t Signature = 0x06054B50;
  uint16_t DiskNumber = 0;
  uint16_t StartDisk = 0;
  uint16_t DiskEntries = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  int32_t DeclaredCommentLength = -1;  // -1: Comment.size()
  std::string Comment;
};

// A Zip64 end record's fields; RecordSize counts the 44 bytes after it.
struct Zip64EndFields {
  uint32_t Signature = 0x06064B50;
  uint64_t RecordSize = 44;
  uint16_t VersionMadeBy = 0x032D;
  uint16_t VersionNeeded = 0x002D;
  uint32_t DiskNumber = 0;
  uint32_t StartDisk = 0;
  uint64_t DiskEntries = 0;
  uint64_t TotalEntries = 0;
  uint64_t CentralSize = 0;
  uint64_t CentralOffset = 0;
};

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);
std::string Le64(uint64_t value);

// A central header of the defaults with the given name, extra field and comment.
CentralEntry NamedEntry(const std::string& name, const std::string& extra = "", const std::string& comment = "");
// The 46 header bytes followed by name, extra field and comment.
std::string CentralHeaderBytes(const CentralEntry& entry);
// A 4-byte block header (id, declared size) followed by data.
std::string ExtraBlock(uint16_t headerId, uint16_t declaredSize, const std::string& data);
std::string ExtraBlock(uint16_t headerId, const std::string& data);
// The 22 end-record bytes followed by the comment.
std::string EndRecordBytes(const EndFields& end);

// The 56 bytes of a Zip64 end record.
std::string Zip64EndRecordBytes(const Zip64EndFields& record);
// The 20 bytes of a Zip64 end record locator pointing at offset.
std::string Zip64LocatorBytes(uint64_t offset, uint32_t signature = 0x07064B50);
// The data of a Zip64 extra block: the given 64-bit values, then the disk when
// given (pass only the fields the header saturates, in APPNOTE order).
std::string Zip64ExtraData(const std::vector<uint64_t>& values, int64_t disk = -1);
// An Info-ZIP Unicode Path (0x7075) or Comment (0x6375) block for stored,
// version 1, holding utf8 and the CRC-32 of stored (or crc when given).
std::string UnicodeBlock(uint16_t headerId, const std::string& stored, const std::string& utf8,
                         int64_t crc = -1);
uint32_t Crc32Of(const std::string& bytes);

// An archive of only a directory: prefix (e.g. local data, may be empty), the
// central headers, then an end record whose counts, size and offset describe
// them; end's Comment and DeclaredCommentLength are kept, its other fields set.
std::string DirectoryArchive(const std::vector<CentralEntry>& entries,
                             const std::string& prefix = "", EndFields end = {});
// A directory archive of one entry, readme.txt, deflated from 100 bytes to 50.
std::string OneEntryArchive();
// A directory archive of two entries, one.txt and two.txt, with comment.
std::string TwoEntryArchive(const std::string& comment = "");

// The same with a Zip64 end record and locator after the directory, and a
// classic end record whose counts, size and offset are saturated (0xFFFF,
// 0xFFFFFFFF); end's Comment is kept. The Zip64 record describes the
// directory, its offset counting the prefix.
std::string Zip64DirectoryArchive(const std::vector<CentralEntry>& entries,
                                  const std::string& prefix = "", EndFields end = {});
// Its bytes from the directory on, for a directory that starts at offset:
// what follows data written elsewhere, or holes of a sparse file.
std::string Zip64DirectoryAt(uint64_t offset, const std::vector<CentralEntry>& entries, EndFields end = {});

// One local file header; MemberOf makes it agree with a central header.
struct LocalEntry {
  uint32_t Signature = 0x04034B50;
  uint16_t VersionNeeded = 0x0014;
  uint16_t Flags = 0;
  uint16_t Method = 8;
  uint16_t Time = 0;
  uint16_t Date = 0x0021;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  int32_t DeclaredNameLength = -1;   // -1: Name.size()
  int32_t DeclaredExtraLength = -1;  // -1: Extra.size()
  std::string Name;
  std::string Extra;
};

// The 30 header bytes followed by name and extra field.
std::string LocalHeaderBytes(const LocalEntry& entry);

// An entry of a whole archive: its local header, data and data descriptor,
// and its central header, whose LocalHeaderOffset MemberArchive sets.
struct Member {
  CentralEntry Central;
  LocalEntry Local;
  std::string Data;
  std::string Descriptor;  // the bytes after the data, e.g. from DataDescriptor
  bool PlaceLocal = true;  // false: nothing is written for it; its offset is kept as set
};

// A stored (method 0) entry of the given name and data, both headers agreeing.
Member StoredMember(const std::string& name, const std::string& data);
// The same with its sizes in a data descriptor after the data (flag bit 3),
// with or without its signature, in 4- or 8-byte sizes; the local header's
// CRC-32 and sizes are zero.
Member StreamedMember(const std::string& name, const std::string& data, bool signature, bool wide);
// The local header that agrees with central, name and extra field included.
LocalEntry LocalFor(const CentralEntry& central);

// A data descriptor: with or without its signature, 4- or 8-byte sizes.
std::string DataDescriptor(uint32_t crc, uint64_t compressed, uint64_t uncompressed, bool signature = true,
                           bool wide = false);

// prefix, each member's local header, data and descriptor, then the central
// directory and an end record that describe them (end's Comment kept). Each
// LocalHeaderOffset is where the local header stands, less the prefix unless
// offsetsCountPrefix; the directory offset likewise.
std::string MemberArchive(std::vector<Member> members, const std::string& prefix = "",
                          bool offsetsCountPrefix = true, EndFields end = {});
// The same laid out into bytes, without a directory: each member's central
// header has its LocalHeaderOffset set. base is added to every offset.
std::string LocalPart(std::vector<Member>& members, uint64_t base);

// A file in a fresh temporary directory, removed with it on destruction.
struct TempFile {
  explicit TempFile(const std::string& contents, const std::string& name = "archive.zip");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string Directory;
  std::string Path;
};

// The whole contents of the file at path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// data compressed as a raw deflate stream (zlib, level 9), as ZIP stores it.
std::string RawDeflate(const std::string& data);
// A deflated (method 8) entry of the given name and data, both headers
// agreeing; with streamed, its sizes in a signed data descriptor after the
// data (flag bit 3) and the local header's CRC-32 and sizes zero, as
// ZipOutputStream and "zip -" write it.
Member DeflatedMember(const std::string& name, const std::string& data, bool streamed = false);

}  // namespace testsupport
