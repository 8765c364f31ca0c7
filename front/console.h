// The text console: a screen used whole as one window, the keyboard read key by
// key, line input with editing, and a break key (Ctrl-C).
//
// Positions are 1-based. Output goes to the cursor in the current attribute.
// Written bytes 7 (beep), 8 (one column left, not past column 1), 10 (one row
// down) and 13 (to column 1) act; every other byte shows as its code page 437
// glyph. Past the last column the cursor wraps to column 1 of the next row;
// below the last row the window scrolls up one row.
//
// A failed write or line input is the I/O stop (zipdir::IoStop). The break key
// writes "^C" and a line end and raises RunEnd{255} at the next key read or write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace front {

// Start-up: raw mode on a terminal, the window size, the start-up attribute.
void StartConsole();
// Writes what is pending and leaves the terminal as it was found. Idempotent:
// every ending of the run reaches it, some more than once.
void RestoreConsole();
// Writes the pending output now.
void FlushConsole();

void ClearScreen();
void MoveCursor(int column, int row);  // outside the window: ignored
int CursorRow();
int CursorColumn();

void BrightText();  // sets high intensity
void DimText();     // clears high intensity
void NormalText();  // back to the start-up attribute

// The next key, without echo. Esc gives 27; a key without a character gives 0,
// and the next call returns its scan code.
uint8_t ReadKeyNoEcho();

// Line input with echo: characters 32 to 255 up to 126 of them, Backspace,
// Esc erases the line, Enter ends it with a line end. The line is cut to capacity.
void ReadEditedLine(std::string& text, std::size_t capacity);

// A text shorter than width is preceded by as many blanks as it lacks; a longer
// one is written whole.
void WriteText(std::string_view text, int width = 0);
void WriteChar(char character, int width = 0);
void WriteNumber(uint32_t value, int width = 0);
// Fixed-point, rounded half away from zero, no point for 0 decimals, a minus
// sign for a negative value even when it rounds to zero.
void WriteFixed(double value, int width, int decimals);
void WriteLineEnd();  // bytes 13, 10

}  // namespace front
