// The archive, entry and end records of a JSON run, field by field into the
// JSON output.
#include "frame/json_records.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "frame/field_formatting.h"
#include "frame/json_output.h"
#include "frame/program_frame.h"
#include "zipdir/archive_comment.h"
#include "zipdir/archive_opening.h"
#include "zipdir/extra_fields.h"

namespace frame {

namespace {

// The host systems of VersionMadeBy's high byte, as the ZIP application note
// names them.
constexpr std::array<std::string_view, 20> HostNames{
    "MS-DOS",     "Amiga",         "OpenVMS", "Unix",   "VM/CMS", "Atari ST",     "OS/2 HPFS",
    "Macintosh",  "Z-System",      "CP/M",    "Windows NTFS", "MVS", "VSE",       "Acorn Risc",
    "VFAT",       "alternate MVS", "BeOS",    "Tandem", "OS/400", "OS X (Darwin)",
};

std::string_view HostName(uint8_t host) { return host < HostNames.size() ? HostNames[host] : "unknown"; }

constexpr uint16_t EncryptedFlag = 0x0001;
constexpr uint16_t DataDescriptorFlag = 0x0008;
constexpr uint16_t StrongEncryptionFlag = 0x0040;
constexpr uint32_t DosDirectoryAttribute = 0x10;

char* PutDigits(char* out, unsigned value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// "YYYY-MM-DDTHH:MM:SS"; a year outside 0-9999 in as many digits as it has.
char* PutDateTime(char* out, int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                  unsigned second) {
  if (year >= 0 && year <= 9999) {
    out = PutDigits(out, static_cast<unsigned>(year), 4);
  } else {
    out = std::to_chars(out, out + 20, year).ptr;
  }
  *out++ = '-';
  out = PutDigits(out, month, 2);
  *out++ = '-';
  out = PutDigits(out, day, 2);
  *out++ = 'T';
  out = PutDigits(out, hour, 2);
  *out++ = ':';
  out = PutDigits(out, minute, 2);
  *out++ = ':';
  return PutDigits(out, second, 2);
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// The whole name EntryRecord's mark stands for: a Unicode Path block's, or the
// stored one.
std::string_view WholeName(const zipdir::EntryBytes& bytes) {
  return bytes.UnicodeName ? *bytes.UnicodeName : bytes.Name();
}

// The whole comment: a Unicode Comment block's where the mark comes from it,
// or the stored one.
std::string_view WholeComment(const zipdir::EntryRecord& entry, const zipdir::EntryBytes& bytes) {
  return entry.CommentIsUtf8 && bytes.UnicodeComment ? *bytes.UnicodeComment : bytes.Comment();
}

// The entry record is its constant text with the values put in between
// (frame/json_output.h): between two strings of any length, at most this
// many bytes.
constexpr std::size_t EntryFieldsRoom = 2048;

// A text that needs no escaping, between quotes; at most 64 bytes.
char* PutQuoted(char* out, std::string_view text) {
  *out++ = '"';
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  *out++ = '"';
  return out;
}

char* PutBool(char* out, bool value) {
  return value ? JsonPutLiteral(out, "true") : JsonPutLiteral(out, "false");
}

// A string of any length at out: the room is made anew after it.
char* PutString(char* out, std::string_view text, JsonText encoding) {
  JsonPutEnd(out);
  AppendJsonString(text, encoding);
  return JsonRoom(EntryFieldsRoom);
}

char* PutEntryName(char* out, const zipdir::EntryRecord& entry, const zipdir::EntryBytes& bytes) {
  out = JsonPutLiteral(out, ",\"name\":");
  out = PutString(out, WholeName(bytes), entry.NameIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  out = entry.NameIsUtf8 ? JsonPutLiteral(out, ",\"name_encoding\":\"utf-8\",\"name_hex\":")
                         : JsonPutLiteral(out, ",\"name_encoding\":\"cp437\",\"name_hex\":");
  JsonPutEnd(out);
  AppendJsonHex(bytes.Name());
  out = JsonRoom(EntryFieldsRoom);
  out = JsonPutLiteral(out, ",\"unicode_path\":");
  return PutBool(out, bytes.UnicodeName.has_value());
}

char* PutHeaderFields(char* out, const zipdir::EntryRecord& entry) {
  const zipdir::CentralHeader& header = entry.Header;
  const auto host = static_cast<uint8_t>(header.VersionMadeBy >> 8);
  out = JsonPutLiteral(out, ",\"version_made_by\":");
  out = JsonPutNumber(out, header.VersionMadeBy);
  out = JsonPutLiteral(out, ",\"host\":");
  out = JsonPutNumber(out, host);
  out = JsonPutLiteral(out, ",\"host_name\":");
  out = PutQuoted(out, HostName(host));
  out = JsonPutLiteral(out, ",\"version_needed\":");
  out = JsonPutNumber(out, header.VersionNeeded);
  out = JsonPutLiteral(out, ",\"flags\":");
  out = JsonPutNumber(out, header.Flags);
  out = JsonPutLiteral(out, ",\"method\":");
  out = JsonPutNumber(out, header.Method);
  out = JsonPutLiteral(out, ",\"method_name\":\"");
  out = PutMethodName(out, header.Method);
  out = JsonPutLiteral(out, "\",\"dos_time\":");
  out = JsonPutNumber(out, header.Time);
  out = JsonPutLiteral(out, ",\"dos_date\":");
  out = JsonPutNumber(out, header.Date);
  out = JsonPutLiteral(out, ",\"crc32\":\"");
  for (int k = 0; k < 8; ++k) *out++ = "0123456789abcdef"[(header.Crc32 >> (28 - 4 * k)) & 0xF];
  out = JsonPutLiteral(out, "\",\"compressed_size\":");
  out = JsonPutNumber(out, entry.CompressedSize);
  out = JsonPutLiteral(out, ",\"uncompressed_size\":");
  out = JsonPutNumber(out, entry.UncompressedSize);
  out = JsonPutLiteral(out, ",\"disk_start\":");
  out = JsonPutNumber(out, entry.DiskStart);
  out = JsonPutLiteral(out, ",\"internal_attributes\":");
  out = JsonPutNumber(out, header.InternalAttr);
  out = JsonPutLiteral(out, ",\"external_attributes\":");
  out = JsonPutNumber(out, header.ExternalAttr);
  // The reader's offset is moved by the data before the archive; the field as
  // stored is the offset less that.
  const auto bytesBefore = static_cast<uint64_t>(zipdir::Location.BytesBeforeArchive);
  out = JsonPutLiteral(out, ",\"local_header_offset\":");
  out = JsonPutNumber(out, entry.LocalHeaderOffset - bytesBefore);
  out = JsonPutLiteral(out, ",\"local_header_position\":");
  return JsonPutNumber(out, entry.LocalHeaderOffset);
}

// ,"name":"time" when the block gave the time.
template <std::size_t Size>
char* PutTime(char* out, const char (&key)[Size], const zipdir::ExtraTime& time) {
  if (!time.Present) return out;
  out = JsonPutLiteral(out, key);
  *out++ = '"';
  out += UtcIso(time.UnixSeconds, time.Ticks, out);
  *out++ = '"';
  return out;
}

char* PutEntryTimes(char* out, const zipdir::EntryRecord& entry, const zipdir::EntryExtras& extras) {
  out = JsonPutLiteral(out, ",\"modified\":");
  char text[20];
  std::size_t length = 0;
  if (DosStampIso(entry.Header.Date, entry.Header.Time, text, length)) {
    out = PutQuoted(out, std::string_view(text, length));
  } else {
    out = JsonPutLiteral(out, "null");
  }
  out = PutTime(out, ",\"mtime\":", extras.Modified);
  out = PutTime(out, ",\"atime\":", extras.Accessed);
  out = PutTime(out, ",\"ctime\":", extras.Created);
  if (extras.ModifiedSource == zipdir::TimeSource::ExtendedTimestamp)
    out = JsonPutLiteral(out, ",\"time_source\":\"extended-timestamp\"");
  if (extras.ModifiedSource == zipdir::TimeSource::Ntfs) out = JsonPutLiteral(out, ",\"time_source\":\"ntfs\"");
  return out;
}

char* PutEntryAttributes(char* out, const zipdir::EntryRecord& entry, const zipdir::EntryBytes& bytes,
                         const zipdir::EntryExtras& extras) {
  const zipdir::CentralHeader& header = entry.Header;
  out = JsonPutLiteral(out, ",\"dos_attributes\":\"");
  out = PutAttrLetters(out, header.ExternalAttr, LetterSet::Listing);
  *out++ = '"';
  const bool hasMode = zipdir::HostKeepsUnixMode(static_cast<uint8_t>(header.VersionMadeBy >> 8));
  const uint16_t mode = zipdir::UnixModeOf(header.ExternalAttr);
  if (hasMode) {
    // Six octal digits, as git writes modes: "100644", "040755".
    out = JsonPutLiteral(out, ",\"unix_mode\":\"");
    for (int k = 0; k < 6; ++k) *out++ = static_cast<char>('0' + ((mode >> (3 * (5 - k))) & 7));
    out = JsonPutLiteral(out, "\",\"unix_mode_text\":\"");
    char text[10];
    UnixModeText(mode, text);
    std::memcpy(out, text, sizeof text);
    out += sizeof text;
    *out++ = '"';
  }
  const std::string_view name = WholeName(bytes);
  const bool slash = !name.empty() && name.back() == '/';
  out = JsonPutLiteral(out, ",\"is_directory\":");
  out = PutBool(out, slash || (header.ExternalAttr & DosDirectoryAttribute) != 0);
  out = JsonPutLiteral(out, ",\"is_symlink\":");
  out = PutBool(out, hasMode && (mode & zipdir::UnixTypeMask) == zipdir::UnixSymlinkType);
  if (extras.HasOwner) {
    out = JsonPutLiteral(out, ",\"uid\":");
    out = JsonPutNumber(out, extras.Uid);
    out = JsonPutLiteral(out, ",\"gid\":");
    out = JsonPutNumber(out, extras.Gid);
  }
  return out;
}

char* PutEncryption(char* out, const zipdir::EntryRecord& entry, const zipdir::EntryExtras& extras) {
  const uint16_t flags = entry.Header.Flags;
  constexpr std::string_view AesNames[] = {"aes", "aes-128", "aes-192", "aes-256"};
  out = JsonPutLiteral(out, ",\"encryption\":");
  if ((flags & StrongEncryptionFlag) != 0) {
    out = PutQuoted(out, "strong");
  } else if ((flags & EncryptedFlag) == 0) {
    out = JsonPutLiteral(out, "null");
  } else if (extras.HasAes) {
    out = PutQuoted(out, AesNames[extras.AesStrength <= 3 ? extras.AesStrength : 0]);
  } else {
    out = PutQuoted(out, "zipcrypto");
  }
  if (extras.HasAes) {
    out = JsonPutLiteral(out, ",\"actual_method\":");
    out = JsonPutNumber(out, extras.AesMethod);
    out = JsonPutLiteral(out, ",\"actual_method_name\":\"");
    out = PutMethodName(out, extras.AesMethod);
    *out++ = '"';
  }
  out = JsonPutLiteral(out, ",\"data_descriptor\":");
  return PutBool(out, (flags & DataDescriptorFlag) != 0);
}

// Each block's few bytes with room made anew: a field of 65,535 bytes holds
// up to 16,383 blocks.
char* PutExtraBlocks(char* out, std::string_view field) {
  out = JsonPutLiteral(out, ",\"extra\":[");
  bool first = true;
  zipdir::ForEachExtraBlock(field, [&](zipdir::ExtraBlockView block) {
    JsonPutEnd(out);
    out = JsonRoom(EntryFieldsRoom);
    out = first ? JsonPutLiteral(out, "{\"id\":") : JsonPutLiteral(out, ",{\"id\":");
    first = false;
    out = JsonPutNumber(out, block.HeaderId);
    out = JsonPutLiteral(out, ",\"name\":");
    out = PutQuoted(out, zipdir::ExtraIdName(block.HeaderId));
    out = JsonPutLiteral(out, ",\"size\":");
    out = JsonPutNumber(out, block.DeclaredSize);
    *out++ = '}';
  });
  *out++ = ']';
  return out;
}

void WriteEndRecordFields() {
  const zipdir::EndRecord& record = zipdir::EndRec;
  BeginJsonObject("end_record");
  JsonSigned("position", zipdir::Location.EndRecordPosition);
  JsonNumber("signature", record.Signature);
  JsonNumber("disk_number", record.DiskNumber);
  JsonNumber("start_disk", record.StartDisk);
  JsonNumber("disk_entries", record.DiskEntries);
  JsonNumber("total_entries", record.TotalEntries);
  JsonNumber("central_size", record.CentralSize);
  JsonNumber("central_offset", record.CentralOffset);
  JsonNumber("comment_length", record.CommentLength);
  EndJsonObject();
}

void WriteZip64Fields() {
  if (!zipdir::Location.Zip64InEffect) {
    JsonNull("zip64");
    return;
  }
  BeginJsonObject("zip64");
  // The locator stands right before the end record.
  JsonSigned("locator_position", zipdir::Location.EndRecordPosition - static_cast<int64_t>(zipdir::Zip64LocatorSize));
  JsonSigned("position", zipdir::Location.Zip64EndRecordPosition);
  JsonNumber("total_entries", zipdir::Location.Zip64EndRec.TotalEntries);
  JsonNumber("central_size", zipdir::Location.Zip64EndRec.CentralSize);
  JsonNumber("central_offset", zipdir::Location.Zip64EndRec.CentralOffset);
  EndJsonObject();
}

// The outcome's name for status.
std::string_view OutcomeName(zipdir::ZipStatus status) {
  switch (status) {
    case zipdir::StatusOk: return "ok";
    case zipdir::StatusBadSignature: return "signature";
    case zipdir::StatusShortRecord: return "block-read";
    case zipdir::StatusCannotOpen: return "not-found";
    default: return "io-error";
  }
}

}  // namespace

void WriteArchiveJson(const ArchiveFacts& facts) {
  BeginJsonRecord("archive");
  JsonString("path", facts.Path);
  if (facts.Size) {
    JsonSigned("size", *facts.Size);
  } else {
    JsonNull("size");
  }
  if (facts.EndRecordRead) {
    WriteEndRecordFields();
  } else {
    JsonNull("end_record");
  }
  WriteZip64Fields();
  JsonSigned("bytes_before", zipdir::Location.BytesBeforeArchive);
  if (facts.Comment) {
    const std::string_view comment = *facts.Comment;
    // The archive comment has no mark: the reader's rule for it decides.
    const bool utf8 =
        zipdir::MarkArchiveComment(reinterpret_cast<const uint8_t*>(comment.data()),
                                   static_cast<uint16_t>(comment.size()))
            .IsUtf8;
    JsonString("comment", comment, utf8 ? JsonText::Utf8 : JsonText::CodePage437);
    JsonHex("comment_hex", comment);
    JsonString("comment_encoding", utf8 ? "utf-8" : "cp437");
  } else {
    JsonNull("comment");
    JsonNull("comment_hex");
    JsonNull("comment_encoding");
  }
  EndJsonRecord();
}

void WriteEndJson(zipdir::ZipStatus status, const zipdir::IoStop* stop) {
  BeginJsonRecord("end");
  if (stop != nullptr) {
    JsonNumber("status", static_cast<uint64_t>(stop->ErrorNumber));
    JsonString("outcome", "io-error");
    JsonString("message", IoStopMessage(*stop, ""));
    JsonNumber("errno", static_cast<uint64_t>(stop->ErrorNumber));
    JsonString("routine", stop->Routine != nullptr ? stop->Routine : "unknown");
  } else {
    JsonNumber("status", status);
    JsonString("outcome", OutcomeName(status));
    JsonString("message", OutcomeMessage(status, Viewer::Listing));
    // An I/O error number that the reading of the end records returned.
    if (status >= zipdir::StatusUserStop) {
      JsonNumber("errno", status);
      JsonString("routine", "OpenArchive");
    }
  }
  EndJsonRecord();
}

bool DosStampIso(uint16_t date, uint16_t time, char* text, std::size_t& length) {
  const unsigned year = 1980 + (date >> 9);
  const unsigned month = (date >> 5) & 0x0F;
  const unsigned day = date & 0x1F;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3F;
  const unsigned second = (time & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 58) return false;
  length = static_cast<std::size_t>(PutDateTime(text, year, month, day, hour, minute, second) - text);
  return true;
}

std::size_t UtcIso(int64_t unixSeconds, uint32_t ticks, char* text) {
  // Days to a civil date by eras of 400 years (146,097 days each).
  const int64_t secondOfDay = ((unixSeconds % 86400) + 86400) % 86400;
  const int64_t days = (unixSeconds - secondOfDay) / 86400 + 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const auto second = static_cast<unsigned>(secondOfDay);
  char* out = PutDateTime(text, year, month, day, second / 3600, second / 60 % 60, second % 60);
  if (ticks != 0) {
    *out++ = '.';
    out = PutDigits(out, ticks, 7);
  }
  *out++ = 'Z';
  return static_cast<std::size_t>(out - text);
}

void UnixModeText(uint16_t mode, char (&text)[10]) {
  switch (mode & zipdir::UnixTypeMask) {
    case 0100000: text[0] = '-'; break;
    case zipdir::UnixDirectoryType: text[0] = 'd'; break;
    case zipdir::UnixSymlinkType: text[0] = 'l'; break;
    case 0020000: text[0] = 'c'; break;
    case 0060000: text[0] = 'b'; break;
    case 0010000: text[0] = 'p'; break;
    case 0140000: text[0] = 's'; break;
    default: text[0] = '?'; break;
  }
  constexpr char Letters[] = "rwxrwxrwx";
  for (int k = 0; k < 9; ++k) text[1 + k] = (mode & (0400 >> k)) != 0 ? Letters[k] : '-';
  // Set-user-ID, set-group-ID and sticky bits take the execute letters' place.
  if ((mode & 04000) != 0) text[3] = text[3] == 'x' ? 's' : 'S';
  if ((mode & 02000) != 0) text[6] = text[6] == 'x' ? 's' : 'S';
  if ((mode & 01000) != 0) text[9] = text[9] == 'x' ? 't' : 'T';
}

void WriteEntryJson(uint64_t index, const zipdir::EntryRecord& entry, const zipdir::EntryBytes& bytes) {
  const zipdir::EntryExtras extras = zipdir::ReadEntryExtras(bytes.ExtraField());
  char* out = JsonRoom(EntryFieldsRoom);
  out = JsonPutLiteral(out, "{\"type\":\"entry\",\"index\":");
  out = JsonPutNumber(out, index);
  out = PutEntryName(out, entry, bytes);
  out = PutHeaderFields(out, entry);
  out = PutEntryTimes(out, entry, extras);
  out = PutEntryAttributes(out, entry, bytes, extras);
  out = PutEncryption(out, entry, extras);
  out = PutExtraBlocks(out, bytes.ExtraField());
  out = JsonPutLiteral(out, ",\"comment\":");
  out = PutString(out, WholeComment(entry, bytes), entry.CommentIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  out = entry.CommentIsUtf8 ? JsonPutLiteral(out, ",\"comment_encoding\":\"utf-8\"}\n")
                            : JsonPutLiteral(out, ",\"comment_encoding\":\"cp437\"}\n");
  JsonPutEnd(out);
}

}  // namespace frame
