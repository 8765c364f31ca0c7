// Byte-exact ZIP directory fixtures and the temporary files that hold them.
#include "tests/support/zip_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// A declared length of -1 stands for the size of the text it describes; any
// other value is written as given, so a fixture can lie about its lengths.
uint16_t LengthField(int32_t declared, std::size_t actual) {
  // Only the low 16 bits are kept: a text of 65,537 bytes with no declared length gets the field
  // value 1, though all its bytes still follow the header.
  return static_cast<uint16_t>(declared < 0 ? actual : static_cast<std::size_t>(declared));
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Removes path and, when it is a directory, everything below it.
void RemoveTree(const std::string& path) {
  // lstat looks at a symbolic link itself, so a link to a directory is unlinked below and the
  // directory it points to is not entered. A path that does not exist is left at that, without an
  // error.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    if (DIR* directory = opendir(path.c_str())) {
      while (dirent* item = readdir(directory)) {
        const std::string name = item->d_name;
        // Following these two would recurse without end or climb out of the tree.
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(directory);
    }
    // rmdir takes only an empty directory, so it comes after everything below has been removed.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

// Low byte first, as ZIP stores its numbers: 0x0102 becomes the bytes 02 01.
std::string Le16(uint16_t value) {
  std::string bytes(2, '\0');
  bytes[0] = static_cast<char>(value & 0xFF);
  bytes[1] = static_cast<char>(value >> 8);
  return bytes;
}

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The low half goes first; the first cast drops the upper 32 bits, which the shift brings back for
// the second half.
std::string Le64(uint64_t value) {
  return Le32(static_cast<uint32_t>(value)) + Le32(static_cast<uint32_t>(value >> 32));
}

CentralEntry NamedEntry(const std::string& name, const std::string& extra, const std::string& comment) {
  CentralEntry entry;
  entry.Name = name;
  entry.Extra = extra;
  entry.Comment = comment;
  return entry;
}

// The fixed part is 46 bytes, and a reader finds fields by position, so the order of these lines
// is the format. The three texts are appended whole even when their declared lengths say
// otherwise.
std::string CentralHeaderBytes(const CentralEntry& entry) {
  std::string bytes;
  bytes += Le32(entry.Signature);
  bytes += Le16(entry.VersionMadeBy);
  bytes += Le16(entry.VersionNeeded);
  bytes += Le16(entry.Flags);
  bytes += Le16(entry.Method);
  bytes += Le16(entry.Time);
  bytes += Le16(entry.Date);
  bytes += Le32(entry.Crc32);
  bytes += Le32(entry.CompressedSize);
  bytes += Le32(entry.UncompressedSize);
  bytes += Le16(LengthField(entry.DeclaredNameLength, entry.Name.size()));
  bytes += Le16(LengthField(entry.DeclaredExtraLength, entry.Extra.size()));
  bytes += Le16(LengthField(entry.DeclaredCommentLength, entry.Comment.size()));
  bytes += Le16(entry.DiskStart);
  bytes += Le16(entry.InternalAttr);
  bytes += Le32(entry.ExternalAttr);
  bytes += Le32(entry.LocalHeaderOffset);
  bytes += entry.Name;
  bytes += entry.Extra;
  bytes += entry.Comment;
  return bytes;
}

// declaredSize is written as given and may disagree with data; the overload below states the true
// size.
std::string ExtraBlock(uint16_t headerId, uint16_t declaredSize, const std::string& data) {
  return Le16(headerId) + Le16(declaredSize) + data;
}

std::string ExtraBlock(uint16_t headerId, const std::string& data) {
  return ExtraBlock(headerId, static_cast<uint16_t>(data.size()), data);
}

// 22 bytes and then the comment. Counts, size and offset are taken from end unchecked, so a caller
// can describe a directory that is not there.
std::string EndRecordBytes(const EndFields& end) {
  std::string bytes;
  bytes += Le32(end.Signature);
  bytes += Le16(end.DiskNumber);
  bytes += Le16(end.StartDisk);
  bytes += Le16(end.DiskEntries);
  bytes += Le16(end.TotalEntries);
  bytes += Le32(end.CentralSize);
  bytes += Le32(end.CentralOffset);
  bytes += Le16(LengthField(end.DeclaredCommentLength, end.Comment.size()));
  bytes += end.Comment;
  return bytes;
}

// Counts, size and offset in end are overwritten with the true ones; its signature and comment
// settings stay the caller's. With a prefix of 10 bytes and one entry named "a", the directory is
// 47 bytes, so the size is 47 and the offset 10.
std::string DirectoryArchive(const std::vector<CentralEntry>& entries, const std::string& prefix,
                             EndFields end) {
  std::string directory;
  for (const CentralEntry& entry : entries) directory += CentralHeaderBytes(entry);
  end.DiskNumber = 0;
  end.StartDisk = 0;
  end.DiskEntries = static_cast<uint16_t>(entries.size());
  end.TotalEntries = static_cast<uint16_t>(entries.size());
  end.CentralSize = static_cast<uint32_t>(directory.size());
  end.CentralOffset = static_cast<uint32_t>(prefix.size());
  return prefix + directory + EndRecordBytes(end);
}

// The record is 56 bytes long. RecordSize is written as the caller set it, not worked out from
// these fields.
std::string Zip64EndRecordBytes(const Zip64EndFields& record) {
  std::string bytes;
  bytes += Le32(record.Signature);
  bytes += Le64(record.RecordSize);
  bytes += Le16(record.VersionMadeBy);
  bytes += Le16(record.VersionNeeded);
  bytes += Le32(record.DiskNumber);
  bytes += Le32(record.StartDisk);
  bytes += Le64(record.DiskEntries);
  bytes += Le64(record.TotalEntries);
  bytes += Le64(record.CentralSize);
  bytes += Le64(record.CentralOffset);
  return bytes;
}

// 20 bytes: the first constant is the disk that holds the ZIP64 end record, the last the number of
// disks. offset is where that record starts.
std::string Zip64LocatorBytes(uint64_t offset, uint32_t signature) {
  return Le32(signature) + Le32(0) + Le64(offset) + Le32(1);
}

// Writes just the values given, 8 bytes each in the caller's order; a negative disk leaves the
// disk number out. Two values and disk 0 make 20 bytes.
std::string Zip64ExtraData(const std::vector<uint64_t>& values, int64_t disk) {
  std::string data;
  for (const uint64_t value : values) data += Le64(value);
  if (disk >= 0) data += Le32(static_cast<uint32_t>(disk));
  return data;
}

uint32_t Crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    // Without the cast a byte of 0x80 or above could be sign-extended and flip the upper 24 bits
    // of crc as well.
    crc ^= static_cast<uint8_t>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// A negative crc means the true CRC of stored, the header's own text. The parameter is 64 bits
// wide so that every 32-bit value, 0xFFFFFFFF included, can still be given as a deliberate one.
std::string UnicodeBlock(uint16_t headerId, const std::string& stored, const std::string& utf8, int64_t crc) {
  const uint32_t value = crc < 0 ? Crc32Of(stored) : static_cast<uint32_t>(crc);
  return ExtraBlock(headerId, std::string(1, '\1') + Le32(value) + utf8);
}

std::string Zip64DirectoryArchive(const std::vector<CentralEntry>& entries, const std::string& prefix,
                                  EndFields end) {
  return prefix + Zip64DirectoryAt(prefix.size(), entries, end);
}

// offset is where the returned bytes will stand in the file; the caller must put them there, or
// the positions written inside are wrong.
std::string Zip64DirectoryAt(uint64_t offset, const std::vector<CentralEntry>& entries, EndFields end) {
  std::string directory;
  for (const CentralEntry& entry : entries) directory += CentralHeaderBytes(entry);
  Zip64EndFields zip64;
  zip64.DiskEntries = zip64.TotalEntries = entries.size();
  zip64.CentralSize = directory.size();
  zip64.CentralOffset = offset;
  // The ZIP64 record follows the directory directly. With offset 10 and a directory of 47 bytes it
  // starts at 57, the locator at 113 and the plain end record at 133.
  const uint64_t zip64Position = offset + directory.size();
  end.DiskNumber = 0;
  end.StartDisk = 0;
  // Fields filled with ones send a reader to the ZIP64 record for the real values.
  end.DiskEntries = 0xFFFF;
  end.TotalEntries = 0xFFFF;
  end.CentralSize = 0xFFFFFFFF;
  end.CentralOffset = 0xFFFFFFFF;
  return directory + Zip64EndRecordBytes(zip64) + Zip64LocatorBytes(zip64Position) + EndRecordBytes(end);
}

// 30 fixed bytes, then name and extra field; the member's data is added by LocalPart.
std::string LocalHeaderBytes(const LocalEntry& entry) {
  std::string bytes;
  bytes += Le32(entry.Signature);
  bytes += Le16(entry.VersionNeeded);
  bytes += Le16(entry.Flags);
  bytes += Le16(entry.Method);
  bytes += Le16(entry.Time);
  bytes += Le16(entry.Date);
  bytes += Le32(entry.Crc32);
  bytes += Le32(entry.CompressedSize);
  bytes += Le32(entry.UncompressedSize);
  bytes += Le16(LengthField(entry.DeclaredNameLength, entry.Name.size()));
  bytes += Le16(LengthField(entry.DeclaredExtraLength, entry.Extra.size()));
  bytes += entry.Name;
  bytes += entry.Extra;
  return bytes;
}

// Declared lengths and the signature are not copied: they keep LocalEntry's defaults even when the
// central entry was given false ones.
LocalEntry LocalFor(const CentralEntry& central) {
  LocalEntry local;
  local.VersionNeeded = central.VersionNeeded;
  local.Flags = central.Flags;
  local.Method = central.Method;
  local.Time = central.Time;
  local.Date = central.Date;
  local.Crc32 = central.Crc32;
  local.CompressedSize = central.CompressedSize;
  local.UncompressedSize = central.UncompressedSize;
  local.Name = central.Name;
  local.Extra = central.Extra;
  return local;
}

Member StoredMember(const std::string& name, const std::string& data) {
  Member member;
  member.Central = NamedEntry(name);
  member.Central.Method = 0;
  member.Central.Crc32 = Crc32Of(data);
  member.Central.CompressedSize = static_cast<uint32_t>(data.size());
  member.Central.UncompressedSize = static_cast<uint32_t>(data.size());
  member.Central.ExternalAttr = 0x81A40000;  // a Unix regular file, 0644
  // Copied last, so that the local header repeats the finished central values; later changes to
  // Central do not reach it.
  member.Local = LocalFor(member.Central);
  member.Data = data;
  return member;
}

// With the signature 16 bytes, or 24 when wide; without it 12 or 20.
std::string DataDescriptor(uint32_t crc, uint64_t compressed, uint64_t uncompressed, bool signature, bool wide) {
  std::string bytes = signature ? Le32(0x08074B50) : "";
  bytes += Le32(crc);
  bytes += wide ? Le64(compressed) + Le64(uncompressed)
                : Le32(static_cast<uint32_t>(compressed)) + Le32(static_cast<uint32_t>(uncompressed));
  return bytes;
}

Member StreamedMember(const std::string& name, const std::string& data, bool signature, bool wide) {
  Member member = StoredMember(name, data);
  // Bit 3 says that CRC and sizes follow the data. It is set before LocalFor so that both headers
  // carry it.
  member.Central.Flags = 0x0008;
  member.Local = LocalFor(member.Central);
  // The local header knows nothing yet, while the central one keeps the real values, from which
  // the descriptor below is made.
  member.Local.Crc32 = member.Local.CompressedSize = member.Local.UncompressedSize = 0;
  member.Descriptor = DataDescriptor(member.Central.Crc32, data.size(), data.size(), signature, wide);
  return member;
}

// Writes each placed member's offset back into members, counted from base. With base 0, a first
// member named "a" with 5 bytes of data and no descriptor takes 36 bytes, so the second gets
// offset 36. A member that is not placed adds no bytes and keeps the offset it had.
std::string LocalPart(std::vector<Member>& members, uint64_t base) {
  std::string bytes;
  for (Member& member : members) {
    if (!member.PlaceLocal) continue;
    member.Central.LocalHeaderOffset = static_cast<uint32_t>(base + bytes.size());
    bytes += LocalHeaderBytes(member.Local) + member.Data + member.Descriptor;
  }
  return bytes;
}

std::string MemberArchive(std::vector<Member> members, const std::string& prefix, bool offsetsCountPrefix,
                          EndFields end) {
  // Must run before the central entries are collected, since it fills in their local header
  // offsets.
  const std::string local = LocalPart(members, offsetsCountPrefix ? prefix.size() : 0);
  std::vector<CentralEntry> entries;
  for (const Member& member : members) entries.push_back(member.Central);
  // The local part is passed as the prefix, so the directory offset is its length alone. With a
  // prefix of 100 bytes and a local part of 36, the offset is 36 here and 136 in the branch below.
  std::string archive = DirectoryArchive(entries, local, end);
  if (offsetsCountPrefix) {
    // The directory offset counts the prefix too: written again with it.
    std::string directory;
    for (const CentralEntry& entry : entries) directory += CentralHeaderBytes(entry);
    end.DiskEntries = end.TotalEntries = static_cast<uint16_t>(entries.size());
    end.DiskNumber = end.StartDisk = 0;
    end.CentralSize = static_cast<uint32_t>(directory.size());
    end.CentralOffset = static_cast<uint32_t>(prefix.size() + local.size());
    return prefix + local + directory + EndRecordBytes(end);
  }
  return prefix + archive;
}

TempFile::TempFile(const std::string& contents, const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zipfixture.XXXXXX";
  // mkdtemp replaces the X's in pattern itself, so afterwards pattern holds the real directory
  // name.
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  Directory = pattern;
  Path = Directory + "/" + name;
  const int descriptor = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    // The destructor does not run when a constructor throws, so the directory is removed here by
    // hand.
    RemoveTree(Directory);
    Fail("open " + Path);
  }
  std::size_t written = 0;
  // write may take only part of the bytes, so it goes on from where the last call stopped. Empty
  // contents leave an empty file.
  while (written < contents.size()) {
    const ssize_t result = write(descriptor, contents.data() + written, contents.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      close(descriptor);
      RemoveTree(Directory);
      Fail("write " + Path);
    }
    written += static_cast<std::size_t>(result);
  }
  close(descriptor);
}

// Takes the whole directory, including files a test put beside the archive.
TempFile::~TempFile() { RemoveTree(Directory); }

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A directory and end record only: the sizes 50 and 100 are stated, but no local header or data
// exists.
std::string OneEntryArchive() {
  CentralEntry entry = NamedEntry("readme.txt");
  entry.CompressedSize = 50;
  entry.UncompressedSize = 100;
  return DirectoryArchive({entry});
}

std::string TwoEntryArchive(const std::string& comment) {
  EndFields end;
  end.Comment = comment;
  return DirectoryArchive({NamedEntry("one.txt"), NamedEntry("two.txt")}, "", end);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // how ZIP stores it.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for the worst case, so that one deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

Member DeflatedMember(const std::string& name, const std::string& data, bool streamed) {
  // StoredMember sees the compressed bytes, so its compressed size is right, but its CRC and
  // uncompressed size describe the wrong text and are replaced below.
  Member member = StoredMember(name, RawDeflate(data));
  member.Central.Method = 8;
  member.Central.Crc32 = Crc32Of(data);
  member.Central.UncompressedSize = static_cast<uint32_t>(data.size());
  if (streamed) member.Central.Flags = 0x0008;
  // Copied anew, because the copy made by StoredMember still has the old method, CRC and size.
  member.Local = LocalFor(member.Central);
  if (streamed) {
    member.Local.Crc32 = member.Local.CompressedSize = member.Local.UncompressedSize = 0;
    member.Descriptor = DataDescriptor(member.Central.Crc32, member.Data.size(), data.size(), true, false);
  }
  return member;
}

}  // namespace testsupport
