// The I/O stop: a failed file or console operation whose outcome the calling
// routine does not test itself ends the run. It is raised as this exception and
// caught once, by the program frame, which reports it and ends the process with
// the error number as exit status.
#pragma once

namespace zipdir {

// A read that must deliver every byte asked for came up short.
inline constexpr int ShortReadError = 100;
// A temporary buffer could not be allocated.
inline constexpr int HeapExhaustedError = 203;

struct IoStop {
  int ErrorNumber;      // the platform's errno, or one of the numbers above
  const char* Routine;  // name of the routine that saw the failure
  // ErrorNumber is one of the programs' own numbers above, not the
  // platform's: the platform may give the same number to one of its errors.
  bool ProgramCode = false;
};

// The platform's error errorNumber, seen by routine.
[[noreturn]] void RaiseIoStop(int errorNumber, const char* routine);
// One of the programs' own numbers above.
[[noreturn]] void RaiseProgramStop(int code, const char* routine);

}  // namespace zipdir
