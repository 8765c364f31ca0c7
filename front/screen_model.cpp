// The screen model's rules: wrap at once past the last column, scroll below
// the last row, the four bytes that act.
#include "front/screen_model.h"

#include <algorithm>

namespace front {

void ResetModel(ScreenModel& model, int rows, int columns) {
  model.Rows = rows;
  model.Columns = columns;
  model.Attribute = TextAttribute::Startup;
  model.Cells.assign(static_cast<std::size_t>(rows * columns), ScreenCell{});
  model.TopRow = 0;
  model.CursorRow = 1;
  model.CursorColumn = 1;
}

void ClearModel(ScreenModel& model) {
  std::fill(model.Cells.begin(), model.Cells.end(), ScreenCell{' ', IsBold(model.Attribute)});
  model.CursorRow = 1;
  model.CursorColumn = 1;
}

bool MoveModelCursor(ScreenModel& model, int column, int row) {
  if (column < 1 || column > model.Columns || row < 1 || row > model.Rows) return false;
  model.CursorColumn = column;
  model.CursorRow = row;
  return true;
}

bool LineFeed(ScreenModel& model) {
  if (model.CursorRow < model.Rows) {
    ++model.CursorRow;
    return false;
  }
  // The rows move up one; the new last row is blank in the start-up attribute,
  // as a terminal scrolls in an empty line.
  ScreenCell* leaving = model.RowCells(1);
  std::fill(leaving, leaving + model.Columns, ScreenCell{});
  model.TopRow = model.StoredRow(2);
  return true;
}

void BackSpace(ScreenModel& model) {
  if (model.CursorColumn > 1) --model.CursorColumn;
}

void PutByte(ScreenModel& model, uint8_t byte) {
  switch (byte) {
    case 7:
      return;
    case 8:
      BackSpace(model);
      return;
    case 10:
      LineFeed(model);
      return;
    case 13:
      model.CursorColumn = 1;
      return;
    default:
      StoreGlyph(model, byte);
      if (model.CursorColumn < model.Columns) {
        ++model.CursorColumn;
      } else {
        model.CursorColumn = 1;
        LineFeed(model);
      }
  }
}

}  // namespace front
