// The text console: a screen used whole as one window, the keyboard read key by
// key, line input with editing, and a break key (Ctrl-C).
//
// Positions are 1-based. Output goes to the cursor in the current attribute.
// Written bytes 7 (beep), 8 (one column left, not past column 1), 10 (one row
// down) and 13 (to column 1) act; every other byte shows as its code page 437
// glyph. Past the last column the cursor wraps at once to column 1 of the next
// row (a line end right after a full row leaves an empty row); below the last
// row the window scrolls up one row. The window is the whole terminal (its size
// when the console starts; 80x25 when that is unknown).
//
// A screen model (front/screen_model.h) holds the truth; output is derived
// from it, gathered in one buffer and written before every key read that has to
// wait, when the buffer passes 64 KiB, and at the end.
//
// On a terminal the console emits only these bytes and sequences:
//   UTF-8 text     the code page 437 glyph of each byte shown (byte 0: a blank)
//   BEL    (07)    byte 7 written: the beep
//   BS     (08)    the cursor one column left on its row
//   CR     (0D)    the cursor to column 1 of its row
//   LF     (0A)    the cursor one row down, scrolling at the last row (output
//                  post-processing is off, so no CR is added)
//   CR LF          right after a glyph in the last column: the wrap, made at
//                  once so that the terminal never holds a deferred wrap
//   ESC [ r;c H    the cursor to row r, column c (CUP)
//   ESC [ H ESC [ 2 J  ClearScreen: cursor home, the whole screen erased
//   ESC [ 0 m      the start-up attribute (NormalText; the first output; the end)
//   ESC [ 1 m      bold (BrightText)
//   ESC [ 22 m     normal intensity (DimText)
//   ESC [ ? 25 h   the cursor visible, at the end of the run
// Attribute and cursor sequences are sent when the next glyph, erase or flush
// needs them, so a run of settings costs nothing. No alternate screen, no
// scroll region, no queries. At the start the terminal's cursor position is not
// known: the first output moves it (the programs begin with ClearScreen).
//
// Without a terminal on standard output the same model is written as plain
// text: each row when the cursor leaves it by a line feed or a wrap, and the
// rows changed since at ClearScreen and at the end; trailing blanks trimmed,
// glyphs in UTF-8, each line ending in CR LF, no escape sequences and no BEL.
// Without a terminal on standard input, keys are the bytes that arrive on it,
// read in blocks.
//
// Keys: raw mode, no echo. Esc alone gives 27 (an ESC not followed within
// 50 ms by "[" or "O"). Cursor keys, Home, End, PgUp, PgDn, Ins, Del and F1-F12
// give 0 and then their PC scan code; an unknown sequence gives 0 and then 0.
// Enter gives 13, Backspace (127 or 8) gives 8, bytes 128-255 pass as they are.
// Ctrl-Z suspends the program (terminal restored; raw mode and the screen come
// back on resume).
//
// A failed write or read, and end of input at a key read or a line input
// (error 100), are the I/O stop (zipdir::IoStop). After a failed write further
// output is dropped, so that the stop's report can go on. The break key
// (Ctrl-C, or SIGINT) takes effect at the next key read or write: typed-ahead
// keys are discarded, "^C" and a line end are written, the terminal is
// restored, and RunEnd{255} is raised. SIGTERM, SIGHUP and SIGQUIT restore the
// terminal and end the process by the same signal. SIGPIPE is ignored, so a
// closed pipe is the I/O stop with error 32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace front {

// Start-up: raw mode on a terminal, the window size, the start-up attribute,
// the signal handlers.
void StartConsole();
// Writes what is pending (on plain output also the unfinished rows) and leaves
// the terminal as it was found: attribute reset, cursor visible, the saved
// modes back. Idempotent and safe before StartConsole; it never throws (a
// failed write is ignored here, so call FlushConsole first to see it as the
// I/O stop).
void RestoreConsole();
// Writes the pending output now (on plain output the finished rows), with the
// terminal's cursor where the model has it.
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

// What a text from outside the program is, and so how its bytes show.
enum class TextEncoding : uint8_t {
  CodePage437,  // bytes of names and comments not marked UTF-8: each byte its glyph
  Utf8,         // typed text, names and comments marked UTF-8: decoded characters;
                // a byte of no valid sequence shows as its code page 437 glyph
};

// The programs' own texts (ASCII; their bytes 7, 8, 10 and 13 act). A text
// shorter than width is preceded by as many blanks as it lacks; a longer one is
// written whole.
void WriteText(std::string_view text, int width = 0);
// Text from outside (an archive's bytes, typed text): shown, never obeyed. The
// width counts screen columns.
void WriteOutsideText(std::string_view text, TextEncoding encoding, int width = 0);
void WriteChar(char character, int width = 0);
void WriteNumber(uint64_t value, int width = 0);
// Fixed-point, rounded half away from zero, no point for 0 decimals, a minus
// sign for a negative value even when it rounds to zero.
void WriteFixed(double value, int width, int decimals);
void WriteLineEnd();  // bytes 13, 10

}  // namespace front
