/*
 * Judges names by their text alone, without touching a file system. Three checks each return the
 * first reason they find as a view of a string literal, or an empty view when they find none; a
 * fourth function reduces a name to a key, so that spellings differing in case, separators or '.'
 * components compare equal. The path checks and the key share one splitter, which takes '/' and
 * '\' alike. No state is kept between calls.
 */
#include "zipdir/name_checks.h"

#include <utf8proc.h>

#include <array>
#include <cstdlib>

#include "zipdir/utf8_text.h"

namespace zipdir {

namespace {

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
  // Runs one step past the last character so that the final component is visited too: "a/" gives
  // "a" and then an empty one with last true, and an empty name gives a single empty component.
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at == name.size() || IsSeparator(name[at])) {
      visit(name.substr(start, at - start), start, at == name.size());
      start = at + 1;
    }
  }
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, whatever follows a first dot.
bool IsDeviceName(std::string_view component) {
  // Without a dot, find gives npos and substr keeps the whole component; "nul.tar.gz" is cut to
  // "nul" and matches.
  const std::size_t dot = component.find('.');
  const std::string_view stem = component.substr(0, dot);
  std::string upper;
  for (const char character : stem) upper += AsciiUpper(character);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

std::string_view UnsafePathReason(std::string_view name) {
  if (!name.empty() && IsSeparator(name[0])) return "an absolute path";
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return "a drive letter";
  bool climbs = false;
  ForEachComponent(name, [&](std::string_view component, std::size_t, bool) {
    if (component == "..") climbs = true;
  });
  return climbs ? "a '..' component" : "";
}

std::string_view OddPathReason(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return "a backslash";
  std::string_view reason;
  ForEachComponent(name, [&](std::string_view component, std::size_t start, bool last) {
    // The visitor cannot end the walk, so this keeps the first reason from being overwritten.
    if (!reason.empty()) return;
    if (component.empty()) {
      // A leading '/' is an absolute path, a trailing one the mark of a directory.
      if (start != 0 && !last) reason = "an empty component";
    } else if (component == ".") {
      // A leading "./" as in "./a" passes, while "a/./b", "a/." and a bare "." are reported.
      if (start != 0 || last) reason = "a '.' component";
    } else if (component == "..") {
      // an unsafe path, not an odd one
    } else if (component.back() == '.' || component.back() == ' ') {
      reason = "a component ending in a dot or space";
    } else if (IsDeviceName(component)) {
      reason = "a Windows device name";
    }
  });
  return reason;
}

std::string_view ControlReason(std::string_view name) {
  for (const char character : name) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == 0) return "a NUL byte";
    if (byte < 0x20) return "a control character";
    if (byte == 0x7F) return "DEL";
  }
  if (!IsUtf8(name)) return "";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(name.size());
  while (at < size) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &code);
    if (length <= 0) return "";
    // In UTF-8 these code points take two bytes, both above 0x7F, so the byte loop before cannot
    // see them.
    if (code >= 0x80 && code <= 0x9F) return "a control character";
    if (utf8proc_category(code) == UTF8PROC_CATEGORY_CF) return "a format character";
    at += length;
  }
  return "";
}

std::string FoldedName(std::string_view name) {
  std::string tidy;
  tidy.reserve(name.size());
  ForEachComponent(name, [&](std::string_view component, std::size_t, bool) {
    // ".." is kept, not resolved: "/A/./b//../c/" becomes "A/b/../c" before folding.
    if (component.empty() || component == ".") return;
    if (!tidy.empty()) tidy += '/';
    tidy += component;
  });
  bool ascii = true;
  for (const char character : tidy) ascii = ascii && static_cast<unsigned char>(character) < 0x80;
  // Text that is not UTF-8 cannot go through utf8proc, so just A-Z are lowered and its other bytes
  // stay as they are.
  if (ascii || !IsUtf8(tidy)) {
    for (char& character : tidy) {
      if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return tidy;
  }
  // utf8proc_map allocates this buffer with malloc, hence the free once the result is copied.
  utf8proc_uint8_t* folded = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(tidy.data()), static_cast<utf8proc_ssize_t>(tidy.size()),
                   &folded, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
  if (length < 0) return tidy;
  std::string result(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
  std::free(folded);
  return result;
}

}  // namespace zipdir
