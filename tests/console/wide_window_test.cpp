// Windows of up to 65,535 rows and columns through the model's renderings: a
// cell far to the right or far down is addressed by its own position, and a
// row wider than any stack buffer goes out whole.
#include <gtest/gtest.h>

#include <string>

#include "console/screen_model.h"
#include "console/screen_rendering.h"

namespace {

TEST(WideWindowTest, TheTerminalRenderingAddressesCellsPastColumnAndRow255) {
  struct Case {
    int Rows, Columns, Row, Column;
    const char* Move;
  };
  const Case cases[] = {
      {3, 40000, 2, 39999, "\x1b[2;39999H"},
      {300, 80, 299, 3, "\x1b[299;3H"},
      {65535, 2, 65535, 1, "\x1b[65535;1H"},
      {2, 65535, 1, 65534, "\x1b[1;65534H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Move);
    std::string out;
    console::ScreenModel model;
    console::ScreenRendering shown;
    console::ResetModel(model, c.Rows, c.Columns);
    console::AttachRendering(shown, model, console::Rendering::Terminal, &out);
    ASSERT_TRUE(console::MoveModelCursor(model, c.Column, c.Row));
    console::PutOwnBytes(model, "x");
    console::RenderChanges(shown);
    // The move, then at most the attribute, then the character.
    const std::size_t move = out.find(c.Move);
    ASSERT_NE(move, std::string::npos) << out;
    const std::size_t x = out.find('x', move);
    ASSERT_NE(x, std::string::npos) << out;
    EXPECT_EQ(out.find('H', move + std::string(c.Move).size()), std::string::npos) << out;
  }
}

TEST(WideWindowTest, RowsWiderThan255ColumnsGoOutWhole) {
  const std::string row = std::string(298, 'a') + "z";
  std::string plain;
  console::ScreenModel model;
  console::ScreenRendering shown;
  console::ResetModel(model, 5, 300);
  console::AttachRendering(shown, model, console::Rendering::Plain, &plain);
  console::PutOwnBytes(model, row + "\r\n" + row);
  console::RenderChangedRows(shown);
  EXPECT_EQ(plain, row + "\r\n" + row + "\r\n");

  std::string terminal;
  console::ResetModel(model, 5, 300);
  console::AttachRendering(shown, model, console::Rendering::Terminal, &terminal);
  console::PutOwnBytes(model, row);
  console::RenderChanges(shown);
  EXPECT_NE(terminal.find(row), std::string::npos) << terminal;
}

}  // namespace
