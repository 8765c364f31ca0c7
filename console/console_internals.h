// What the console's files share among themselves: the screen output's
// operations that the keyboard needs (the flush before a wait, the echo's
// erase), the routine that a failure is reported at, the break, the window's
// changes, and the progress line.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// Every console operation starts here: routine names the operation for the
// I/O stop, the progress line goes, a new window size is taken, a resumed
// program gets its screen back, and a pending break is taken.
void BeginOperation(const char* routine);

// A new window size and a resume, taken at once (also while a key read
// waits): the model takes the size, and the terminal is drawn anew from it.
void TakeWindowChanges();

const char* CurrentRoutine();

// Writes the pending output, with the terminal's cursor where the model has
// it: the screen is complete while the user decides.
void WriteOutPending();

// Draws the screen anew when the program was stopped and resumed.
void RepaintIfResumed();

// "^C" and a line end, the terminal restored, typed-ahead keys discarded, and
// the run ended with exit status 255.
[[noreturn]] void TakeBreak();

// A position on the screen that stays right when the window scrolls.
struct ScreenPosition {
  int Row;
  int Column;
  uint64_t ScrollCount;
};
ScreenPosition CursorPosition();
// Blanks the cells from position up to the cursor and puts the cursor there.
void EraseBackTo(const ScreenPosition& position);

}  // namespace console
