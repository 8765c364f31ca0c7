// The lower bound of `--json`: the entry records of the archive named on the
// command line, byte for byte as `velnor --json` writes them, and nothing else
// (no archive or end record). Each record is its constant text with the
// fields' values put in between, into one buffer written in large blocks.
#include <charconv>
#include <cstring>
#include <string_view>

#include "bound_directory.h"
#include "zipdir/format.h"

namespace {

// Turns each directory entry into one JSON line, written straight into the output buffer. The Put
// helpers share one convention: they write at out, without a terminator or a check for room, and
// return the place after the last byte, so calls chain. PutRecord strings them together in the
// fixed key order, and main turns the returned pointer back into Used. FlushIfFull runs after each
// record, so the next one starts with over 64 KiB free.
constexpr std::string_view MethodNames[] = {
    "stored", "shrunk", "compressed 1", "compressed 2", "compressed 3", "compressed 4", "imploded", "tokenized", "deflated",
};

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The largest uint64_t has 20 digits, so to_chars cannot run out of its range and its error code
// needs no check.
char* PutNumber(char* out, uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

// Fills from the right to keep leading zeros: 7 with two digits gives "07". Digits beyond the
// width would be dropped.
char* PutDigits(char* out, unsigned value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// The name between quotes: printable ASCII, '"' and '\' escaped.
char* PutName(char* out, std::string_view name) {
  // Two escapes are enough because NextEntry has already refused control characters and bytes
  // above 0x7E.
  for (const char byte : name) {
    if (byte == '"' || byte == '\\') *out++ = '\\';
    *out++ = byte;
  }
  return out;
}

// The cast to uint8_t keeps the table index from going negative where char is signed.
char* PutHex(char* out, std::string_view bytes) {
  for (const char byte : bytes) {
    *out++ = "0123456789abcdef"[static_cast<uint8_t>(byte) >> 4];
    *out++ = "0123456789abcdef"[static_cast<uint8_t>(byte) & 0xF];
  }
  return out;
}

// The century rule matters here: DOS years run from 1980 to 2107, and 2100 is no leap year.
bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Unpacks the DOS bit fields: date 22705 is 44 << 9 | 5 << 5 | 17 and time 25536 is 12 << 11 | 30
// << 5, giving "2024-05-17T12:30:00".
char* PutModified(char* out, uint16_t date, uint16_t time) {
  constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
  const unsigned hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2;
  // The month range must be tested before Days[month - 1] is read. A zero date fails on month 0,
  // and a stored seconds field of 30 or 31 fails as 60 or 62.
  const bool real = month >= 1 && month <= 12 && day >= 1 &&
                    day <= (month == 2 && IsLeap(year) ? 29 : Days[month - 1]) && hour <= 23 && minute <= 59 &&
                    second <= 58;
  if (!real) return Put(out, "null");
  *out++ = '"';
  out = PutDigits(out, year, 4);
  *out++ = '-';
  out = PutDigits(out, month, 2);
  *out++ = '-';
  out = PutDigits(out, day, 2);
  *out++ = 'T';
  out = PutDigits(out, hour, 2);
  *out++ = ':';
  out = PutDigits(out, minute, 2);
  *out++ = ':';
  out = PutDigits(out, second, 2);
  *out++ = '"';
  return out;
}

// Mode 0100644 comes out as "100644" and "-rw-r--r--"; a file type outside the switch shows as
// '?'.
char* PutUnixMode(char* out, uint16_t mode) {
  out = Put(out, ",\"unix_mode\":\"");
  for (int k = 0; k < 6; ++k) *out++ = static_cast<char>('0' + ((mode >> (3 * (5 - k))) & 7));
  out = Put(out, "\",\"unix_mode_text\":\"");
  char type = '?';
  switch (mode & zipdir::UnixTypeMask) {
    case zipdir::UnixRegularType: type = '-'; break;
    case zipdir::UnixDirectoryType: type = 'd'; break;
    case zipdir::UnixSymlinkType: type = 'l'; break;
    case zipdir::UnixCharacterDeviceType: type = 'c'; break;
    case zipdir::UnixBlockDeviceType: type = 'b'; break;
    case zipdir::UnixFifoType: type = 'p'; break;
    case zipdir::UnixSocketType: type = 's'; break;
  }
  char text[10];
  text[0] = type;
  for (int k = 0; k < 9; ++k) text[1 + k] = (mode & (0400 >> k)) != 0 ? "rwxrwxrwx"[k] : '-';
  // Runs after the loop because it looks at the x already placed: 04755 gives "-rws" for the type
  // and owner, 04644 gives "-rwS" when no type is known to differ from a regular file.
  if (mode & 04000) text[3] = text[3] == 'x' ? 's' : 'S';
  if (mode & 02000) text[6] = text[6] == 'x' ? 's' : 'S';
  if (mode & 01000) text[9] = text[9] == 'x' ? 't' : 'T';
  out = Put(out, std::string_view(text, 10));
  *out++ = '"';
  return out;
}

char* PutRecord(char* out, uint64_t index, const bound::Entry& entry) {
  // This refusal is what makes the constant "encryption":null further down true.
  if ((entry.Flags & (zipdir::EncryptedFlag | zipdir::StrongEncryptionFlag)) != 0) bound::Refuse("an encrypted entry");
  // Guards the table lookup below: only methods 0 to 8 have a name.
  if (entry.Method >= std::size(MethodNames)) bound::Refuse("a method without a classic name");
  const bool utf8 = (entry.Flags & zipdir::Utf8Flag) != 0;
  const uint8_t host = zipdir::HostOf(entry.VersionMadeBy);
  out = Put(out, "{\"type\":\"entry\",\"index\":");
  out = PutNumber(out, index);
  out = Put(out, ",\"name\":\"");
  out = PutName(out, entry.Name);
  out = Put(out, utf8 ? "\",\"name_encoding\":\"utf-8\",\"name_hex\":\"" : "\",\"name_encoding\":\"cp437\",\"name_hex\":\"");
  out = PutHex(out, entry.Name);
  out = Put(out, "\",\"unicode_path\":false,\"version_made_by\":");
  out = PutNumber(out, entry.VersionMadeBy);
  out = Put(out, ",\"host\":");
  out = PutNumber(out, host);
  out = Put(out, ",\"host_name\":\"");
  out = Put(out, zipdir::HostName(host));
  out = Put(out, "\",\"version_needed\":");
  out = PutNumber(out, entry.VersionNeeded);
  out = Put(out, ",\"flags\":");
  out = PutNumber(out, entry.Flags);
  out = Put(out, ",\"method\":");
  out = PutNumber(out, entry.Method);
  out = Put(out, ",\"method_name\":\"");
  out = Put(out, MethodNames[entry.Method]);
  out = Put(out, "\",\"dos_time\":");
  out = PutNumber(out, entry.Time);
  out = Put(out, ",\"dos_date\":");
  out = PutNumber(out, entry.Date);
  out = Put(out, ",\"crc32\":\"");
  for (int k = 0; k < 8; ++k) *out++ = "0123456789abcdef"[(entry.Crc32 >> (28 - 4 * k)) & 0xF];
  out = Put(out, "\",\"compressed_size\":");
  out = PutNumber(out, entry.CompressedSize);
  out = Put(out, ",\"uncompressed_size\":");
  out = PutNumber(out, entry.UncompressedSize);
  out = Put(out, ",\"disk_start\":");
  out = PutNumber(out, entry.DiskStart);
  out = Put(out, ",\"internal_attributes\":");
  out = PutNumber(out, entry.InternalAttr);
  out = Put(out, ",\"external_attributes\":");
  out = PutNumber(out, entry.ExternalAttr);
  out = Put(out, ",\"local_header_offset\":");
  out = PutNumber(out, entry.LocalHeaderOffset);
  out = Put(out, ",\"local_header_position\":");
  // Same value as the stored offset, since OpenDirectory refuses archives with data in front.
  out = PutNumber(out, entry.LocalHeaderOffset);
  out = Put(out, ",\"modified\":");
  out = PutModified(out, entry.Date, entry.Time);
  out = Put(out, ",\"dos_attributes\":\"");
  if (entry.ExternalAttr & zipdir::DosArchiveAttribute) *out++ = 'w';
  if (entry.ExternalAttr & zipdir::DosHiddenAttribute) *out++ = 'h';
  if (entry.ExternalAttr & zipdir::DosReadOnlyAttribute) *out++ = 'r';
  if (entry.ExternalAttr & zipdir::DosSystemAttribute) *out++ = 's';
  *out++ = '"';
  const uint16_t mode = zipdir::UnixModeOf(entry.ExternalAttr);
  const bool hasMode = zipdir::HostKeepsUnixMode(host);
  // Hosts without a Unix mode get neither of its two keys, rather than null values.
  if (hasMode) out = PutUnixMode(out, mode);
  // Either sign is enough, a trailing slash or the DOS attribute; the empty test comes first
  // because back() on an empty view is undefined.
  const bool directory = (!entry.Name.empty() && entry.Name.back() == '/') || (entry.ExternalAttr & zipdir::DosDirectoryAttribute) != 0;
  out = Put(out, directory ? ",\"is_directory\":true" : ",\"is_directory\":false");
  out = Put(out, hasMode && (mode & zipdir::UnixTypeMask) == zipdir::UnixSymlinkType ? ",\"is_symlink\":true" : ",\"is_symlink\":false");
  out = Put(out, ",\"encryption\":null");
  out = Put(out, (entry.Flags & zipdir::DescriptorFlag) != 0 ? ",\"data_descriptor\":true" : ",\"data_descriptor\":false");
  // The empty extra list and comment can be constants because NextEntry refuses entries that have
  // either.
  out = Put(out, utf8 ? ",\"extra\":[],\"comment\":\"\",\"comment_encoding\":\"utf-8\"}\n"
                      : ",\"extra\":[],\"comment\":\"\",\"comment_encoding\":\"cp437\"}\n");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bound::Refuse("usage: json_bound ARCHIVE");
  bound::Directory directory = bound::OpenDirectory(argv[1]);
  bound::Output output;
  // Records are numbered from 1; an archive without entries writes nothing.
  for (uint64_t index = 1; index <= directory.Entries; ++index) {
    const bound::Entry entry = bound::NextEntry(directory);
    char* record = output.Buffer.data() + output.Used;
    // The record must be finished before the next NextEntry call, since entry.Name points into the
    // directory's block.
    output.Used = static_cast<std::size_t>(PutRecord(record, index, entry) - output.Buffer.data());
    bound::FlushIfFull(output);
  }
  // Writes the last records, which did not reach the flush mark.
  bound::WriteOut(output);
  return 0;
}
