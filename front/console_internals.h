// What the console's files share among themselves: the screen output's
// operations that the keyboard needs (the flush before a wait, the echo's
// erase), the routine that a failure is reported at, and the break.
#pragma once

#include <cstdint>

namespace front {

// Every console operation starts here: routine names the operation for the
// I/O stop, a resumed program gets its screen back, and a pending break is
// taken.
void BeginOperation(const char* routine);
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

}  // namespace front
