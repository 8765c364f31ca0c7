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

// Fills the places from the right, so a short value gets leading zeros (7 in two digits is "07")
// and a value too long for digits loses its upper ones. Nothing ends the text with a zero byte;
// the caller goes on from the returned pointer.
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
    // The longest int64_t in decimal, a sign and 19 digits, takes exactly 20 bytes, so to_chars
    // cannot run out of space here and its error code needs no look.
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

// The century rule matters within the range of DOS dates, which ends in 2107: 2000 is a leap year,
// 2100 is not.
bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1-12, since it indexes the table unchecked. DosStampIso tests the month before it
// calls this.
unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// The whole comment: a Unicode Comment block's where the mark comes from it,
// or the stored one.
std::string_view WholeComment(const zipdir::EntryRecord& entry, const zipdir::CentralEntry& central) {
  // The mark alone does not say where the text lies: a stored comment can be UTF-8 too. Both
  // conditions must hold for the block's text; otherwise the stored bytes go out, in the encoding
  // that CommentIsUtf8 gives in PutEntryFields.
  return entry.CommentIsUtf8 && central.UnicodeComment ? *central.UnicodeComment : central.StoredComment;
}

// The entry record is its constant text with the values put in between
// (frame/json_output.h): between two strings of any length, at most this
// many bytes.
constexpr std::size_t EntryFieldsRoom = 2048;

// A text that needs no escaping, between quotes; at most 64 bytes.
char* PutQuoted(char* out, std::string_view text) {
  *out++ = '"';
  // The copy looks neither at the room nor at the characters: a quote, a backslash or a control
  // character in text would break the record.
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  *out++ = '"';
  return out;
}

char* PutBool(char* out, bool value) {
  return value ? JsonPutLiteral(out, "true") : JsonPutLiteral(out, "false");
}

// A string of any length at out: the room is made anew after it.
char* PutString(JsonWriter& writer, char* out, std::string_view text, JsonText encoding) {
  // The bytes put so far must be handed over first, or the string would be appended over them.
  // After that the old out is stale, because appending may empty the buffer; the caller must go on
  // with the pointer returned here.
  JsonPutEnd(writer, out);
  AppendJsonString(writer, text, encoding);
  return JsonRoom(writer, EntryFieldsRoom);
}

char* PutEntryName(JsonWriter& writer, char* out, const zipdir::EntryRecord& entry,
                   const zipdir::CentralEntry& central) {
  // The whole name EntryRecord's mark stands for: a Unicode Path block's, or
  // the stored one.
  out = JsonPutLiteral(out, ",\"name\":");
  // The same mark picks the text's encoding and the "name_encoding" that follows, so the two
  // agree. The escaped name is for reading; it need not give back the archive's bytes.
  out = PutString(writer, out, central.ShownName(), entry.NameIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  out = entry.NameIsUtf8 ? JsonPutLiteral(out, ",\"name_encoding\":\"utf-8\",\"name_hex\":")
                         : JsonPutLiteral(out, ",\"name_encoding\":\"cp437\",\"name_hex\":");
  JsonPutEnd(writer, out);
  // These are the bytes of the central entry's stored name, even where the name shown above came
  // from a Unicode Path block. A reader of the record can thus recover the stored form exactly.
  AppendJsonHex(writer, central.StoredName);
  out = JsonRoom(writer, EntryFieldsRoom);
  out = JsonPutLiteral(out, ",\"unicode_path\":");
  return PutBool(out, central.UnicodeName.has_value());
}

// This function takes no writer and so cannot ask for room. Everything from the "unicode_path" key
// to the first extra block, times, attributes and encryption included, shares the one room that
// PutEntryName made last. A field added to any of these must still fit into EntryFieldsRoom.
char* PutHeaderFields(char* out, const zipdir::EntryRecord& entry, int64_t bytesBeforeArchive) {
  const zipdir::CentralHeader& header = entry.Header;
  const uint8_t host = zipdir::HostOf(header.VersionMadeBy);
  out = JsonPutLiteral(out, ",\"version_made_by\":");
  out = JsonPutNumber(out, header.VersionMadeBy);
  out = JsonPutLiteral(out, ",\"host\":");
  out = JsonPutNumber(out, host);
  out = JsonPutLiteral(out, ",\"host_name\":");
  out = PutQuoted(out, zipdir::HostName(host));
  out = JsonPutLiteral(out, ",\"version_needed\":");
  out = JsonPutNumber(out, header.VersionNeeded);
  out = JsonPutLiteral(out, ",\"flags\":");
  out = JsonPutNumber(out, header.Flags);
  out = JsonPutLiteral(out, ",\"method\":");
  out = JsonPutNumber(out, header.Method);
  out = JsonPutLiteral(out, ",\"method_name\":\"");
  // PutMethodName writes the bare name, so the quotes around it are part of the literals before
  // and after.
  out = PutMethodName(out, header.Method);
  out = JsonPutLiteral(out, "\",\"dos_time\":");
  out = JsonPutNumber(out, header.Time);
  out = JsonPutLiteral(out, ",\"dos_date\":");
  out = JsonPutNumber(out, header.Date);
  out = JsonPutLiteral(out, ",\"crc32\":\"");
  // Eight digits from the highest four bits down, the shift going from 28 to 0, with leading zeros
  // kept: 0x1A2B gives "00001a2b".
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
  const auto bytesBefore = static_cast<uint64_t>(bytesBeforeArchive);
  out = JsonPutLiteral(out, ",\"local_header_offset\":");
  // With 500 bytes before the archive, a header at position 1500 has the offset 1000. The
  // subtraction is unsigned and wraps, so a negative count, cast above, is still subtracted
  // correctly: -100 adds 100. For walked entries the count is 0 and both fields are equal.
  out = JsonPutNumber(out, entry.LocalHeaderOffset - bytesBefore);
  out = JsonPutLiteral(out, ",\"local_header_position\":");
  return JsonPutNumber(out, entry.LocalHeaderOffset);
}

// ,"name":"time" when the block gave the time.
template <std::size_t Size>
char* PutTime(char* out, const char (&key)[Size], const zipdir::ExtraTime& time) {
  // A missing time leaves its key out altogether, unlike "modified", which is written as null when
  // the DOS stamp is no date.
  if (!time.Present) return out;
  out = JsonPutLiteral(out, key);
  *out++ = '"';
  // UtcIso writes straight into the record and returns a length, not a pointer, hence the
  // addition.
  out += UtcIso(time.UnixSeconds, time.Ticks, out);
  *out++ = '"';
  return out;
}

// Two kinds of time stand side by side: "modified" is the header's DOS stamp, which has no time
// zone and gets no "Z", while the times from the extra field are UTC with a "Z".
char* PutEntryTimes(char* out, const zipdir::EntryRecord& entry, const zipdir::EntryExtras& extras) {
  out = JsonPutLiteral(out, ",\"modified\":");
  // A DOS year lies in 1980-2107, so the text is always 19 characters long and fits. It has no
  // terminating zero; length, set only on success, bounds it.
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
  // When the modification time came from neither kind of block, no "time_source" is written.
  if (extras.ModifiedSource == zipdir::TimeSource::ExtendedTimestamp)
    out = JsonPutLiteral(out, ",\"time_source\":\"extended-timestamp\"");
  if (extras.ModifiedSource == zipdir::TimeSource::Ntfs) out = JsonPutLiteral(out, ",\"time_source\":\"ntfs\"");
  return out;
}

char* PutEntryAttributes(char* out, const zipdir::EntryRecord& entry, const zipdir::CentralEntry& central,
                         const zipdir::EntryExtras& extras) {
  const zipdir::CentralHeader& header = entry.Header;
  out = JsonPutLiteral(out, ",\"dos_attributes\":\"");
  out = PutAttrLetters(out, header.ExternalAttr, LetterSet::Listing);
  *out++ = '"';
  const bool hasMode = zipdir::HostKeepsUnixMode(zipdir::HostOf(header.VersionMadeBy));
  // Computed for every entry, but it means something only where hasMode holds; each use below is
  // tied to that.
  const uint16_t mode = zipdir::UnixModeOf(header.ExternalAttr);
  if (hasMode) {
    // Six octal digits, as git writes modes: "100644", "040755".
    out = JsonPutLiteral(out, ",\"unix_mode\":\"");
    // The shift goes from 15 to 0 in steps of 3, so the first digit is the top bit alone: 0x81A4
    // gives "100644" and 0x41ED gives "040755", its leading zero kept.
    for (int k = 0; k < 6; ++k) *out++ = static_cast<char>('0' + ((mode >> (3 * (5 - k))) & 7));
    out = JsonPutLiteral(out, "\",\"unix_mode_text\":\"");
    char text[10];
    UnixModeText(mode, text);
    // UnixModeText fills all ten characters and adds no terminator, so the whole array is the
    // text.
    std::memcpy(out, text, sizeof text);
    out += sizeof text;
    *out++ = '"';
  }
  const std::string_view name = central.ShownName();
  // The test for an empty name must come first: back() of an empty view is undefined.
  const bool slash = !name.empty() && name.back() == '/';
  out = JsonPutLiteral(out, ",\"is_directory\":");
  // Either sign is enough, the trailing slash or the DOS attribute, whatever the host. A symlink,
  // in contrast, is recognized by the Unix mode alone and so needs hasMode.
  out = PutBool(out, slash || (header.ExternalAttr & zipdir::DosDirectoryAttribute) != 0);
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
  // The order of the tests decides. The strong encryption flag wins even if the plain encrypted
  // flag is clear; an entry with neither flag is null even if it has an AES block; only then does
  // the block tell AES from "zipcrypto".
  if ((flags & zipdir::StrongEncryptionFlag) != 0) {
    out = PutQuoted(out, "strong");
  } else if ((flags & zipdir::EncryptedFlag) == 0) {
    out = JsonPutLiteral(out, "null");
  } else if (extras.HasAes) {
    // Strengths 1 to 3 pick their key length, so 3 gives "aes-256". Strength 0 and everything
    // above 3 fall back to plain "aes", which keeps the index inside the table.
    out = PutQuoted(out, AesNames[extras.AesStrength <= 3 ? extras.AesStrength : 0]);
  } else {
    out = PutQuoted(out, "zipcrypto");
  }
  // This depends on the block alone, not on the flags: an entry whose "encryption" is null still
  // shows the method its AES block names.
  if (extras.HasAes) {
    out = JsonPutLiteral(out, ",\"actual_method\":");
    out = JsonPutNumber(out, extras.AesMethod);
    out = JsonPutLiteral(out, ",\"actual_method_name\":\"");
    out = PutMethodName(out, extras.AesMethod);
    *out++ = '"';
  }
  out = JsonPutLiteral(out, ",\"data_descriptor\":");
  return PutBool(out, (flags & zipdir::DescriptorFlag) != 0);
}

// Each block's few bytes with room made anew: a field of 65,535 bytes holds
// up to 16,383 blocks.
char* PutExtraBlocks(JsonWriter& writer, char* out, std::string_view field) {
  out = JsonPutLiteral(out, ",\"extra\":[");
  bool first = true;
  // The lambda holds out by reference, so each block moves the pointer that the closing bracket
  // uses afterwards. A field without blocks gives "[]", written in the room left over from before.
  zipdir::ForEachExtraBlock(field, [&](zipdir::ExtraBlockView block) {
    JsonPutEnd(writer, out);
    out = JsonRoom(writer, EntryFieldsRoom);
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

// These are the numbers of the end record itself. Where a Zip64 record exists they may differ from
// those in "zip64" and "directory", which are written separately.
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

// Whether there is a Zip64 record is read from the resolved directory, not from the end record's
// fields. The locator's position is derived, not stored: with its 20 bytes and an end record at
// 1000, it is 980.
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

// The directory the walk reads, as the opening resolved it.
void WriteDirectoryFields(JsonWriter& out, const ArchiveFacts& facts, const zipdir::Archive& archive) {
  const zipdir::EffectiveDirectory& directory = archive.Directory;
  // Until the directory is resolved its numbers say nothing, so null is written rather than values
  // that look real.
  if (!facts.DirectoryResolved) {
    JsonNull(out, "directory");
    return;
  }
  BeginJsonObject(out, "directory");
  JsonNumber(out, "entries", directory.Entries);
  JsonNumber(out, "central_size", directory.Size);
  JsonNumber(out, "central_offset", directory.Offset);
  JsonString(out, "record", directory.Zip64 ? "zip64" : "classic");
  EndJsonObject(out);
}

// A sum as a JSON number: its digits, however many.
void WriteTotal(JsonWriter& out, std::string_view name, TotalSize value) {
  // JsonNumber takes a uint64_t and would cut a larger sum. The key is written by itself and the
  // digits are appended unquoted and unescaped, so TotalText must yield a plain number here.
  JsonKey(out, name);
  AppendJsonRaw(out, TotalText(value));
}

void WriteTotalsFields(JsonWriter& out, const ListingTotals& totals) {
  BeginJsonObject(out, "totals");
  JsonNumber(out, "entries", totals.Entries);
  WriteTotal(out, "compressed", totals.Compressed);
  WriteTotal(out, "uncompressed", totals.Uncompressed);
  EndJsonObject(out);
}

// The fields of an end record after an I/O stop: errno holds the platform's
// numbers only; the programs' own are a code.
void WriteStopFields(JsonWriter& out, const zipdir::IoStop& stop) {
  // The same number appears twice, as "status" and then as either "errno" or "code". A platform
  // error 28 gives status 28 and errno 28; a program's own 28 gives status 28 and code 28. The two
  // keys never occur together.
  JsonNumber(out, "status", static_cast<uint64_t>(stop.ErrorNumber));
  JsonString(out, "outcome", "io-error");
  JsonString(out, "message", IoStopMessage(stop, ""));
  if (!stop.ProgramCode) JsonNumber(out, "errno", static_cast<uint64_t>(stop.ErrorNumber));
  JsonString(out, "routine", stop.Routine != nullptr ? stop.Routine : "unknown");
  if (stop.ProgramCode) JsonNumber(out, "code", static_cast<uint64_t>(stop.ErrorNumber));
}

// The outcome's name for status.
std::string_view OutcomeName(zipdir::ZipStatus status) {
  // Statuses not listed here, system error numbers among them, end in the default and are named
  // "io-error".
  switch (status) {
    case zipdir::StatusOk: return "ok";
    case zipdir::StatusBadSignature: return "signature";
    case zipdir::StatusShortRecord: return "block-read";
    case zipdir::StatusCannotOpen: return "not-found";
    case zipdir::StatusUnavailable: return "unavailable";
    case zipdir::StatusCompressedMember: return "compressed-member";
    default: return "io-error";
  }
}

}  // namespace

// What the opening could not learn (the size, the end record, the comment) is written as null, so
// those keys are present in every archive record. "directory" and "outer_offset" are different:
// they are left out unless the facts ask for them or hold them.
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
  // A comment that was read but is empty gives "" and an encoding; null means that there is no
  // comment to show.
  if (facts.Comment) {
    const std::string_view comment = *facts.Comment;
    // The archive comment has no mark: the reader's rule for it decides.
    const bool utf8 =
        zipdir::MarkArchiveComment(archive, reinterpret_cast<const uint8_t*>(comment.data()),
                                   static_cast<uint16_t>(comment.size()))
            .IsUtf8;
    JsonString(out, "comment", comment, utf8 ? JsonText::Utf8 : JsonText::CodePage437);
    // The hexadecimal form keeps the bytes as they are, since the text above depends on the
    // encoding chosen by rule and may hold U+FFFD for invalid bytes.
    JsonHex(out, "comment_hex", comment);
    JsonString(out, "comment_encoding", utf8 ? "utf-8" : "cp437");
  } else {
    JsonNull(out, "comment");
    JsonNull(out, "comment_hex");
    JsonNull(out, "comment_encoding");
  }
  // Two conditions work together: without WithDirectory the key is missing, and with it but
  // without a resolved directory the value is null.
  if (facts.WithDirectory) WriteDirectoryFields(out, facts, archive);
  if (facts.OuterPosition) JsonSigned(out, "outer_offset", *facts.OuterPosition);
  EndJsonRecord(out);
}

// Three cases exclude each other, in this order: an I/O stop, failed checks, the plain status.
// Each writes "status", "outcome" and "message"; the fields after them are common to all three and
// depend only on which facts are given.
void WriteEndJson(JsonWriter& out, zipdir::ZipStatus status, const EndFacts& facts) {
  const zipdir::IoStop* stop = facts.Stop;
  const RemoteFacts* remote = facts.Remote;
  const std::string_view message = facts.Message;
  const CheckVerdict* verdict = facts.Verdict;
  BeginJsonRecord(out, "end");
  // A stop comes before all else: facts.Message, the status passed in and failing checks then have
  // no influence on the status and message written.
  if (stop != nullptr) {
    WriteStopFields(out, *stop);
  } else if (ChecksMayFail(status) && verdict != nullptr && verdict->Failing > 0) {
    // The status is the exit status: the checks failed a run that succeeded,
    // or one whose end record is missing.
    JsonNumber(out, "status", static_cast<uint64_t>(CheckErrorStatus));
    // The outcome still names the run's own status, so a run that succeeded but failed its checks
    // has the outcome "ok" beside the status CheckErrorStatus.
    JsonString(out, "outcome", OutcomeName(status));
    JsonString(out, "message", FailedChecksMessage(Viewer::Listing, *verdict));
  } else {
    JsonNumber(out, "status", status);
    JsonString(out, "outcome", OutcomeName(status));
    // A message from the caller takes precedence over the standard one for the status.
    JsonString(out, "message", message.empty() ? OutcomeMessage(status, Viewer::Listing) : message);
    // An I/O error number that the reading of the end records returned.
    const bool own = status == zipdir::StatusUnavailable || status == zipdir::StatusCompressedMember;
    // From StatusUserStop upward a status is taken as a system error number, except the two
    // statuses in own, which would otherwise be reported as an errno.
    if (status >= zipdir::StatusUserStop && !own) {
      JsonNumber(out, "errno", status);
      JsonString(out, "routine", "OpenArchive");
    }
    // An OpenError of 0 means that no system error is known; "errno" and "reason" are then left
    // out.
    if (status == zipdir::StatusCannotOpen && facts.OpenError != 0) {
      JsonNumber(out, "errno", static_cast<uint64_t>(facts.OpenError));
      JsonString(out, "reason", OpenErrorText(facts.OpenError));
    }
  }
  if (!facts.Hint.empty()) JsonString(out, "hint", facts.Hint);
  // Written whenever a verdict exists, with zero counts too and even after an I/O stop, so a
  // missing "findings" differs from one without any.
  if (verdict != nullptr) {
    BeginJsonObject(out, "findings");
    JsonNumber(out, "error", verdict->Counts.Errors);
    JsonNumber(out, "warning", verdict->Counts.Warnings);
    JsonNumber(out, "info", verdict->Counts.Infos);
    EndJsonObject(out);
  }
  if (facts.Totals != nullptr) WriteTotalsFields(out, *facts.Totals);
  if (remote != nullptr && remote->IsRemote) {
    JsonNumber(out, "requests", remote->Requests);
    JsonNumber(out, "bytes_fetched", remote->BytesFetched);
    JsonBool(out, "insecure", remote->Insecure);
  }
  EndJsonRecord(out);
}

// The date holds the years since 1980 in 7 bits, the month in 4 and the day in 5; the time holds
// the hour in 5, the minute in 6 and half the seconds in 5. Date 0x585D with time 0x63DD is
// "2024-02-29T12:30:58". text needs 19 bytes; on false, text and length stay untouched.
bool DosStampIso(uint16_t date, uint16_t time, char* text, std::size_t& length) {
  const unsigned year = 1980 + (date >> 9);
  const unsigned month = (date >> 5) & 0x0F;
  const unsigned day = date & 0x1F;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3F;
  const unsigned second = (time & 0x1F) * 2;
  // The month is tested first, so that DaysInMonth never sees one outside 1-12. An all-zero date
  // fails here, having month 0.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // The bit fields can hold more than a clock shows: five bits of half seconds reach 62, and 58 is
  // the last even second.
  if (hour > 23 || minute > 59 || second > 58) return false;
  length = static_cast<std::size_t>(PutDateTime(text, year, month, day, hour, minute, second) - text);
  return true;
}

// ticks are the fraction of a second in units of 100 ns and must be below 10,000,000, since
// PutDigits keeps seven digits. Second 0 with 1 tick gives "1970-01-01T00:00:00.0000001Z"; with 0
// ticks the point and the fraction are left out. The caller provides the space: 28 bytes for a
// four-digit year, more for longer ones.
std::size_t UtcIso(int64_t unixSeconds, uint32_t ticks, char* text) {
  const CivilTime time = CivilTimeOf(unixSeconds);
  char* out = PutDateTime(text, time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second);
  if (ticks != 0) {
    *out++ = '.';
    out = PutDigits(out, ticks, 7);
  }
  *out++ = 'Z';
  return static_cast<std::size_t>(out - text);
}

// Writes exactly ten characters, as ls shows them, without a terminator: 0100755 gives
// "-rwxr-xr-x". An unknown file type, a missing one included, is '?'.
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
  // The mask runs from the owner's read bit (0400) down to the others' execute bit (1), so 0644
  // gives "rw-r--r--".
  for (int k = 0; k < 9; ++k) text[1 + k] = (mode & (0400 >> k)) != 0 ? Letters[k] : '-';
  // Set-user-ID, set-group-ID and sticky bits take the execute letters' place.
  if ((mode & 04000) != 0) text[3] = text[3] == 'x' ? 's' : 'S';
  // A capital letter says that the special bit is set without the execute bit beneath it: 04755
  // gives "rwsr-xr-x", 02644 "rw-r-Sr--". These lines read the letters already placed, so they
  // must follow the loop.
  if ((mode & 02000) != 0) text[6] = text[6] == 'x' ? 's' : 'S';
  if ((mode & 01000) != 0) text[9] = text[9] == 'x' ? 't' : 'T';
}

namespace {

// The fields of an entry record up to its comment's encoding, without the
// closing brace: from the central header central (or a local header as one),
// its offsets less bytesBefore.
char* PutEntryFields(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                     const zipdir::CentralEntry& central, int64_t bytesBefore) {
  // The extra field is parsed once for the times, owner and AES data; PutExtraBlocks walks the
  // same field again to list its blocks.
  const zipdir::EntryExtras extras = zipdir::ReadEntryExtras(central.ExtraField);
  // From here on at is handed from function to function, and only the latest one is valid. The
  // record is returned open, with its last bytes not yet counted by the writer: the caller must
  // add the ending and call JsonPutEnd, for which the room made after the comment suffices.
  char* at = JsonRoom(out, EntryFieldsRoom);
  at = JsonPutLiteral(at, "{\"type\":\"entry\"");
  if (out.ArchiveNumber != 0) {
    at = JsonPutLiteral(at, ",\"archive\":");
    at = JsonPutNumber(at, out.ArchiveNumber);
  }
  at = JsonPutLiteral(at, ",\"index\":");
  at = JsonPutNumber(at, index);
  at = PutEntryName(out, at, entry, central);
  at = PutHeaderFields(at, entry, bytesBefore);
  at = PutEntryTimes(at, entry, extras);
  at = PutEntryAttributes(at, entry, central, extras);
  at = PutEncryption(at, entry, extras);
  at = PutExtraBlocks(out, at, central.ExtraField);
  at = JsonPutLiteral(at, ",\"comment\":");
  at = PutString(out, at, WholeComment(entry, central), entry.CommentIsUtf8 ? JsonText::Utf8 : JsonText::CodePage437);
  return entry.CommentIsUtf8 ? JsonPutLiteral(at, ",\"comment_encoding\":\"utf-8\"")
                             : JsonPutLiteral(at, ",\"comment_encoding\":\"cp437\"");
}

}  // namespace

// The name, comment and extra field come from LastEntry(), the numbers from entry, so both must
// belong to the same entry: write the record before the archive reads the next one.
void WriteEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                    const zipdir::Archive& archive) {
  char* at = PutEntryFields(out, index, entry, archive.LastEntry(), archive.Location.BytesBeforeArchive);
  at = JsonPutLiteral(at, "}\n");
  JsonPutEnd(out, at);
}

// For an entry found through its local header, passed in the form of a central one. "source" and
// "data_end" tell its record from one of the directory. dataEnd is written as unsigned and must
// not be negative.
void WriteWalkedEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                          const zipdir::CentralEntry& local, int64_t dataEnd) {
  char* at = PutEntryFields(out, index, entry, local, 0);
  at = JsonPutLiteral(at, ",\"source\":\"local\",\"data_end\":");
  at = JsonPutNumber(at, static_cast<uint64_t>(dataEnd));
  at = JsonPutLiteral(at, "}\n");
  JsonPutEnd(out, at);
}

// The end record of a walk over local headers, in place of WriteEndJson's: the status is the
// caller's, while outcome, message and end position come from the walk.
void WriteWalkEndJson(JsonWriter& out, const zipdir::LocalWalk& walk, int status) {
  BeginJsonRecord(out, "end");
  JsonNumber(out, "status", static_cast<uint64_t>(status));
  JsonString(out, "outcome", zipdir::WalkOutcomeName(walk.Outcome));
  JsonString(out, "message", zipdir::WalkEndLine(walk));
  JsonSigned(out, "walk_end", walk.EndPosition);
  EndJsonRecord(out);
}

}  // namespace frame
