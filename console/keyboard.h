// The keyboard: keys read without echo, decoded into the codes a PC keyboard
// gives, and line input with editing.
//
// Keys: raw mode, no echo. A character typed in UTF-8 is one key. Esc alone
// gives 27 (an ESC not followed within 50 ms by another byte). ESC and a byte
// that begins a key sequence ("[" or "O"): cursor keys, Home, End, PgUp, PgDn,
// Ins, Del and F1-F12 give 0 and then their PC scan code; an unknown sequence
// gives 0 and then 0. ESC and any other byte from 32 up is an Alt key: 0 and
// then the PC's scan code for Alt with that key (Alt-A 30, Alt-Q 16, Alt-Z 44;
// 0 where the PC has none). ESC and a control byte is Esc alone, and that byte
// is the next key. Enter gives 13, Backspace (127 or 8) gives 8. A character
// typed in UTF-8 gives its code page 437 code, or 254 when the code page has
// none; a byte of no valid sequence gives itself. Ctrl-Z suspends the program
// (terminal restored; raw mode and the screen come back on resume). Ctrl-C is
// the break: on a terminal it never reaches the keyboard as a key, because the
// terminal turns it into SIGINT (console/terminal.h); on standard input from a
// file or a pipe its byte is the break when it is read as a key.
//
// Without a terminal on standard input, keys are the bytes that arrive on it,
// read in blocks, decoded the same way.
#pragma once

#include <cstdint>

#include "console/terminal.h"

namespace console {

void SetUpKeyboard(const TerminalFacts& facts);

// Drops every key typed ahead, in the console's buffer and the terminal's.
void DiscardTypedKeys();

}  // namespace console
