// The lower bound of the piped listing: the rows of `velnor`'s table for every
// entry of the archive named on the command line, byte for byte as the
// listing writes them piped, and nothing else (no banner, summary or rules).
// The row as the screen shows it: the name from column 1, the method over it
// from column 14, the sizes, stamp, CRC-32 and attribute letters (and the
// blanks between them) over it from column 26, trailing blanks left out, CR LF.
#include <charconv>
#include <cstring>
#include <string_view>

#include "bound_directory.h"
#include "zipdir/format.h"

namespace {

constexpr std::string_view MethodNames[] = {
    "stored", "shrunk", "compressed 1", "compressed 2", "compressed 3", "compressed 4", "imploded", "tokenized", "deflated",
};

char* PutRight(char* out, uint64_t value, int width) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  for (int k = length; k < width; ++k) *out++ = ' ';
  std::memcpy(out, digits, static_cast<std::size_t>(length));
  return out + length;
}

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutTwo(char* out, unsigned value) {
  value %= 100;
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* PutRow(char* row, const bound::Entry& entry) {
  std::memset(row, ' ', 128);
  const std::size_t shown = entry.Name.size() < 65 ? entry.Name.size() : 65;
  std::memcpy(row, entry.Name.data(), shown);
  if (entry.Method >= std::size(MethodNames)) bound::Refuse("a method without a classic name");
  const std::string_view method = MethodNames[entry.Method];
  std::memcpy(row + 13, method.data(), method.size());
  char* out = row + 25;
  out = PutRight(out, entry.UncompressedSize, 10);
  *out++ = ' ';
  out = PutRight(out, entry.CompressedSize, 10);
  out = Put(out, "  ");
  out = PutTwo(out, (entry.Date >> 5) & 0x0F);
  *out++ = '-';
  out = PutTwo(out, entry.Date & 0x1F);
  *out++ = '-';
  out = PutTwo(out, 1980 + (entry.Date >> 9));
  *out++ = ' ';
  out = PutTwo(out, entry.Time >> 11);
  *out++ = ':';
  out = PutTwo(out, (entry.Time >> 5) & 0x3F);
  out = Put(out, "   ");
  for (int k = 7; k >= 0; --k) out[7 - k] = "0123456789ABCDEF"[(entry.Crc32 >> (4 * k)) & 0xF];
  out += 8;
  *out++ = ' ';
  char letters[4];
  int count = 0;
  if (entry.ExternalAttr & zipdir::DosArchiveAttribute) letters[count++] = 'w';
  if (entry.ExternalAttr & zipdir::DosHiddenAttribute) letters[count++] = 'h';
  if (entry.ExternalAttr & zipdir::DosReadOnlyAttribute) letters[count++] = 'r';
  if (entry.ExternalAttr & zipdir::DosSystemAttribute) letters[count++] = 's';
  for (int k = count; k < 5; ++k) *out++ = ' ';
  std::memcpy(out, letters, static_cast<std::size_t>(count));
  out += count;
  if (out - row >= 80) bound::Refuse("a row that would wrap");
  while (out > row && out[-1] == ' ') --out;
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bound::Refuse("usage: listing_bound ARCHIVE");
  bound::Directory directory = bound::OpenDirectory(argv[1]);
  bound::Output output;
  for (uint64_t index = 0; index < directory.Entries; ++index) {
    const bound::Entry entry = bound::NextEntry(directory);
    char* row = output.Buffer.data() + output.Used;
    output.Used = static_cast<std::size_t>(PutRow(row, entry) - output.Buffer.data());
    bound::FlushIfFull(output);
  }
  bound::WriteOut(output);
  return 0;
}
