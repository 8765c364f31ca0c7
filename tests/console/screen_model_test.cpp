// The screen model on its own: wrap, scroll, the four acting bytes, cursor
// moves, overwrites and attributes, wide characters, their halves and
// combining marks.
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/outside_text.h"
#include "console/screen_rendering.h"

namespace {

using console::ScreenModel;

// The row's characters and marks in UTF-8 (a wide character once), trailing
// blanks trimmed.
std::string RowOf(const ScreenModel& model, int row) {
  std::string text;
  for (int column = 1; column <= model.Columns; ++column) {
    const console::ScreenCell& cell = model.At(row, column);
    if (cell.Width == 0) continue;
    console::AppendUtf8(text, cell.Character);
    for (char32_t mark : cell.Marks)
      if (mark != 0) console::AppendUtf8(text, mark);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Put(ScreenModel& model, std::string_view bytes) {
  for (char c : bytes) console::PutOwnByte(model, static_cast<uint8_t>(c));
}

bool BoldAt(const ScreenModel& model, int row, int column) {
  return console::IsBold(model.At(row, column).Attribute);
}

ScreenModel Model(int rows = 25, int columns = 80) {
  ScreenModel model;
  console::ResetModel(model, rows, columns);
  return model;
}

TEST(ScreenModelTest, WrapsAtOncePastTheLastColumn) {
  ScreenModel model = Model();
  Put(model, std::string(79, 'a'));
  EXPECT_EQ(model.CursorColumn, 80);
  Put(model, "b");
  // The cursor is on the next row already, not held at column 80.
  EXPECT_EQ(model.CursorRow, 2);
  EXPECT_EQ(model.CursorColumn, 1);
  EXPECT_EQ(model.At(1, 80).Character, U'b');
  // So a line end right after a full row leaves an empty row.
  Put(model, "\r\n");
  EXPECT_EQ(model.CursorRow, 3);
  EXPECT_EQ(RowOf(model, 2), "");
}

TEST(ScreenModelTest, ScrollsBelowTheLastRow) {
  ScreenModel model = Model(3, 10);
  Put(model, "one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(RowOf(model, 1), "two");
  EXPECT_EQ(RowOf(model, 2), "three");
  EXPECT_EQ(RowOf(model, 3), "four");
  EXPECT_EQ(model.CursorRow, 3);
  EXPECT_EQ(model.CursorColumn, 5);
  // A wrap in the last column of the last row scrolls too.
  Put(model, "567890x");
  EXPECT_EQ(RowOf(model, 2), "four567890");
  EXPECT_EQ(RowOf(model, 3), "x");
}

TEST(ScreenModelTest, ActingBytes) {
  struct Case {
    const char* Bytes;
    const char* Row1;
    const char* Row2;
    int Row, Column;
  };
  const Case cases[] = {
      {"ab\bX", "aX", "", 1, 3},          // 8: one column left
      {"\b\bX", "X", "", 1, 2},           // 8 stops at column 1
      {"abc\rZ", "Zbc", "", 1, 2},        // 13: to column 1
      {"ab\ncd", "ab", "  cd", 2, 5},     // 10: one row down only
      {"a\ab", "ab", "", 1, 3},           // 7: a beep, nothing shown
      {"\x1b[2J", "←[2J", "", 1, 5},     // anything else is a glyph
      {"\x01\xc9", "☺╔", "", 1, 3},
  };
  for (const Case& c : cases) {
    ScreenModel model = Model();
    Put(model, c.Bytes);
    EXPECT_EQ(RowOf(model, 1), c.Row1) << c.Bytes;
    EXPECT_EQ(RowOf(model, 2), c.Row2) << c.Bytes;
    EXPECT_EQ(model.CursorRow, c.Row) << c.Bytes;
    EXPECT_EQ(model.CursorColumn, c.Column) << c.Bytes;
  }
}

// The run of printable ASCII a text starts with ends at its first other byte,
// wherever that lies: in a block of sixteen, of eight, or in the bytes after.
TEST(ScreenModelTest, PrintableAsciiPrefixEndsAtTheFirstOtherByte) {
  const char others[] = {'\x00', '\x1f', '\x7f', '\x80', '\xff', '\r'};
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text(length, ' ');
    for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<char>(k % 2 == 0 ? 0x20 + k : 0x7E - k);
    EXPECT_EQ(console::PrintableAsciiPrefix(text), length) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char other : others) {
        std::string cut = text;
        cut[at] = other;
        EXPECT_EQ(console::PrintableAsciiPrefix(cut), at) << length << " " << at << " " << static_cast<int>(other);
      }
    }
  }
}

TEST(ScreenModelTest, MoveCursorOutsideTheWindowIsIgnored) {
  ScreenModel model = Model();
  EXPECT_TRUE(console::MoveModelCursor(model, 80, 25));
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
    EXPECT_FALSE(console::MoveModelCursor(model, column, row));
    EXPECT_EQ(model.CursorRow, 25);
    EXPECT_EQ(model.CursorColumn, 80);
  }
}

TEST(ScreenModelTest, OverwritesWithinARowKeepTheRest) {
  ScreenModel model = Model();
  // The listing's pattern: a long name, then the method over it from column 14,
  // then the fields from column 26.
  Put(model, "abcdefghijklmnopqrst");
  console::MoveModelCursor(model, 14, model.CursorRow);
  Put(model, "stored");
  console::MoveModelCursor(model, 26, model.CursorRow);
  Put(model, "12345");
  EXPECT_EQ(RowOf(model, 1), "abcdefghijklmstoredt     12345");
}

TEST(ScreenModelTest, CellsTakeTheCurrentAttribute) {
  ScreenModel model = Model();
  model.Attribute = console::TextAttribute::Bright;
  Put(model, "B");
  model.Attribute = console::TextAttribute::Dim;
  Put(model, "D");
  model.Attribute = console::TextAttribute::Startup;
  Put(model, "N");
  EXPECT_TRUE(BoldAt(model, 1, 1));
  EXPECT_EQ(model.At(1, 2).Attribute, console::TextAttribute::Dim);
  EXPECT_EQ(model.At(1, 3).Attribute, console::TextAttribute::Startup);
  model.Attribute = console::TextAttribute::Bright;
  console::ClearModel(model);
  EXPECT_EQ(model.CursorRow, 1);
  EXPECT_EQ(model.CursorColumn, 1);
  EXPECT_EQ(model.At(1, 1).Character, U' ');
  EXPECT_TRUE(BoldAt(model, 25, 80));
}

// After many scrolls the stored rows have gone round more than once, and every
// row still reads back in screen order.
TEST(ScreenRingTest, RowsReadBackInOrderAfterScrollingRoundSeveralTimes) {
  for (int rows : {1, 2, 3, 4}) {
    ScreenModel model;
    console::ResetModel(model, rows, 6);
    // Ten lines: the window scrolls 10 - rows + 1 times, round the stored rows
    // more than once for every height here.
    for (int line = 1; line <= 10; ++line) Put(model, "row" + std::to_string(line) + "\r\n");
    for (int row = 1; row < rows; ++row)
      EXPECT_EQ(RowOf(model, row), "row" + std::to_string(10 - rows + 1 + row)) << rows << " rows, row " << row;
    // The last row is the blank one that the final line end scrolled in.
    EXPECT_EQ(RowOf(model, rows), "") << rows << " rows";
    EXPECT_EQ(model.CursorRow, rows);
    EXPECT_EQ(model.CursorColumn, 1);
  }
}

TEST(ScreenRingTest, ScrolledInRowsAreBlankInTheStartupAttribute) {
  ScreenModel model;
  console::ResetModel(model, 3, 4);
  model.Attribute = console::TextAttribute::Bright;
  console::ClearModel(model);  // every cell bold
  // Five full rows in bold: each wraps at once, and the wrap below the last
  // row scrolls; a row that was bold and blank comes back as a plain blank.
  Put(model, "aaaabbbbccccddddeeee");
  EXPECT_EQ(RowOf(model, 1), "dddd");
  EXPECT_EQ(RowOf(model, 2), "eeee");
  EXPECT_EQ(RowOf(model, 3), "");
  for (int column = 1; column <= 4; ++column) {
    EXPECT_TRUE(BoldAt(model, 1, column));
    EXPECT_TRUE(BoldAt(model, 2, column));
    EXPECT_FALSE(BoldAt(model, 3, column));
  }
  // Overwrites and moves address the rows as shown, wherever they are stored.
  console::MoveModelCursor(model, 2, 1);
  model.Attribute = console::TextAttribute::Startup;
  Put(model, "X");
  EXPECT_EQ(RowOf(model, 1), "dXdd");
  // The last cell of the last row: the wrap scrolls once more.
  console::MoveModelCursor(model, 4, 3);
  Put(model, "Y");
  EXPECT_EQ(RowOf(model, 1), "eeee");
  EXPECT_EQ(RowOf(model, 2), "   Y");
  EXPECT_EQ(RowOf(model, 3), "");
  EXPECT_EQ(model.CursorRow, 3);
  EXPECT_EQ(model.CursorColumn, 1);
  // A clear after scrolling blanks every row.
  console::ClearModel(model);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(RowOf(model, row), "");
  Put(model, "abcdefg");
  EXPECT_EQ(RowOf(model, 1), "abcd");
  EXPECT_EQ(RowOf(model, 2), "efg");
}

// Characters as the console puts them: each step writes a narrow (1) or wide
// (2) character, joins a mark (0), or moves the cursor first (a negative
// column).
struct Step {
  int Width;  // 1 or 2; 0 for a mark; -1 to move the cursor to Column
  char32_t Character;
  int Column = 0;
};

void Apply(ScreenModel& model, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.Width < 0) {
      console::MoveModelCursor(model, step.Column, model.CursorRow);
    } else if (step.Width == 0) {
      console::PutMark(model, step.Character);
    } else {
      console::PutCharacter(model, step.Character, step.Width);
    }
  }
}

TEST(ScreenModelTest, WideCharactersHalvesAndMarks) {
  struct Case {
    const char* What;
    std::vector<Step> Steps;
    const char* Row1;
    const char* Row2;
    int Row, Column;
  };
  const Case cases[] = {
      {"a wide character takes two cells", {{1, U'a'}, {2, U'日'}, {1, U'b'}}, "a日b", "", 1, 5},
      {"a narrow one over its right half blanks the left half",
       {{2, U'日'}, {2, U'本'}, {-1, 0, 2}, {1, U'x'}}, " x本", "", 1, 3},
      {"a narrow one over its left half blanks the right half",
       {{2, U'日'}, {2, U'本'}, {-1, 0, 3}, {1, U'x'}}, "日x", "", 1, 4},
      {"a wide one across two wide ones blanks both outer halves",
       {{2, U'日'}, {2, U'本'}, {-1, 0, 2}, {2, U'語'}}, " 語", "", 1, 4},
      {"a wide one that does not fit the last column goes to the next row",
       {{-1, 0, 10}, {2, U'日'}}, "", "日", 2, 3},
      {"a wide one that ends in the last column wraps at once",
       {{-1, 0, 9}, {2, U'日'}}, "        日", "", 2, 1},
      {"a mark joins the character before it", {{1, U'e'}, {0, 0x301}, {1, U'x'}}, "e\u0301x", "", 1, 3},
      {"a mark joins a wide character", {{2, U'日'}, {0, 0x301}}, "日\u0301", "", 1, 3},
      {"a mark joins across the wrap", {{-1, 0, 10}, {1, U'e'}, {0, 0x301}}, "         e\u0301", "", 2, 1},
      {"after a move a mark stands on a blank of its own",
       {{1, U'e'}, {-1, 0, 2}, {0, 0x301}}, "e \u0301", "", 1, 3},
      {"marks beyond four are dropped",
       {{1, U'e'}, {0, 0x301}, {0, 0x302}, {0, 0x303}, {0, 0x304}, {0, 0x305}},
       "e\u0301\u0302\u0303\u0304", "", 1, 2},
  };
  for (const Case& c : cases) {
    ScreenModel model = Model(3, 10);
    Apply(model, c.Steps);
    EXPECT_EQ(RowOf(model, 1), c.Row1) << c.What;
    EXPECT_EQ(RowOf(model, 2), c.Row2) << c.What;
    EXPECT_EQ(model.CursorRow, c.Row) << c.What;
    EXPECT_EQ(model.CursorColumn, c.Column) << c.What;
  }
}

// In a one-row window the wrap after the last column scrolls the row away: a
// mark that would join a cell of it is dropped, whether the cell held a
// character or the blank that a mark with nothing to join stands on.
TEST(ScreenModelTest, MarksForACellScrolledAwayAreDropped) {
  const std::vector<std::vector<Step>> cases = {
      {{-1, 0, 10}, {1, U'e'}, {0, 0x301}, {0, 0x302}},
      {{-1, 0, 10}, {0, 0x301}, {0, 0x302}},
  };
  for (const std::vector<Step>& steps : cases) {
    ScreenModel model = Model(1, 10);
    Apply(model, steps);
    EXPECT_EQ(RowOf(model, 1), "");
    EXPECT_EQ(model.CursorColumn, 1);
  }
}

TEST(ScreenModelTest, EraseBackToBlanksUpToTheCursorAcrossRows) {
  ScreenModel model = Model(3, 10);
  Put(model, "> ");
  // Eight narrow cells fill the row; a wide character and one more go on the next.
  for (char32_t c : std::u32string(U"abcdefgh")) console::PutCharacter(model, c, 1);
  console::PutCharacter(model, U'日', 2);
  console::PutCharacter(model, U'z', 1);
  EXPECT_EQ(RowOf(model, 1), "> abcdefgh");
  EXPECT_EQ(RowOf(model, 2), "日z");
  console::EraseBackTo(model, 1, 5);
  EXPECT_EQ(RowOf(model, 1), "> ab");
  EXPECT_EQ(RowOf(model, 2), "");
  EXPECT_EQ(model.CursorRow, 1);
  EXPECT_EQ(model.CursorColumn, 5);
  // A start that has scrolled above the window counts as the top left.
  console::EraseBackTo(model, 0, 5);
  EXPECT_EQ(RowOf(model, 1), "");
  EXPECT_EQ(model.CursorColumn, 1);
}

// A new window size keeps what fits: the cells up to the new last column, the
// rows down to the cursor's, a wide character cut in half as a blank; the
// cursor stays in its cell, and a position noted before still finds its row.
TEST(ScreenModelTest, ResizeKeepsWhatFits) {
  struct Case {
    const char* Label;
    int Rows, Columns;
    std::vector<std::string> Shown;
    int CursorRow, CursorColumn;
  };
  const Case cases[] = {
      {"narrower", 4, 5, {"one", "twoAB", "wide", "last."}, 4, 5},
      {"shorter: the top rows leave", 2, 10, {"wide\u4e2d", "last.."}, 2, 7},
      {"larger", 6, 12, {"one", "twoABCDEF", "wide\u4e2d", "last..", "", ""}, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    ScreenModel model = Model(4, 10);
    Put(model, "one\r\ntwoABCDEF\r\nwide");
    console::PutCharacter(model, U'\u4e2d', 2);  // columns 5 and 6 of row 3
    Put(model, "\r\nlast..");
    const uint64_t scrolls = model.ScrollCount;
    console::ResizeModel(model, c.Rows, c.Columns);
    std::vector<std::string> shown;
    for (int row = 1; row <= c.Rows; ++row) shown.push_back(RowOf(model, row));
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(model.CursorRow, c.CursorRow);
    EXPECT_EQ(model.CursorColumn, c.CursorColumn);
    EXPECT_EQ(model.ScrollCount - scrolls, static_cast<uint64_t>(4 - c.CursorRow));
  }
  // The wide character cut at the new last column is a blank.
  ScreenModel model = Model(4, 10);
  Put(model, "wide");
  console::PutCharacter(model, U'\u4e2d', 2);
  console::ResizeModel(model, 4, 5);
  EXPECT_EQ(model.At(1, 5).Character, U' ');
  EXPECT_EQ(model.At(1, 5).Width, 1);
}

// The programs' own text written a run at a time is the same as written byte
// by byte: cells, cursor, the cell a mark joins, changed spans and the
// terminal bytes, over wraps, scrolls, acting bytes and wide characters
// split at either end of a run.
TEST(ScreenModelTest, OwnTextRunsEqualByteByByte) {
  const std::string alphabet = std::string("abc \x07\x08\r\n") + "\xB0\xDB\x01";
  uint32_t state = 7;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string byRun, byByte;
    ScreenModel runs, bytes;
    console::ScreenRendering runsShown, bytesShown;
    const int rows = 1 + static_cast<int>(next() % 4), columns = 1 + static_cast<int>(next() % 9);
    console::ResetModel(runs, rows, columns);
    console::ResetModel(bytes, rows, columns);
    console::AttachRendering(runsShown, runs, console::Rendering::Terminal, &byRun);
    console::AttachRendering(bytesShown, bytes, console::Rendering::Terminal, &byByte);
    for (int step = 0; step < 12; ++step) {
      if (next() % 3 == 0) {
        // A wide character somewhere, to be split or overwritten whole.
        const int column = 1 + static_cast<int>(next() % static_cast<uint32_t>(columns));
        const int row = 1 + static_cast<int>(next() % static_cast<uint32_t>(rows));
        for (ScreenModel* model : {&runs, &bytes}) {
          console::MoveModelCursor(*model, column, row);
          console::PutCharacter(*model, U'\u4e2d', 2);
        }
      }
      std::string text;
      for (uint32_t length = next() % 14; length > 0; --length) text += alphabet[next() % alphabet.size()];
      console::PutOwnBytes(runs, text);
      for (char byte : text) console::PutOwnByte(bytes, static_cast<uint8_t>(byte));
      ASSERT_EQ(runs.CursorRow, bytes.CursorRow);
      ASSERT_EQ(runs.CursorColumn, bytes.CursorColumn);
      ASSERT_EQ(runs.JoinRow, bytes.JoinRow);
      if (runs.JoinRow != 0) {
        ASSERT_EQ(runs.JoinColumn, bytes.JoinColumn);
      }
      for (int row = 1; row <= rows; ++row) {
        ASSERT_EQ(RowOf(runs, row), RowOf(bytes, row)) << "row " << row;
        for (int column = 1; column <= columns; ++column) {
          ASSERT_EQ(runs.At(row, column).Width, bytes.At(row, column).Width) << row << "," << column;
        }
        ASSERT_EQ(runs.DamageOf(row).From, bytes.DamageOf(row).From) << "row " << row;
        ASSERT_EQ(runs.DamageOf(row).To, bytes.DamageOf(row).To) << "row " << row;
      }
      ASSERT_EQ(byRun, byByte);
    }
  }
}

}  // namespace

namespace {

bool SameCells(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= a.Rows; ++row) {
    for (int column = 1; column <= a.Columns; ++column) {
      const console::ScreenCell& x = a.At(row, column);
      const console::ScreenCell& y = b.At(row, column);
      if (x.Character != y.Character || x.Marks != y.Marks || x.Attribute != y.Attribute || x.Width != y.Width) {
        return false;
      }
    }
  }
  return true;
}

// The runs written in one pass leave the model, and the plain text rendered
// from it, exactly as the same characters written one by one: over wide
// characters and their halves, across wraps and scrolls, after marks and moves.
TEST(ScreenModelTest, RunsWriteAsCharacterByCharacter) {
  uint32_t seed = 11;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 200; ++round) {
    std::string byRuns, oneByOne;
    ScreenModel runs, single;
    console::ScreenRendering runsShown, singleShown;
    console::ResetModel(runs, 5, 13);
    console::ResetModel(single, 5, 13);
    console::AttachRendering(runsShown, runs, console::Rendering::Plain, &byRuns);
    console::AttachRendering(singleShown, single, console::Rendering::Plain, &oneByOne);
    for (int step = 0; step < 40; ++step) {
      switch (next(6)) {
        case 0: {
          std::vector<char32_t> text(next(30));
          for (char32_t& c : text) c = U'a' + next(26);
          console::PutNarrowCharacters(runs, text.data(), text.size());
          for (char32_t c : text) console::PutCharacter(single, c, 1);
          break;
        }
        case 1: {
          std::string bytes(next(20), ' ');
          for (char& c : bytes) c = static_cast<char>(next(4) == 0 ? "\a\b\n\r"[next(4)] : 0x20 + next(200));
          console::PutOwnBytes(runs, bytes);
          for (char c : bytes) console::PutOwnByte(single, static_cast<uint8_t>(c));
          break;
        }
        case 2:
          console::PutCharacter(runs, U'\u65E5', 2);
          console::PutCharacter(single, U'\u65E5', 2);
          break;
        case 3:
          console::PutMark(runs, U'\u0301');
          console::PutMark(single, U'\u0301');
          break;
        case 4: {
          const int column = 1 + static_cast<int>(next(13)), row = 1 + static_cast<int>(next(5));
          console::MoveModelCursor(runs, column, row);
          console::MoveModelCursor(single, column, row);
          break;
        }
        default: {
          const auto attribute = static_cast<console::TextAttribute>(next(3));
          runs.Attribute = single.Attribute = attribute;
          break;
        }
      }
      ASSERT_TRUE(SameCells(runs, single)) << "round " << round << ", step " << step;
      ASSERT_EQ(runs.CursorRow, single.CursorRow);
      ASSERT_EQ(runs.CursorColumn, single.CursorColumn);
      ASSERT_EQ(runs.JoinRow, single.JoinRow);
      ASSERT_EQ(runs.JoinColumn, single.JoinColumn);
      ASSERT_EQ(byRuns, oneByOne);
    }
  }
}

}  // namespace

namespace {

// A row written left to right onto blanks is rendered from the text it was
// written with, any other from its cells: at every line feed the plain row is
// the row's cells read back, whichever way it was written.
TEST(ScreenModelTest, PlainRowsReadAsTheirCells) {
  uint32_t seed = 5;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const char32_t characters[] = {U'a', U'\u00e9', U'\u65e5', U'\u0301', U' '};
  for (int round = 0; round < 200; ++round) {
    std::string output;
    ScreenModel model;
    console::ScreenRendering plain;
    console::ResetModel(model, 4, 11);
    console::AttachRendering(plain, model, console::Rendering::Plain, &output);
    for (int step = 0; step < 60; ++step) {
      const uint32_t what = next(8);
      if (what == 0) {
        const std::string expected = RowOf(model, model.CursorRow);
        console::PutOwnBytes(model, "\r\n");
        ASSERT_GE(output.size(), expected.size() + 2) << "round " << round << ", step " << step;
        ASSERT_EQ(output.substr(output.size() - expected.size() - 2), expected + "\r\n")
            << "round " << round << ", step " << step;
      } else if (what == 1) {
        console::MoveModelCursor(model, 1 + static_cast<int>(next(11)), model.CursorRow);
      } else if (what == 2) {
        console::EraseBackTo(model, model.CursorRow, 1 + static_cast<int>(next(11)));
      } else if (what < 5) {
        console::PutOwnBytes(model, std::string(next(6), static_cast<char>('k' + next(4))));
      } else {
        const char32_t c = characters[next(5)];
        if (c == U'\u0301') {
          console::PutMark(model, c);
        } else {
          console::PutCharacter(model, c, c == U'\u65e5' ? 2 : 1);
        }
      }
    }
  }
}

}  // namespace
