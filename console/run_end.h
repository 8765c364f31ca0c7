// The ends of a run other than the I/O stop: FinishRun, Esc at a pause and the
// break key raise RunEnd; the program frame catches it, restores the terminal
// and ends the process with the exit status it carries.
#pragma once

namespace console {

struct RunEnd {
  int ExitStatus;
};

}  // namespace console
