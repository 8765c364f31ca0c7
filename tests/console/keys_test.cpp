// Key sequences to scan codes, and where a sequence ends.
#include "console/keys.h"

#include <gtest/gtest.h>

namespace {

using console::SequenceState;

TEST(KeysTest, ScanCodesOfTheUsualForms) {
  struct Case {
    const char* Sequence;  // the bytes after ESC
    int ScanCode;
  };
  const Case cases[] = {
      {"[A", 72},    {"[B", 80},    {"[C", 77},    {"[D", 75},    {"OA", 72},    {"OD", 75},
      {"[H", 71},    {"[F", 79},    {"OH", 71},    {"OF", 79},    {"[1~", 71},   {"[4~", 79},
      {"[7~", 71},   {"[8~", 79},   {"[2~", 82},   {"[3~", 83},   {"[5~", 73},   {"[6~", 81},
      {"OP", 59},    {"OQ", 60},    {"OR", 61},    {"OS", 62},    {"[11~", 59},  {"[12~", 60},
      {"[13~", 61},  {"[14~", 62},  {"[15~", 63},  {"[17~", 64},  {"[18~", 65},  {"[19~", 66},
      {"[20~", 67},  {"[21~", 68},  {"[23~", 133}, {"[24~", 134}, {"[[A", 59},   {"[[E", 63},
      // Modifiers are ignored.
      {"[1;5A", 72}, {"[1;2P", 59}, {"[3;5~", 83}, {"[15;2~", 63}, {"O5P", 59},
      // Unknown keys give 0.
      {"[Z", 0},     {"[99~", 0},   {"[~", 0},     {"[16~", 0},   {"[2$", 82}, {"[3^", 83}, {"[a", 72},    {"Ox", 0},
      {"[M", 0},     {"[<0;1;1M", 0}, {"[1x", 0}, {"[E", 76},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::ClassifySequence(c.Sequence), SequenceState::Complete) << c.Sequence;
    EXPECT_EQ(console::ScanCodeForSequence(c.Sequence), c.ScanCode) << c.Sequence;
  }
}

TEST(KeysTest, WhereASequenceEnds) {
  struct Case {
    const char* Bytes;
    SequenceState State;
  };
  const Case cases[] = {
      {"", SequenceState::Incomplete},     {"[", SequenceState::Incomplete},
      {"O", SequenceState::Incomplete},    {"[1", SequenceState::Incomplete},
      {"[1;5", SequenceState::Incomplete}, {"[[", SequenceState::Incomplete},
      {"[24~", SequenceState::Complete},   {"x", SequenceState::Invalid},  // Esc, then x
      {"\x1b", SequenceState::Invalid},    {"[1\r", SequenceState::Invalid},
      {"[ 1", SequenceState::Invalid},     {"O\x01", SequenceState::Invalid},
      {"[[1", SequenceState::Invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(console::ClassifySequence(c.Bytes), c.State) << c.Bytes;
  EXPECT_EQ(console::ScanCodeForSequence("[1"), 0);
}

}  // namespace
