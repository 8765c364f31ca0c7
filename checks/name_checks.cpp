#include "checks/name_checks.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <vector>

#include "checks/keyed_hash.h"
#include "zipdir/utf8_text.h"

namespace checks {

namespace {

using zipdir::IsUtf8;

bool IsSeparator(char character) { return character == '/' || character == '\\'; }

bool IsAsciiLetter(char character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

char AsciiUpper(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Calls visit for each component between separators, the empty ones included.
template <typename Visit>
void ForEachComponent(std::string_view name, Visit visit) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at == name.size() || IsSeparator(name[at])) {
      visit(name.substr(start, at - start), start, at == name.size());
      start = at + 1;
    }
  }
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, whatever follows a first dot.
bool IsDeviceName(std::string_view component) {
  const std::string_view stem = component.substr(0, component.find('.'));
  if (stem.size() != 3 && stem.size() != 4) return false;
  char upper[4] = {};
  for (std::size_t i = 0; i < stem.size(); ++i) upper[i] = AsciiUpper(stem[i]);
  const std::string_view word(upper, 3);
  if (stem.size() == 3) return word == "CON" || word == "PRN" || word == "AUX" || word == "NUL";
  return (word == "COM" || word == "LPT") && upper[3] >= '1' && upper[3] <= '9';
}

bool IsAscii(std::string_view text) {
  for (const char character : text) {
    if (static_cast<unsigned char>(character) >= 0x80) return false;
  }
  return true;
}

// The characters Windows refuses in a name: '<', '>', ':' (which names an
// NTFS alternate data stream), '"', '|', '?' and '*'. The ':' of a drive
// letter is the drive's.
std::string_view RefusedCharacterReason(std::string_view name, bool driveLetter) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    switch (name[at]) {
      case ':':
        if (driveLetter && at == 1) break;
        return "a ':' (Windows refuses it; on NTFS it names an alternate data stream)";
      case '<':
        return "a '<' (Windows refuses it in a name)";
      case '>':
        return "a '>' (Windows refuses it in a name)";
      case '"':
        return "a '\"' (Windows refuses it in a name)";
      case '|':
        return "a '|' (Windows refuses it in a name)";
      case '?':
        return "a '?' (Windows refuses it in a name)";
      case '*':
        return "a '*' (Windows refuses it in a name)";
      default:
        break;
    }
  }
  return "";
}

}  // namespace

PathReasons ReadPathReasons(std::string_view name) {
  PathReasons reasons;
  if (!name.empty() && IsSeparator(name[0])) {
    reasons.Unsafe = "an absolute path";
  } else if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    reasons.Unsafe = "a drive letter";
  }
  bool backslash = false;
  ForEachComponent(name, [&](std::string_view component, std::size_t start, bool last) {
    if (start > 0 && name[start - 1] == '\\') backslash = true;
    if (component == "..") {
      // an unsafe path, not an odd one
      if (reasons.Unsafe.empty()) reasons.Unsafe = "a '..' component";
    } else if (!reasons.Odd.empty()) {
      // the first odd component names the reason
    } else if (component.empty()) {
      // A leading '/' is an absolute path, a trailing one the mark of a directory.
      if (start != 0 && !last) reasons.Odd = "an empty component";
    } else if (component == ".") {
      if (start != 0 || last) reasons.Odd = "a '.' component";
    } else if (component.back() == '.' || component.back() == ' ') {
      reasons.Odd = "a component ending in a dot or space";
    } else if (IsDeviceName(component)) {
      reasons.Odd = "a Windows device name";
    }
  });
  if (backslash) {
    reasons.Odd = "a backslash";
  } else if (reasons.Odd.empty()) {
    reasons.Odd = RefusedCharacterReason(name, reasons.Unsafe == "a drive letter");
  }
  return reasons;
}

std::string_view UnsafePathReason(std::string_view name) { return ReadPathReasons(name).Unsafe; }

std::string_view OddPathReason(std::string_view name) { return ReadPathReasons(name).Odd; }

std::string_view ControlReason(std::string_view name) {
  bool ascii = true;
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte == 0) return "a NUL byte";
    if (byte < 0x20) return "a control character";
    if (byte == 0x7F) return "DEL";
    ascii = ascii && byte < 0x80;
  }
  // C1 controls and format characters are not ASCII.
  if (ascii || !IsUtf8(name)) return "";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  while (at < size) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &code);
    if (length <= 0) return "";
    if (code >= 0x80 && code <= 0x9F) return "a control character";
    if (utf8proc_category(code) == UTF8PROC_CATEGORY_CF) return "a format character";
    at += length;
  }
  return "";
}

namespace {

// The name with '\' read as '/', '.' and empty components dropped, and the
// trailing dots and spaces of a component dropped, as Windows drops them.
std::string TidyPath(std::string_view name) {
  std::string tidy;
  tidy.reserve(name.size());
  ForEachComponent(name, [&](std::string_view component, std::size_t, bool) {
    if (component.empty() || component == ".") return;
    if (component != "..") {
      const std::size_t kept = component.find_last_not_of(". ");
      if (kept != std::string_view::npos) component = component.substr(0, kept + 1);
    }
    if (!tidy.empty()) tidy += '/';
    tidy += component;
  });
  return tidy;
}

// NFC and simple case folding, one character to one character, of a UTF-8
// text into buffer, reused from call to call: the checks fold a name per
// entry, and a million allocations cost more than the folding. NTFS and APFS
// fold case so, character by character: the full folding of "ß" to "ss" is
// not theirs. Returns the folded UTF-8, or the text itself when utf8proc
// cannot fold it.
std::string_view FoldUtf8(std::string_view text, std::vector<int32_t>& buffer) {
  constexpr auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  if (buffer.size() < text.size() + 16) buffer.resize(text.size() + 16);
  utf8proc_ssize_t length =
      utf8proc_decompose(bytes, size, buffer.data(), static_cast<utf8proc_ssize_t>(buffer.size()), options);
  if (length > static_cast<utf8proc_ssize_t>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(length));
    length = utf8proc_decompose(bytes, size, buffer.data(), length, options);
  }
  if (length < 0) return text;
  for (utf8proc_ssize_t at = 0; at < length; ++at) buffer[static_cast<std::size_t>(at)] = utf8proc_tolower(buffer[static_cast<std::size_t>(at)]);
  length = utf8proc_reencode(buffer.data(), length, options);
  if (length < 0) return text;
  return std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

// Whether NFC and case folding leave every character of a UTF-8 text as it
// is: none decomposes canonically, folds, combines with the one before it
// or is Hangul (which utf8proc decomposes and composes by rule). Most names
// outside ASCII (CJK, kana, lower-case letters without marks) are such, and
// take no folding.
bool FoldIsIdentity(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  for (utf8proc_ssize_t at = 0; at < size;) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &code);
    if (length <= 0) return false;
    at += length;
    if (code < 0x80) {
      if (code >= 'A' && code <= 'Z') return false;
      continue;
    }
    if ((code >= 0x1100 && code <= 0x11FF) || (code >= 0xAC00 && code <= 0xD7A3)) return false;
    const utf8proc_property_t* property = utf8proc_get_property(code);
    const bool decomposes = property->decomp_seqindex != UINT16_MAX && property->decomp_type == 0;
    const bool combinesWithPrevious = property->comb_index != UINT16_MAX && property->comb_index >= 0x8000;
    if (decomposes || utf8proc_tolower(code) != code || property->combining_class != 0 ||
        combinesWithPrevious) {
      return false;
    }
  }
  return true;
}

void FoldAscii(std::string& text) {
  for (char& character : text) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
}

}  // namespace

std::string FoldedName(std::string_view name) {
  std::string tidy = TidyPath(name);
  if (IsAscii(tidy) || !IsUtf8(tidy)) {
    FoldAscii(tidy);
    return tidy;
  }
  std::vector<int32_t> buffer;
  return std::string(FoldUtf8(tidy, buffer));
}

namespace {

// FoldedName's text, held in tidy or in buffer.
std::string_view FoldedText(std::string_view name, std::string& tidy, std::vector<int32_t>& buffer) {
  tidy = TidyPath(name);
  if (IsAscii(tidy) || !IsUtf8(tidy)) {
    FoldAscii(tidy);
    return tidy;
  }
  if (FoldIsIdentity(tidy)) return tidy;
  return FoldUtf8(tidy, buffer);
}

}  // namespace

uint64_t FoldedNameHash(std::string_view name) {
  FoldScratch scratch;
  return KeyedHash(FoldedText(name, scratch.Tidy, scratch.Characters));
}

namespace {

// Whether FoldedName gives the name itself, seen in one pass: ASCII without
// upper-case letters or '\', and no empty component nor one that ends in a
// dot or a space.
bool FoldsToItself(std::string_view name) {
  std::size_t componentStart = 0;
  for (std::size_t at = 0; at <= name.size(); ++at) {
    const char character = at < name.size() ? name[at] : '/';
    if (static_cast<unsigned char>(character) >= 0x80 || (character >= 'A' && character <= 'Z') ||
        character == '\\') {
      return false;
    }
    if (character != '/') continue;
    const std::size_t length = at - componentStart;
    if (length == 0 || name[at - 1] == '.' || name[at - 1] == ' ') return false;
    componentStart = at + 1;
  }
  return true;
}

}  // namespace

uint64_t FoldedNameHash(std::string_view name, uint64_t nameHash, FoldScratch& scratch) {
  if (FoldsToItself(name)) return nameHash;
  const std::string_view folded = FoldedText(name, scratch.Tidy, scratch.Characters);
  return folded == name ? nameHash : KeyedHash(folded);
}

}  // namespace checks
