// The fields of a --list row formatted straight into the output's buffer:
// fixed stores of blanks with the digits put over them from the right, as
// the classic table's row is.
#include "velnor/list_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "frame/field_formatting.h"
#include "zipdir/extra_fields.h"
#include "zipdir/format.h"

namespace velnor {

namespace {

constexpr std::size_t SizeWidth = 20, MethodWidth = 12;

// A size right-aligned in its 20 columns: every 64-bit value fits.
char* PutSize(char* out, uint64_t value) {
  std::memset(out, ' ', SizeWidth);
  char* digit = out + SizeWidth;
  do {
    *--digit = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return out + SizeWidth;
}

char* PutTwo(char* out, unsigned value) { return frame::PutTwoDigits(out, static_cast<uint16_t>(value % 100)); }

// "YYYY-MM-DD HH:MM"; a year outside 0-9999 in as many digits as it has.
char* PutStamp(char* out, const ListStamp& stamp) {
  if (!stamp.Known) {
    std::memcpy(out, "---------- -----", 16);
    return out + 16;
  }
  if (stamp.Year >= 0 && stamp.Year <= 9999) {
    const auto year = static_cast<unsigned>(stamp.Year);
    out = PutTwo(out, year / 100);
    out = PutTwo(out, year % 100);
  } else {
    out = std::to_chars(out, out + 24, stamp.Year).ptr;
  }
  *out++ = '-';
  out = PutTwo(out, stamp.Month);
  *out++ = '-';
  out = PutTwo(out, stamp.Day);
  *out++ = ' ';
  out = PutTwo(out, stamp.Hour);
  *out++ = ':';
  return PutTwo(out, stamp.Minute);
}

char* PutLowerHex(char* out, uint32_t value) {
  constexpr char Digits[] = "0123456789abcdef";
  for (int k = 7; k >= 0; --k) {
    out[k] = Digits[value & 0xF];
    value >>= 4;
  }
  return out + 8;
}

// The listing's letters, each in its place or "-".
char* PutAttributePlaces(char* out, uint32_t attributes) {
  constexpr struct {
    uint32_t Bit;
    char Letter;
  } Places[] = {{zipdir::DosArchiveAttribute, 'w'},
                {zipdir::DosHiddenAttribute, 'h'},
                {zipdir::DosReadOnlyAttribute, 'r'},
                {zipdir::DosSystemAttribute, 's'}};
  for (const auto& place : Places) *out++ = (attributes & place.Bit) != 0 ? place.Letter : '-';
  return out;
}

}  // namespace

ListStamp DosListStamp(uint16_t date, uint16_t time) {
  return ListStamp{true, 1980 + (date >> 9), static_cast<unsigned>((date >> 5) & 0x0F),
                   static_cast<unsigned>(date & 0x1F), static_cast<unsigned>(time >> 11),
                   static_cast<unsigned>((time >> 5) & 0x3F)};
}

ListStamp UtcListStamp(const zipdir::CentralEntry& entry) {
  const zipdir::EntryExtras extras = zipdir::ReadEntryExtras(entry.ExtraField);
  if (!extras.Modified.Present) return {};
  const frame::CivilTime time = frame::CivilTimeOf(extras.Modified.UnixSeconds);
  return ListStamp{true, time.Year, time.Month, time.Day, time.Hour, time.Minute};
}

char* PutListFields(char* out, const zipdir::EntryRecord& entry, const ListStamp& stamp) {
  out = PutSize(out, entry.UncompressedSize);
  *out++ = ' ';
  out = PutSize(out, entry.CompressedSize);
  *out++ = ' ';
  std::memset(out, ' ', MethodWidth + 1);
  frame::PutMethodName(out, entry.Header.Method);
  out += MethodWidth + 1;
  out = PutStamp(out, stamp);
  *out++ = ' ';
  out = PutLowerHex(out, entry.Header.Crc32);
  *out++ = ' ';
  out = PutAttributePlaces(out, entry.Header.ExternalAttr);
  *out++ = ' ';
  return out;
}

std::string_view ListHeading() {
  return "              Length           Compressed Method       Date       Time  CRC-32   Attr Name\n"
         "-------------------- -------------------- ------------ ---------- ----- -------- ---- ----\n";
}

std::string_view ListClosingRule() {
  // Under the sizes and the share saved, and under the count.
  static const std::string rule = std::string(SizeWidth, '-') + " " + std::string(SizeWidth, '-') + " " +
                                  std::string(MethodWidth, '-') +
                                  std::string(ListNameColumn - 1 - (2 * SizeWidth + MethodWidth + 2), ' ') +
                                  "-------\n";
  return rule;
}

std::string ListTotalsRow(const frame::ListingTotals& totals) {
  // The sums right-aligned in the sizes' columns (a sum past 20 digits
  // written whole), the share in the method's, the count in the name's.
  auto rightAligned = [](std::string text) {
    return text.size() < SizeWidth ? std::string(SizeWidth - text.size(), ' ') + text : text;
  };
  std::string row = rightAligned(frame::TotalText(totals.Uncompressed)) + " " +
                    rightAligned(frame::TotalText(totals.Compressed)) + " " + frame::SavedText(totals);
  row.resize(std::max(row.size() + 1, ListNameColumn - 1), ' ');
  return row + frame::EntriesText(totals.Entries) + "\n";
}

}  // namespace velnor
