// Key sequences to scan codes, and where a sequence ends.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console/line_editing.h"

namespace {

using console::SequenceState;

// Follows terminal key bytes through the layers that read them. ClassifySequence says whether the
// bytes after ESC are a whole sequence, ScanCodeForSequence turns a whole one into a scan code,
// DecodeKey takes one key off the front of a buffer, and EditLine applies that key to a line. The
// first three are checked with tables of independent cases; the line editing steps share one
// LineEditing and depend on their order.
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

// A letter, ~, $ or ^ ends a sequence, while digits and semicolons leave it open. A second [ calls
// for one more byte, so [[A is complete, [[ is not, and [[1 is invalid. A space or control byte
// inside makes the sequence invalid.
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
  // A sequence still open has no scan code yet and gives 0, the same value as a complete but
  // unknown key.
  EXPECT_EQ(console::ScanCodeForSequence("[1"), 0);
}

// The key that bytes begin with, when more may come and when none will: the
// kind, code and bytes taken, or none yet (a cut key).
TEST(KeysTest, DecodeKeyTakesWholeKeysAndWaitsForCutOnes) {
  using console::KeyKind;
  struct Case {
    // A std::string, since a const char* would lose the length of the case that is a single zero
    // byte.
    std::string Bytes;
    KeyKind Kind;        // more may come
    // While a key is cut, Kind is None and Taken is 0, so the bytes stay in place until more
    // arrive.
    int Code, Taken;
    // With no more to come, a cut UTF-8 character gives up just its first byte, as a Character
    // with that byte as its code. A cut escape sequence is taken whole instead, with code 0: ESC
    // [1;5 takes 5 bytes.
    KeyKind KindAtEnd;   // no more comes
    int CodeAtEnd, TakenAtEnd;
  };
  // Code depends on the kind: for é it is 130, for characters such as ♪ 254, for ESC then x the
  // scan code 45. An invalid sequence is taken up to the byte that broke it, so ESC [1 before a
  // carriage return takes 3 bytes and leaves the return to be read as Enter.
  const Case cases[] = {
      {"a", KeyKind::Character, 97, 1, KeyKind::Character, 97, 1},
      {"\xc3\xa9x", KeyKind::Character, 130, 2, KeyKind::Character, 130, 2},
      {"\xc3", KeyKind::None, 0, 0, KeyKind::Character, 0xC3, 1},
      {"\xe2\x99", KeyKind::None, 0, 0, KeyKind::Character, 0xE2, 1},
      {"\xe0\xa0", KeyKind::None, 0, 0, KeyKind::Character, 0xE0, 1},   // begins U+0800
      {"\xe0", KeyKind::None, 0, 0, KeyKind::Character, 0xE0, 1},
      {"\xf4\x8f", KeyKind::None, 0, 0, KeyKind::Character, 0xF4, 1},   // begins U+10FFFF
      {"\xf4\x90", KeyKind::Character, 0xF4, 1, KeyKind::Character, 0xF4, 1},  // past U+10FFFF
      {"\xed\xa0", KeyKind::Character, 0xED, 1, KeyKind::Character, 0xED, 1},  // a surrogate
      {"\xc3x", KeyKind::Character, 0xC3, 1, KeyKind::Character, 0xC3, 1},
      {"\x80", KeyKind::Character, 0x80, 1, KeyKind::Character, 0x80, 1},
      {"\xe2\x99\xaa", KeyKind::Character, 254, 3, KeyKind::Character, 254, 3},  // ♪, code 13
      {"\xf0\x9f\x98\x80", KeyKind::Character, 254, 4, KeyKind::Character, 254, 4},
      {"\r", KeyKind::Enter, 13, 1, KeyKind::Enter, 13, 1},
      {"\n", KeyKind::Enter, 10, 1, KeyKind::Enter, 10, 1},
      {"\x7f", KeyKind::Backspace, 8, 1, KeyKind::Backspace, 8, 1},
      {"\b", KeyKind::Backspace, 8, 1, KeyKind::Backspace, 8, 1},
      {"\x03", KeyKind::Break, 3, 1, KeyKind::Break, 3, 1},
      {"\x1a", KeyKind::Suspend, 26, 1, KeyKind::Suspend, 26, 1},
      {"\t", KeyKind::Control, 9, 1, KeyKind::Control, 9, 1},
      {std::string(1, '\0'), KeyKind::Control, 0, 1, KeyKind::Control, 0, 1},
      {"\x1b", KeyKind::None, 0, 0, KeyKind::Escape, 27, 1},
      {"\x1b\r", KeyKind::Escape, 27, 1, KeyKind::Escape, 27, 1},
      {"\x1bx", KeyKind::WithoutCharacter, 45, 2, KeyKind::WithoutCharacter, 45, 2},
      {"\x1b\xc3\xa9", KeyKind::WithoutCharacter, 0, 3, KeyKind::WithoutCharacter, 0, 3},
      {"\x1b\xc3", KeyKind::None, 0, 0, KeyKind::WithoutCharacter, 0, 2},
      {"\x1b[A", KeyKind::WithoutCharacter, 72, 3, KeyKind::WithoutCharacter, 72, 3},
      {"\x1b[1;5", KeyKind::None, 0, 0, KeyKind::WithoutCharacter, 0, 5},
      {"\x1b[1\rx", KeyKind::WithoutCharacter, 0, 3, KeyKind::WithoutCharacter, 0, 3},
      {"\x1b[15~a", KeyKind::WithoutCharacter, 63, 5, KeyKind::WithoutCharacter, 63, 5},
  };
  for (const Case& c : cases) {
    // Runs each case twice, first against the columns for more to come, then against those for the
    // end of input.
    for (const bool complete : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.Bytes) + (complete ? ", no more comes" : ", more may come"));
      const console::KeyDecoding decoding = console::DecodeKey(c.Bytes, complete);
      EXPECT_EQ(decoding.Decoded.Kind, complete ? c.KindAtEnd : c.Kind);
      EXPECT_EQ(decoding.Decoded.Code, complete ? c.CodeAtEnd : c.Code);
      EXPECT_EQ(decoding.Taken, static_cast<std::size_t>(complete ? c.TakenAtEnd : c.Taken));
      // Several characters share the code 254, so Text must still give back the exact bytes taken.
      if (decoding.Decoded.Kind == KeyKind::Character) {
        EXPECT_EQ(decoding.Decoded.Text(), c.Bytes.substr(0, decoding.Taken));
      }
    }
  }
}

// Line editing, key by key: the line after each key and what the echo does.
TEST(KeysTest, EditLineKeyByKey) {
  using console::LineEdit;
  console::LineEditing editing;
  // Capacity counts bytes, not characters: a, ♪ and ← fill 1 + 3 + 3 = 7 of the 8, so another
  // character of three bytes is refused whole.
  editing.Capacity = 8;
  struct Step {
    std::string Bytes;
    LineEdit Edit;
    const char* Line;
  };
  // Each step starts from the line the one before left. Backspace removes a whole character, here
  // three bytes, and Escape empties the line; on an empty line Backspace is Ignored, not Erased.
  const Step steps[] = {
      {"a", LineEdit::Appended, "a"},
      {"\xe2\x99\xaa", LineEdit::Appended, "a\xe2\x99\xaa"},  // ♪ is text
      {"\xe2\x86\x90", LineEdit::Appended, "a\xe2\x99\xaa\xe2\x86\x90"},
      {"\xe2\x97\x98", LineEdit::Ignored, "a\xe2\x99\xaa\xe2\x86\x90"},  // past 8 bytes
      {"\x7f", LineEdit::Erased, "a\xe2\x99\xaa"},
      {"\t", LineEdit::Ignored, "a\xe2\x99\xaa"},
      {"\x1a", LineEdit::Ignored, "a\xe2\x99\xaa"},
      {"\x1b[A", LineEdit::Ignored, "a\xe2\x99\xaa"},
      {"\x1b", LineEdit::Erased, ""},
      {"\x7f", LineEdit::Ignored, ""},
      {"b", LineEdit::Appended, "b"},
      {"\r", LineEdit::Ended, "b"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.Bytes));
    // Passing true makes a lone ESC decode as Escape; with false it would be None, waiting for
    // more.
    const console::KeyDecoding decoding = console::DecodeKey(step.Bytes, true);
    // Each step must be exactly one key, as bytes left over would never reach EditLine.
    ASSERT_EQ(decoding.Taken, step.Bytes.size());
    EXPECT_EQ(console::EditLine(editing, decoding.Decoded), step.Edit);
    EXPECT_EQ(editing.Line, step.Line);
  }
  console::LineEditing longest;
  longest.Capacity = 255;
  // Types three characters more than LongestLine, which must limit the line even though Capacity
  // is set to 255.
  for (std::size_t i = 0; i < console::LongestLine + 3; ++i)
    console::EditLine(longest, console::DecodeKey("x", true).Decoded);
  EXPECT_EQ(longest.Line, std::string(console::LongestLine, 'x'));
}

}  // namespace
