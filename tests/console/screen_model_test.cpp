// The screen model on its own: wrap, scroll, the four acting bytes, cursor
// moves, overwrites and attributes.
#include "front/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using front::ScreenModel;

std::string RowOf(const ScreenModel& model, int row) {
  std::string text;
  for (int column = 1; column <= model.Columns; ++column) text += static_cast<char>(model.At(row, column).Glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Put(ScreenModel& model, std::string_view bytes) {
  for (char c : bytes) front::PutByte(model, static_cast<uint8_t>(c));
}

ScreenModel Model(int rows = 25, int columns = 80) {
  ScreenModel model;
  front::ResetModel(model, rows, columns);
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
  EXPECT_EQ(model.At(1, 80).Glyph, 'b');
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
      {"\x1b[2J", "\x1b[2J", "", 1, 5},   // anything else is a glyph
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

TEST(ScreenModelTest, MoveCursorOutsideTheWindowIsIgnored) {
  ScreenModel model = Model();
  EXPECT_TRUE(front::MoveModelCursor(model, 80, 25));
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
    EXPECT_FALSE(front::MoveModelCursor(model, column, row));
    EXPECT_EQ(model.CursorRow, 25);
    EXPECT_EQ(model.CursorColumn, 80);
  }
}

TEST(ScreenModelTest, OverwritesWithinARowKeepTheRest) {
  ScreenModel model = Model();
  // The listing's pattern: a long name, then the method over it from column 14,
  // then the fields from column 26.
  Put(model, "abcdefghijklmnopqrst");
  front::MoveModelCursor(model, 14, model.CursorRow);
  Put(model, "stored");
  front::MoveModelCursor(model, 26, model.CursorRow);
  Put(model, "12345");
  EXPECT_EQ(RowOf(model, 1), "abcdefghijklmstoredt     12345");
}

TEST(ScreenModelTest, CellsTakeTheCurrentAttribute) {
  ScreenModel model = Model();
  model.Attribute = front::TextAttribute::Bright;
  Put(model, "B");
  model.Attribute = front::TextAttribute::Dim;
  Put(model, "D");
  model.Attribute = front::TextAttribute::Startup;
  Put(model, "N");
  EXPECT_TRUE(model.At(1, 1).Bold);
  EXPECT_FALSE(model.At(1, 2).Bold);
  EXPECT_FALSE(model.At(1, 3).Bold);
  model.Attribute = front::TextAttribute::Bright;
  front::ClearModel(model);
  EXPECT_EQ(model.CursorRow, 1);
  EXPECT_EQ(model.CursorColumn, 1);
  EXPECT_EQ(model.At(1, 1).Glyph, ' ');
  EXPECT_TRUE(model.At(25, 80).Bold);
}

// After many scrolls the stored rows have gone round more than once, and every
// row still reads back in screen order.
TEST(ScreenRingTest, RowsReadBackInOrderAfterScrollingRoundSeveralTimes) {
  for (int rows : {1, 2, 3, 4}) {
    ScreenModel model;
    front::ResetModel(model, rows, 6);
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
  front::ResetModel(model, 3, 4);
  model.Attribute = front::TextAttribute::Bright;
  front::ClearModel(model);  // every cell bold
  // Five full rows in bold: each wraps at once, and the wrap below the last
  // row scrolls; a row that was bold and blank comes back as a plain blank.
  Put(model, "aaaabbbbccccddddeeee");
  EXPECT_EQ(RowOf(model, 1), "dddd");
  EXPECT_EQ(RowOf(model, 2), "eeee");
  EXPECT_EQ(RowOf(model, 3), "");
  for (int column = 1; column <= 4; ++column) {
    EXPECT_TRUE(model.At(1, column).Bold);
    EXPECT_TRUE(model.At(2, column).Bold);
    EXPECT_FALSE(model.At(3, column).Bold);
  }
  // Overwrites and moves address the rows as shown, wherever they are stored.
  front::MoveModelCursor(model, 2, 1);
  model.Attribute = front::TextAttribute::Startup;
  Put(model, "X");
  EXPECT_EQ(RowOf(model, 1), "dXdd");
  // The last cell of the last row: the wrap scrolls once more.
  front::MoveModelCursor(model, 4, 3);
  Put(model, "Y");
  EXPECT_EQ(RowOf(model, 1), "eeee");
  EXPECT_EQ(RowOf(model, 2), "   Y");
  EXPECT_EQ(RowOf(model, 3), "");
  EXPECT_EQ(model.CursorRow, 3);
  EXPECT_EQ(model.CursorColumn, 1);
  // A clear after scrolling blanks every row.
  front::ClearModel(model);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(RowOf(model, row), "");
  Put(model, "abcdefg");
  EXPECT_EQ(RowOf(model, 1), "abcd");
  EXPECT_EQ(RowOf(model, 2), "efg");
}

}  // namespace
