// The keyboard: the bytes typed, read in blocks into one input buffer and
// decoded into keys (console/keys.h). It knows nothing of the screen: the
// console's key reads (console/console.h) write the pending output before
// every wait, take the signals that end a wait, and give the keys their
// meaning at a pause and at the line input.
//
// Raw mode, no echo. A key held whole in the buffer is taken at once; a key
// whose bytes are cut at the end of what arrived (an ESC, a begun sequence or
// UTF-8 character) waits up to 50 ms for the rest, and is then taken as it
// stands: ESC alone is Esc. Without a terminal on standard input, keys are the
// bytes that arrive on it, decoded the same way.
#pragma once

#include "console/keys.h"

namespace console {

void SetUpKeyboard(bool inputIsTerminal);

// The next key in the input buffer; KeyKind::None when the buffer holds no
// whole key: then WaitForInput, and ask again.
Key TakeKey();

enum class InputWait {
  Arrived,      // input came, or the wait for the rest of a key ran out
  Interrupted,  // a signal came first (also one that came since the flags were
                // last taken), or nothing after all: take what a signal
                // brought, and ask again
  EndOfInput,   // the input ended, and the buffer holds nothing
};

// Waits for input: without limit when the buffer is empty, else for the rest
// of the key it holds. A failed read is the I/O stop at routine.
InputWait WaitForInput(const char* routine);

// Drops every key typed ahead, in the console's buffer and the terminal's.
void DiscardTypedKeys();

}  // namespace console
