// Fuzz target: the console's text path on any bytes. The input is written into
// a screen model as a code page 437 name, as a UTF-8 name, and as text typed
// at the line input (the console's own key decoding and line editing, keys
// echoed one by one, Backspace and Esc redrawing the line), in a small window that wraps and scrolls, with the attributes
// changing between the parts.
//
// The bytes rendered for the terminal are then replayed through libvterm, a
// real terminal emulator, whose screen must show the model's cells: the same
// characters and marks in the same columns, bold where the model is bold. The
// bytes hold no escape sequence but the console's own, and no control
// character but those it acts with; the plain rendering holds none but the CR
// LF at line ends.
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/line_editing.h"
#include "console/outside_text.h"
#include "console/screen_model.h"
#include "console/screen_rendering.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "text check failed: %s\n", what);
    std::abort();
  }
}

// Typed text as the line input takes it: the keys that the bytes make, all of
// them at hand, each handed to the line editing of the console's line input,
// and echoed as the console echoes it; Enter ends a line and a new one begins.
void Type(console::ScreenModel& model, std::string_view bytes) {
  int startRow = model.CursorRow, startColumn = model.CursorColumn;
  uint64_t startScrolls = model.ScrollCount;
  console::LineEditing editing;
  editing.Capacity = 255;
  auto redraw = [&]() {
    const auto row = static_cast<int64_t>(startRow) - static_cast<int64_t>(model.ScrollCount - startScrolls);
    console::EraseBackTo(model, row < 1 ? 0 : static_cast<int>(row), startColumn);
    console::PutOutsideText(model, editing.Line, console::TextEncoding::Utf8);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const console::KeyDecoding decoding = console::DecodeKey(bytes.substr(at), true);
    at += decoding.Taken;
    const console::Key& key = decoding.Decoded;
    switch (console::EditLine(editing, key)) {
      case console::LineEdit::Ignored:
        break;
      case console::LineEdit::Appended:
        console::PutOutsideText(model, key.Text(), console::TextEncoding::Utf8);
        break;
      case console::LineEdit::Erased:
        redraw();
        break;
      case console::LineEdit::Ended:
        console::PutOwnByte(model, 13);
        console::PutOwnByte(model, 10);
        startRow = model.CursorRow;
        startColumn = model.CursorColumn;
        startScrolls = model.ScrollCount;
        editing.Line.clear();
        editing.Lengths.clear();
        break;
    }
  }
}

void Drive(console::ScreenModel& model, const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t third = size / 3;
  console::ClearModel(model);
  model.Attribute = (data[0] & 1) ? console::TextAttribute::Bright : console::TextAttribute::Startup;
  console::PutOutsideText(model, input.substr(1, third), console::TextEncoding::CodePage437);
  console::PutOwnByte(model, 13);
  console::PutOwnByte(model, 10);
  model.Attribute = (data[0] & 2) ? console::TextAttribute::Dim : console::TextAttribute::Bright;
  console::PutOutsideText(model, input.substr(1 + third, third), console::TextEncoding::Utf8);
  // The listing's move back over a name.
  console::MoveModelCursor(model, 1 + data[0] % model.Columns, model.CursorRow);
  model.Attribute = console::TextAttribute::Startup;
  Type(model, input.substr(1 + 2 * third));
}

// libvterm's own width for a character: the columns its cursor moves past it
// after an "a", 0 when it joins the "a" as a mark, and -1 when it joins the "a"
// and still moves the cursor (it widens the "a"'s cell for some marks).
int EmulatorWidth(char32_t character) {
  static std::map<char32_t, int> known;
  auto found = known.find(character);
  if (found != known.end()) return found->second;
  VTerm* terminal = vterm_new(2, 8);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  std::string bytes = "a";
  console::AppendUtf8(bytes, character);
  vterm_input_write(terminal, bytes.data(), bytes.size());
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  VTermScreenCell first{};
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &first);
  const bool joined = static_cast<char32_t>(first.chars[1]) == character;
  vterm_free(terminal);
  const int moved = cursor.col - 1;
  return known[character] = joined ? (moved == 0 ? 0 : -1) : moved;
}

// Whether libvterm counts every character of the terminal bytes as the model
// does. Its tables are older than utf8proc's, so some characters are wide or
// combining in one and not the other: outputs that hold one are not compared.
bool WidthsAgree(const std::string& out) {
  for (std::size_t at = 0; at < out.size();) {
    const console::ShownCharacter shown = console::NextShownCharacter(out, at, console::TextEncoding::Utf8);
    if (shown.Character >= 0x80 && EmulatorWidth(shown.Character) != shown.Width) return false;
    at += shown.Length;
  }
  return true;
}

// Only the console's own sequences, and no controls but CR, LF, BS and ESC.
void CheckTerminalBytes(const std::string& out) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    const auto byte = static_cast<uint8_t>(out[at]);
    if (byte == 0x1B) {
      Check(at + 1 < out.size() && out[at + 1] == '[', "an escape that is not CSI");
      std::size_t end = at + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      Check(end < out.size(), "a cut sequence");
      const std::string sequence = out.substr(at, end + 1 - at);
      const char final = out[end];
      const bool own = final == 'H' || sequence == "\x1b[2J" || sequence == "\x1b[0m" || sequence == "\x1b[1m" ||
                       sequence == "\x1b[22m";
      Check(own, "a sequence the console does not send");
      at = end;
    } else if (byte < 0x20) {
      Check(byte == '\r' || byte == '\n' || byte == '\b', "a control byte");
    } else if (byte == 0xC2 && at + 1 < out.size()) {
      const auto next = static_cast<uint8_t>(out[at + 1]);
      Check(next < 0x80 || next > 0x9F, "a C1 control");
    } else if (byte == 0x7F) {
      Check(false, "DEL");
    }
  }
}

void CheckPlainBytes(const std::string& out) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    const auto byte = static_cast<uint8_t>(out[at]);
    if (byte == '\r') {
      Check(at + 1 < out.size() && out[at + 1] == '\n', "a CR without LF");
      ++at;
    } else {
      Check(byte >= 0x20 && byte != 0x7F, "a control byte in plain text");
    }
  }
}

void CheckEmulatorShowsModel(const console::ScreenModel& model, const std::string& out) {
  VTerm* terminal = vterm_new(model.Rows, model.Columns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  vterm_input_write(terminal, out.data(), out.size());
  for (int row = 1; row <= model.Rows; ++row) {
    for (int column = 1; column <= model.Columns; ++column) {
      const console::ScreenCell cell = model.At(row, column);
      if (cell.Width == 0) continue;
      VTermScreenCell shown{};
      vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &shown);
      const char32_t character = shown.chars[0] == 0 ? U' ' : static_cast<char32_t>(shown.chars[0]);
      if (character != cell.Character)
        std::fprintf(stderr, "row %d column %d: the emulator shows U+%04X, the model holds U+%04X\n", row, column,
                     static_cast<unsigned>(character), static_cast<unsigned>(cell.Character));
      Check(character == cell.Character, "a cell's character");
      for (int i = 0; i < console::MarksPerCell; ++i) {
        const auto mark = static_cast<char32_t>(shown.chars[i + 1]);
        if (mark != cell.Marks[static_cast<std::size_t>(i)])
          std::fprintf(stderr, "row %d column %d: mark %d is U+%04X in the emulator, U+%04X in the model\n", row,
                       column, i + 1, static_cast<unsigned>(mark),
                       static_cast<unsigned>(cell.Marks[static_cast<std::size_t>(i)]));
        Check(mark == cell.Marks[static_cast<std::size_t>(i)], "a cell's marks");
      }
      Check(shown.width == cell.Width, "a cell's width");
      if (!console::IsBlankCell(cell)) Check((shown.attrs.bold != 0) == console::IsBold(cell.Attribute), "bold");
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  Check(cursor.row + 1 == model.CursorRow && cursor.col + 1 == model.CursorColumn, "the cursor");
  vterm_free(terminal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int rows = 1 + data[1] % 6;
  // At least three columns: libvterm loses a wide character that fills a whole
  // row of a two-column window when that row scrolls.
  const int columns = 3 + data[1] / 6 % 20;

  std::string terminalBytes;
  console::ScreenModel model;
  console::ScreenRendering terminal;
  console::ResetModel(model, rows, columns);
  console::AttachRendering(terminal, model, console::Rendering::Terminal, &terminalBytes);
  Drive(model, data, size);
  console::RenderChanges(terminal);
  CheckTerminalBytes(terminalBytes);
  if (WidthsAgree(terminalBytes)) CheckEmulatorShowsModel(model, terminalBytes);

  std::string plainBytes;
  console::ScreenModel plain;
  console::ScreenRendering text;
  console::ResetModel(plain, rows, columns);
  console::AttachRendering(text, plain, console::Rendering::Plain, &plainBytes);
  Drive(plain, data, size);
  console::RenderChangedRows(text);
  CheckPlainBytes(plainBytes);
  Check(plain.Cells.size() == model.Cells.size(), "the two models");
  for (std::size_t i = 0; i < plain.Cells.size(); ++i) {
    Check(plain.Cells[i] == model.Cells[i], "the model does not depend on its rendering");
    Check(console::MarksOf(plain, i) == console::MarksOf(model, i), "the marks do not depend on the rendering");
  }
  return 0;
}
