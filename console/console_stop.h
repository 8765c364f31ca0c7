// The console's I/O stop: a failed write or key read, or the end of input where
// a key is awaited, ends the run. It is raised as this exception and caught
// once, by the program frame, which reports it as it reports a failed archive
// read and ends the process with the error number as exit status.
#pragma once

namespace console {

// A key read found the end of input.
inline constexpr int EndOfInputError = 100;

struct ConsoleStop {
  int ErrorNumber;      // the platform's errno, or the number above
  const char* Routine;  // name of the console operation that saw the failure
};

[[noreturn]] inline void RaiseConsoleStop(int errorNumber, const char* routine) {
  throw ConsoleStop{errorNumber, routine};
}

}  // namespace console
