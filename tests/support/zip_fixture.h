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

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// The 46 header bytes followed by name, extra field and comment.
std::string CentralHeaderBytes(const CentralEntry& entry);
// A 4-byte block header (id, declared size) followed by data.
std::string ExtraBlock(uint16_t headerId, uint16_t declaredSize, const std::string& data);
std::string ExtraBlock(uint16_t headerId, const std::string& data);
// The 22 end-record bytes followed by the comment.
std::string EndRecordBytes(const EndFields& end);

// An archive of only a directory: prefix (e.g. local data, may be empty), the
// central headers, then an end record whose counts, size and offset describe
// them; end's Comment and DeclaredCommentLength are kept, its other fields set.
std::string DirectoryArchive(const std::vector<CentralEntry>& entries,
                             const std::string& prefix = "", EndFields end = {});

// A file in a fresh temporary directory, removed with it on destruction.
struct TempFile {
  explicit TempFile(const std::string& contents, const std::string& name = "archive.zip");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string Directory;
  std::string Path;
};

}  // namespace testsupport
