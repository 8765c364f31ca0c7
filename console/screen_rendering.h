// The two renderings of the screen model: the bytes that make a terminal show
// it, and plain text for a file or a pipe. Both append to the model's Output.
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
// As plain text, each row is written when the cursor leaves it by a line feed
// or a wrap, and the rows changed since at ClearScreen and at the end: trailing
// blanks trimmed, characters in UTF-8, each line ending in CR LF, no escape
// sequences and no BEL.
#pragma once

#include "console/screen_model.h"

namespace console {

// Called by the model's rules.
void RenderLineFeed(ScreenModel& model);  // the cursor is about to leave its row downwards
void RenderClear(ScreenModel& model);     // the window is about to be blanked
void RenderBeep(ScreenModel& model);

// Terminal: every changed cell, then the terminal's cursor where the model has
// it. Plain text: nothing (rows go out as the cursor leaves them).
void RenderChanges(ScreenModel& model);
// Whether any cell changed since it was last rendered.
bool HasChanges(const ScreenModel& model);
// Plain text: the rows changed since they were last written, top to bottom.
void RenderChangedRows(ScreenModel& model);
// Terminal: the screen erased and drawn anew from the model, after the terminal
// showed something else.
void Repaint(ScreenModel& model);
// Terminal: the terminal's attribute set to the start-up attribute, for text
// that others write after the model's (ESC [ 0 m unless it is known to be
// that already).
void RenderStartupAttribute(ScreenModel& model);

}  // namespace console
