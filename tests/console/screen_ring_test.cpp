// The screen model's rows after many scrolls: the stored rows go round more
// than once, and every row still reads back in screen order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "front/screen_model.h"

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
