// The two renderings of the screen model: the bytes that make a terminal show
// it, and plain text for a file, a pipe or a dumb terminal. Both append to
// their Output. A rendering watches its model (console/screen_model.h) and
// keeps its own state: the terminal's cursor and pen, the rows of plain text
// not written yet.
//
// On a terminal the rendering emits only these bytes and sequences:
//   UTF-8 text     each changed cell's character and its combining marks
//   BEL    (07)    the programs' byte 7: the beep
//   BS     (08)    the cursor one column left on its row
//   CR     (0D)    the cursor to column 1 of its row; also right after a cell
//                  in the last column, so that the terminal never holds a
//                  deferred wrap
//   LF     (0A)    the cursor one row down, scrolling at the last row (output
//                  post-processing is off, so no CR is added)
//   ESC [ r;c H    the cursor to row r, column c (CUP); also after a character
//                  whose width a terminal may count otherwise (a wide one, or
//                  one outside ASCII and code page 437)
//   ESC [ H ESC [ 2 J  the cursor home, the whole screen erased
//   ESC [ 0 m      the start-up attribute
//   ESC [ 1 m      bold (BrightText)
//   ESC [ 22 m     normal intensity (DimText)
// Changed cells are sent before the cursor leaves their row downwards, before
// a key read and at the end, so a row that is written over before it is left
// costs only its last state; attribute and cursor sequences are sent when the
// next cell needs them. No alternate screen, no scroll region, no queries.
//
// As plain text, each row is written once, when the cursor leaves it by a line
// feed, and the rows changed since at ClearScreen and at the end: trailing
// blanks trimmed, characters in UTF-8, each line ending in CR LF, no escape
// sequences and no BEL. A row filled to its last column is written at the next
// line end, clear or flush, so that a mark that follows its last character
// still joins it; one that scrolls out of the window is written as it goes.
// While someone types at a terminal and watches the plain text (a dumb
// terminal, or `marlune | tee log`), what precedes the cursor is written
// before each key read (ShowTypedRow); a change to what was written so far is
// written over it with BS, and a shorter text is blanked: BS, blank, BS.
#pragma once

#include <string>
#include <vector>

#include "console/screen_model.h"

namespace console {

// How the model is shown: as terminal bytes, or as plain text.
enum class Rendering : uint8_t { Terminal, Plain };

struct ScreenRendering {
  Rendering Kind = Rendering::Plain;
  ScreenModel* Model = nullptr;
  std::string* Output = nullptr;
  // The terminal's cursor and attribute as the rendering left them; 0 or
  // unknown when it cannot tell (nothing written yet, a deferred wrap, a
  // character whose width the terminal may count otherwise).
  int TerminalRow = 0;
  int TerminalColumn = 0;
  bool PenKnown = false;
  TextAttribute Pen = TextAttribute::Startup;
  // Plain text: the stored rows left by a wrap and not written yet, top to
  // bottom; the typed row written up to OpenColumns, without its line end
  // (OpenRow -1: none), when ShowsTyping.
  std::vector<int> WrappedRows;
  bool Wrapping = false;  // the line feed under way is a wrap's
  bool ShowsTyping = false;
  int OpenRow = -1;
  int OpenColumns = 0;
  std::vector<StoredCell> OpenCells;  // the cells written of it
};

// The rendering shows model from now on, appending to output; the model
// keeps its damage for it.
void AttachRendering(ScreenRendering& rendering, ScreenModel& model, Rendering kind, std::string* output);

// Terminal: every changed cell, then the terminal's cursor where the model has
// it. Plain text: the rows above the cursor's left by a wrap (the others go
// out as the cursor leaves them).
void RenderChanges(ScreenRendering& rendering);
// Before a key read waits: the terminal's changes; plain text typed at a
// terminal (ShowsTyping): the rows left so far, and the cursor's row up to
// the cursor.
void ShowTypedRow(ScreenRendering& rendering);
// Whether any cell changed since it was last rendered.
bool HasChanges(const ScreenModel& model);
// Plain text: the rows changed since they were last written, top to bottom.
void RenderChangedRows(ScreenRendering& rendering);
// Terminal: the screen erased and drawn anew from the model, after the terminal
// showed something else or the window took a new size. Plain text: rows not
// written yet stay so.
void Repaint(ScreenRendering& rendering);
// The terminal's attribute counts as unknown (something else set it).
void ForgetPen(ScreenRendering& rendering);
// Terminal: the terminal's attribute set to the start-up attribute, for text
// that others write after the model's (ESC [ 0 m unless it is known to be
// that already).
void RenderStartupAttribute(ScreenRendering& rendering);

}  // namespace console
