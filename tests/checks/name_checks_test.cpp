// What a name says to an extractor: the reasons the name checks give, and the
// folded form under which two names are one file.
#include <gtest/gtest.h>

#include <string>

#include "checks/keyed_hash.h"
#include "checks/name_checks.h"

namespace {

std::string Utf8(char32_t code) {
  std::string text;
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
  return text;
}

TEST(NameChecks, Reasons) {
  struct Case {
    const char* Name;
    const char* Unsafe;
    const char* Odd;
  };
  const Case cases[] = {
      {"a/b.txt", "", ""},
      {"./a/b", "", ""},
      {"./", "", ""},
      {"dir/", "", ""},
      {"/etc/passwd", "an absolute path", ""},
      {"\\\\server\\share", "an absolute path", "a backslash"},
      {"c:x", "a drive letter", ""},
      {"a/../../b", "a '..' component", ""},
      {"..", "a '..' component", ""},
      {"a//b", "", "an empty component"},
      {".", "", "a '.' component"},
      {"a/./b", "", "a '.' component"},
      {"a./b", "", "a component ending in a dot or space"},
      {"a /b", "", "a component ending in a dot or space"},
      {"Aux.tar.gz", "", "a Windows device name"},
      {"COM9", "", "a Windows device name"},
      {"COM0", "", ""},
      {"console", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(checks::UnsafePathReason(c.Name), c.Unsafe);
    EXPECT_EQ(checks::OddPathReason(c.Name), c.Odd);
  }
}

TEST(NameChecks, Controls) {
  EXPECT_EQ(checks::ControlReason("plain name.txt"), "");
  EXPECT_EQ(checks::ControlReason(std::string("a\0b", 3)), "a NUL byte");
  EXPECT_EQ(checks::ControlReason("a\tb"), "a control character");
  EXPECT_EQ(checks::ControlReason("a\x7F"), "DEL");
  EXPECT_EQ(checks::ControlReason("a\xC2\x9B"), "a control character");  // C1 CSI in UTF-8
  EXPECT_EQ(checks::ControlReason("a\xE2\x80\x8B"), "a format character");  // zero width space
  EXPECT_EQ(checks::ControlReason("caf\xC3\xA9 \xE6\x97\xA5"), "");
  // Bytes that are not UTF-8 are code page 437 glyphs: 0x9B is a glyph there.
  EXPECT_EQ(checks::ControlReason("a\x9B"), "");
}

TEST(NameChecks, FoldedNames) {
  EXPECT_EQ(checks::FoldedName("Dir\\.\\Sub//FILE.txt"), "dir/sub/file.txt");
  EXPECT_EQ(checks::FoldedName("CAFE\xCC\x81"), "caf\xC3\xA9");
  EXPECT_EQ(checks::FoldedName("\xC3\x84rger"), checks::FoldedName("\xC3\xA4RGER"));
  // Case folded character by character, as NTFS and APFS fold it: no "ss".
  EXPECT_EQ(checks::FoldedName("Stra\xC3\x9F" "e"), "stra\xC3\x9F" "e");
  // Windows drops a component's trailing dots and spaces.
  EXPECT_EQ(checks::FoldedName("Dir. /Report.TXT. "), "dir/report.txt");
  EXPECT_EQ(checks::FoldedName("../a"), "../a");
  EXPECT_EQ(checks::FoldedName("\xE2\x84\xAA"), "k");  // the Kelvin sign
}

// The hash that the duplicate check keeps is that of the folded name, also
// where it skips the folding of characters that folding leaves alone.
TEST(NameChecks, FoldedHashIsTheHashOfTheFoldedName) {
  checks::FoldScratch scratch;
  for (char32_t code = 0x80; code < 0x30000; code += 7) {
    if (code >= 0xD800 && code < 0xE000) continue;
    for (const char32_t before : {U'a', U'A', U'\u1100', U'\uAC00', U'\u3042', U'\u65E5', code}) {
      const std::string name = "x" + Utf8(before) + Utf8(code);
      ASSERT_EQ(checks::FoldedNameHash(name), checks::KeyedHash(checks::FoldedName(name)))
          << "U+" << std::hex << static_cast<uint32_t>(code) << " after U+" << static_cast<uint32_t>(before);
      ASSERT_EQ(checks::FoldedNameHash(name, checks::KeyedHash(name), scratch),
                checks::KeyedHash(checks::FoldedName(name)))
          << "U+" << std::hex << static_cast<uint32_t>(code) << " after U+" << static_cast<uint32_t>(before);
    }
  }
}

// Given the name's own hash, names that fold to themselves keep it, and the
// others get the hash of their folded form.
TEST(NameChecks, FoldedHashFromTheNameHash) {
  checks::FoldScratch scratch;
  for (const std::string name :
       {"a/b.txt", "A/b.txt", "a/./b", "a//b", "a\\b", "./a", "a/", "caf\xc3\xa9", "\xff\xfe", "",
        "/a", ".", "a/.", ".a", "a./b", "..", "a/../b", "z@[`{~"}) {
    ASSERT_EQ(checks::FoldedNameHash(name, checks::KeyedHash(name), scratch),
              checks::KeyedHash(checks::FoldedName(name)))
        << name;
  }
}

}  // namespace
