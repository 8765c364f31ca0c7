// The text console: a screen used whole as one window, the keyboard read key by
// key, line input with editing, and a break key (Ctrl-C). Its parts, one
// concern a file: the screen model and its rules (console/screen_model.h), the
// model's renderings for a terminal and as plain text, with every escape
// sequence the console emits (console/screen_rendering.h), texts from outside
// turned into characters (console/outside_text.h), the keyboard and its keys
// (console/keyboard.h, console/keys.h), the line input's editing
// (console/line_editing.h), and the terminal's modes and signals
// (console/terminal.h). This file's operations are the screen output and the
// key reads.
//
// Positions are 1-based. Output goes to the cursor in the current attribute.
// The window is the whole terminal: its size when the console starts (80x25
// when that is unknown), and a new size when the terminal says it changed
// (SIGWINCH), taken at the next operation or while a key read waits: the model
// keeps what fits and the terminal is drawn anew from it, so everything
// written after lands where a terminal of that size has it. Without a terminal
// on standard output, or with TERM unset, empty or "dumb", the model is
// written as plain text.
//
// A failed write or read, and end of input at a key read or a line input
// (error 100), are the I/O stop (console::ConsoleStop). A failed write is
// reported at the first output operation whose output it held. The break key
// (Ctrl-C, or SIGINT) takes effect at the next operation, at once in a key read
// or a write that waits, and wherever long work asks BreakIsPending: typed-ahead
// keys are discarded, "^C" and a line end are written, the terminal is
// restored, and RunEnd{255} is raised. Every
// signal that ends the process restores the terminal first and ends the
// process by that signal (console/terminal.h). SIGPIPE is ignored, so a closed
// pipe is the I/O stop with error 32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/outside_text.h"

namespace console {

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
// FlushConsole, and the terminal left in the start-up attribute: a report
// written to standard error next shows in it, whatever attribute the screen
// was last written in.
void FlushConsoleForReport();

void ClearScreen();
void MoveCursor(int column, int row);  // outside the window: ignored
int CursorRow();
int CursorColumn();
int WindowColumns();
// Whether nothing was written on the cursor's row since a clear or a scroll
// blanked it: a move along it skips only blanks.
bool CursorRowIsBlank();

void BrightText();  // sets high intensity
void DimText();     // clears high intensity
void NormalText();  // back to the start-up attribute

// The next key, without echo (console/keys.h). Esc gives 27; a key without
// a character gives 0, and the next call returns its scan code. A character
// typed in UTF-8 gives its code page 437 code when that code is a printable
// glyph, else 254: never 8, 10, 13 or 27, which only the keys' own bytes give.
// Ctrl-Z stops the program where it can be stopped (the terminal restored;
// raw mode and the screen back on resume), and the read then waits on;
// where it cannot be stopped, Ctrl-Z gives 26.
uint8_t ReadKeyNoEcho();

// Line input with echo (console/line_editing.h): the typed text is UTF-8, up
// to 126 characters and no character that would take it past capacity bytes;
// Backspace erases the last character whole, Esc the whole line, control bytes
// and keys without a character are ignored; Enter ends it with a line end.
void ReadEditedLine(std::string& text, std::size_t capacity);

// The programs' own texts (ASCII; their bytes 7, 8, 10 and 13 act). A text
// shorter than width is preceded by as many blanks as it lacks; a longer one is
// written whole.
void WriteText(std::string_view text, int width = 0);
// A whole row of the programs' own text: printable ASCII, then the line end
// (13, 10), written as WriteText writes it (true); a row that holds any other
// byte is not written (false).
bool WriteAsciiRow(std::string_view row);
// Text from outside (an archive's bytes, typed text): shown, never obeyed. The
// width counts screen columns.
void WriteOutsideText(std::string_view text, TextEncoding encoding, int width = 0);
void WriteChar(char character, int width = 0);
void WriteNumber(uint64_t value, int width = 0);
// Fixed-point, rounded half away from zero, no point for 0 decimals, a minus
// sign for a negative value even when it rounds to zero.
void WriteFixed(double value, int width, int decimals);
void WriteLineEnd();  // bytes 13, 10

// Long work that reads no key: BreakIsPending tells it to stop at once (the
// next console operation takes the break). The progress line is text on the
// cursor's row, shown at once, on a terminal only (ProgressLineShows). It stays
// until the next console operation, which first puts back what the row held,
// so that every screen after it is as it would have been without it.
bool BreakIsPending();
bool ProgressLineShows();
void ShowProgressLine(std::string_view text);

}  // namespace console
