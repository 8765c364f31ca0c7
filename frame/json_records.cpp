// The archive, entry and end records of a JSON run, field by field into the
// JSON output.
#include "frame/json_records.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "frame/endings.h"
#include "frame/field_formatting.h"
#include "frame/json_output.h"
#include "zipdir/archive_comment.h"
#include "zipdir/extra_blocks.h"
#include "zipdir/extra_fields.h"
#include "zipdir/format.h"

namespace frame {

namespace {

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

// A text that needs no escaping, as a string field.
void JsonPlain(JsonWriter& out, std::string_view name, const char* text, std::size_t length) {
  JsonKey(out, name);
  char quoted[64];
  quoted[0] = '"';
  std::memcpy(quoted + 1, text, length);
  quoted[length + 1] = '"';
  AppendJsonRaw(out, std::string_view(quoted, length + 2));
}

void JsonTime(JsonWriter& out, std::string_view name, const zipdir::ExtraTime& time) {
  if (!time.Present) return;
  char text[40];
  JsonPlain(out, name, text, UtcIso(time.UnixSeconds, time.Ticks, text));
}

void WriteEntryName(JsonWriter& out, const zipdir::EntryRecord& entry, const zipdir::CentralEntry& central) {
  // The whole name EntryRecord's mark stands for: a Unicode Path block's, or
  // the stored one.
  JsonString(out, "name", central.ShownName(), entry.NameIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  JsonString(out, "name_encoding", entry.NameIsUtf8 ? "utf-8" : "cp437");
  JsonHex(out, "name_hex", central.StoredName);
  JsonBool(out, "unicode_path", central.UnicodeName.has_value());
}

// The whole comment: a Unicode Comment block's where the mark comes from it,
// or the stored one.
std::string_view WholeComment(const zipdir::EntryRecord& entry, const zipdir::CentralEntry& central) {
  return entry.CommentIsUtf8 && central.UnicodeComment ? *central.UnicodeComment : central.StoredComment;
}

void WriteHeaderFields(JsonWriter& out, const zipdir::EntryRecord& entry, int64_t bytesBeforeArchive) {
  const zipdir::CentralHeader& header = entry.Header;
  const uint8_t host = zipdir::HostOf(header.VersionMadeBy);
  JsonNumber(out, "version_made_by", header.VersionMadeBy);
  JsonNumber(out, "host", host);
  JsonString(out, "host_name", zipdir::HostName(host));
  JsonNumber(out, "version_needed", header.VersionNeeded);
  JsonNumber(out, "flags", header.Flags);
  JsonNumber(out, "method", header.Method);
  char method[LongestMethodName];
  JsonString(out, "method_name", std::string_view(method, PutMethodName(method, header.Method) - method));
  JsonNumber(out, "dos_time", header.Time);
  JsonNumber(out, "dos_date", header.Date);
  char crc[8];
  for (int k = 0; k < 8; ++k) crc[k] = "0123456789abcdef"[(header.Crc32 >> (28 - 4 * k)) & 0xF];
  JsonPlain(out, "crc32", crc, sizeof crc);
  JsonNumber(out, "compressed_size", entry.CompressedSize);
  JsonNumber(out, "uncompressed_size", entry.UncompressedSize);
  JsonNumber(out, "disk_start", entry.DiskStart);
  JsonNumber(out, "internal_attributes", header.InternalAttr);
  JsonNumber(out, "external_attributes", header.ExternalAttr);
  // The reader's offset is moved by the data before the archive; the field as
  // stored is the offset less that.
  const auto bytesBefore = static_cast<uint64_t>(bytesBeforeArchive);
  JsonNumber(out, "local_header_offset", entry.LocalHeaderOffset - bytesBefore);
  JsonNumber(out, "local_header_position", entry.LocalHeaderOffset);
}

void WriteEntryTimes(JsonWriter& out, const zipdir::EntryRecord& entry, const zipdir::EntryExtras& extras) {
  char text[20];
  std::size_t length = 0;
  if (DosStampIso(entry.Header.Date, entry.Header.Time, text, length)) {
    JsonPlain(out, "modified", text, length);
  } else {
    JsonNull(out, "modified");
  }
  JsonTime(out, "mtime", extras.Modified);
  JsonTime(out, "atime", extras.Accessed);
  JsonTime(out, "ctime", extras.Created);
  if (extras.ModifiedSource == zipdir::TimeSource::ExtendedTimestamp) JsonString(out, "time_source", "extended-timestamp");
  if (extras.ModifiedSource == zipdir::TimeSource::Ntfs) JsonString(out, "time_source", "ntfs");
}

void WriteEntryAttributes(JsonWriter& out, const zipdir::EntryRecord& entry, const zipdir::CentralEntry& central,
                          const zipdir::EntryExtras& extras) {
  const zipdir::CentralHeader& header = entry.Header;
  char letters[4];
  const char* lettersEnd = PutAttrLetters(letters, header.ExternalAttr, LetterSet::Listing);
  JsonString(out, "dos_attributes", std::string_view(letters, lettersEnd - letters));
  const bool hasMode = zipdir::HostKeepsUnixMode(zipdir::HostOf(header.VersionMadeBy));
  const uint16_t mode = zipdir::UnixModeOf(header.ExternalAttr);
  if (hasMode) {
    // Six octal digits, as git writes modes: "100644", "040755".
    char octal[6];
    for (int k = 0; k < 6; ++k) octal[k] = static_cast<char>('0' + ((mode >> (3 * (5 - k))) & 7));
    JsonPlain(out, "unix_mode", octal, sizeof octal);
    char text[10];
    UnixModeText(mode, text);
    JsonPlain(out, "unix_mode_text", text, sizeof text);
  }
  const std::string_view name = central.ShownName();
  const bool slash = !name.empty() && name.back() == '/';
  JsonBool(out, "is_directory", slash || (header.ExternalAttr & zipdir::DosDirectoryAttribute) != 0);
  JsonBool(out, "is_symlink", hasMode && (mode & zipdir::UnixTypeMask) == zipdir::UnixSymlinkType);
  if (extras.HasOwner) {
    JsonNumber(out, "uid", extras.Uid);
    JsonNumber(out, "gid", extras.Gid);
  }
}

void WriteEncryption(JsonWriter& out, const zipdir::EntryRecord& entry, const zipdir::EntryExtras& extras) {
  const uint16_t flags = entry.Header.Flags;
  constexpr std::string_view AesNames[] = {"aes", "aes-128", "aes-192", "aes-256"};
  if ((flags & zipdir::StrongEncryptionFlag) != 0) {
    JsonString(out, "encryption", "strong");
  } else if ((flags & zipdir::EncryptedFlag) == 0) {
    JsonNull(out, "encryption");
  } else if (extras.HasAes) {
    JsonString(out, "encryption", AesNames[extras.AesStrength <= 3 ? extras.AesStrength : 0]);
  } else {
    JsonString(out, "encryption", "zipcrypto");
  }
  if (extras.HasAes) {
    JsonNumber(out, "actual_method", extras.AesMethod);
    char method[LongestMethodName];
    JsonString(out, "actual_method_name", std::string_view(method, PutMethodName(method, extras.AesMethod) - method));
  }
  JsonBool(out, "data_descriptor", (flags & zipdir::DescriptorFlag) != 0);
}

void WriteExtraBlocks(JsonWriter& out, std::string_view field) {
  BeginJsonArray(out, "extra");
  zipdir::ForEachExtraBlock(field, [&out](zipdir::ExtraBlockView block) {
    BeginJsonObject(out, "");
    JsonNumber(out, "id", block.HeaderId);
    JsonString(out, "name", zipdir::ExtraIdName(block.HeaderId));
    JsonNumber(out, "size", block.DeclaredSize);
    EndJsonObject(out);
  });
  EndJsonArray(out);
}

void WriteEndRecordFields(JsonWriter& out, const zipdir::Archive& archive) {
  const zipdir::EndRecord& record = archive.EndRec;
  BeginJsonObject(out, "end_record");
  JsonSigned(out, "position", archive.Location.EndRecordPosition);
  JsonNumber(out, "signature", record.Signature);
  JsonNumber(out, "disk_number", record.DiskNumber);
  JsonNumber(out, "start_disk", record.StartDisk);
  JsonNumber(out, "disk_entries", record.DiskEntries);
  JsonNumber(out, "total_entries", record.TotalEntries);
  JsonNumber(out, "central_size", record.CentralSize);
  JsonNumber(out, "central_offset", record.CentralOffset);
  JsonNumber(out, "comment_length", record.CommentLength);
  EndJsonObject(out);
}

void WriteZip64Fields(JsonWriter& out, const zipdir::Archive& archive) {
  if (!archive.Directory.Zip64) {
    JsonNull(out, "zip64");
    return;
  }
  const zipdir::DirectoryLocation& location = archive.Location;
  BeginJsonObject(out, "zip64");
  // The locator stands right before the end record.
  JsonSigned(out, "locator_position", location.EndRecordPosition - static_cast<int64_t>(zipdir::Zip64LocatorSize));
  JsonSigned(out, "position", location.Zip64EndRecordPosition);
  JsonNumber(out, "total_entries", location.Zip64EndRec.TotalEntries);
  JsonNumber(out, "central_size", location.Zip64EndRec.CentralSize);
  JsonNumber(out, "central_offset", location.Zip64EndRec.CentralOffset);
  EndJsonObject(out);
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

void WriteArchiveJson(JsonWriter& out, const ArchiveFacts& facts, const zipdir::Archive& archive) {
  BeginJsonRecord(out, "archive");
  JsonString(out, "path", facts.Path);
  if (facts.Size) {
    JsonSigned(out, "size", *facts.Size);
  } else {
    JsonNull(out, "size");
  }
  if (facts.EndRecordRead) {
    WriteEndRecordFields(out, archive);
  } else {
    JsonNull(out, "end_record");
  }
  WriteZip64Fields(out, archive);
  JsonSigned(out, "bytes_before", archive.Location.BytesBeforeArchive);
  if (facts.Comment) {
    const std::string_view comment = *facts.Comment;
    // The archive comment has no mark: the reader's rule for it decides.
    const bool utf8 =
        zipdir::MarkArchiveComment(archive, reinterpret_cast<const uint8_t*>(comment.data()),
                                   static_cast<uint16_t>(comment.size()))
            .IsUtf8;
    JsonString(out, "comment", comment, utf8 ? JsonText::Utf8 : JsonText::CodePage437);
    JsonHex(out, "comment_hex", comment);
    JsonString(out, "comment_encoding", utf8 ? "utf-8" : "cp437");
  } else {
    JsonNull(out, "comment");
    JsonNull(out, "comment_hex");
    JsonNull(out, "comment_encoding");
  }
  EndJsonRecord(out);
}

void WriteEndJson(JsonWriter& out, zipdir::ZipStatus status, const zipdir::IoStop* stop) {
  BeginJsonRecord(out, "end");
  if (stop != nullptr) {
    JsonNumber(out, "status", static_cast<uint64_t>(stop->ErrorNumber));
    JsonString(out, "outcome", "io-error");
    JsonString(out, "message", IoStopMessage(*stop, ""));
    JsonNumber(out, "errno", static_cast<uint64_t>(stop->ErrorNumber));
    JsonString(out, "routine", stop->Routine != nullptr ? stop->Routine : "unknown");
  } else {
    JsonNumber(out, "status", status);
    JsonString(out, "outcome", OutcomeName(status));
    JsonString(out, "message", OutcomeMessage(status, Viewer::Listing));
    // An I/O error number that the reading of the end records returned.
    if (status >= zipdir::StatusUserStop) {
      JsonNumber(out, "errno", status);
      JsonString(out, "routine", "OpenArchive");
    }
  }
  EndJsonRecord(out);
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
    case zipdir::UnixRegularType: text[0] = '-'; break;
    case zipdir::UnixDirectoryType: text[0] = 'd'; break;
    case zipdir::UnixSymlinkType: text[0] = 'l'; break;
    case zipdir::UnixCharacterDeviceType: text[0] = 'c'; break;
    case zipdir::UnixBlockDeviceType: text[0] = 'b'; break;
    case zipdir::UnixFifoType: text[0] = 'p'; break;
    case zipdir::UnixSocketType: text[0] = 's'; break;
    default: text[0] = '?'; break;
  }
  constexpr char Letters[] = "rwxrwxrwx";
  for (int k = 0; k < 9; ++k) text[1 + k] = (mode & (0400 >> k)) != 0 ? Letters[k] : '-';
  // Set-user-ID, set-group-ID and sticky bits take the execute letters' place.
  if ((mode & 04000) != 0) text[3] = text[3] == 'x' ? 's' : 'S';
  if ((mode & 02000) != 0) text[6] = text[6] == 'x' ? 's' : 'S';
  if ((mode & 01000) != 0) text[9] = text[9] == 'x' ? 't' : 'T';
}

void WriteEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                    const zipdir::Archive& archive) {
  const zipdir::CentralEntry& central = archive.LastEntry();
  const zipdir::EntryExtras extras = zipdir::ReadEntryExtras(central.ExtraField);
  BeginJsonRecord(out, "entry");
  JsonNumber(out, "index", index);
  WriteEntryName(out, entry, central);
  WriteHeaderFields(out, entry, archive.Location.BytesBeforeArchive);
  WriteEntryTimes(out, entry, extras);
  WriteEntryAttributes(out, entry, central, extras);
  WriteEncryption(out, entry, extras);
  WriteExtraBlocks(out, central.ExtraField);
  JsonString(out, "comment", WholeComment(entry, central),
             entry.CommentIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  JsonString(out, "comment_encoding", entry.CommentIsUtf8 ? "utf-8" : "cp437");
  EndJsonRecord(out);
}

}  // namespace frame
