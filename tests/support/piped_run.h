// A program under test with its keys on a pipe as standard input and its
// standard output and error read through pipes, without a controlling
// terminal. One poll loop serves every pipe, so neither side can block the
// other, and the run is killed after 60 s.
#pragma once

#include <string>
#include <vector>

#include "tests/support/terminal_run.h"

namespace testsupport {

enum class User { Self, WithoutWriteAccess };

struct PipedOptions {
  std::string Directory;       // where the program starts; the current directory when empty
  User As = User::Self;        // WithoutWriteAccess: the user nobody when the test runs as root
  bool ClosedOutput = false;   // the reading end of standard output is closed before the start
  // The reader of standard output goes away once this many bytes have come,
  // as head does; what came is kept. None: it reads to the end.
  std::size_t OutputReadLimit = static_cast<std::size_t>(-1);
  std::string OutputFile;      // when given, standard output is this file (/dev/full), opened for writing
  bool ClosedInput = false;    // standard input is closed, not a pipe: keys are not given
};

struct PipedResult {
  int ExitStatus = -1;  // 128 + signal when a signal ended it; -1: no end within the time limit;
                        // 125: could not become the user asked for
  std::string Output;   // standard output
  std::string Errors;   // standard error
};

// Runs the program at path with arguments, keys on its standard input.
PipedResult RunPiped(const std::string& path, const std::vector<std::string>& arguments, const std::string& keys,
                     const PipedOptions& options = {});
// A viewer started in directory.
PipedResult RunPiped(Program program, const std::string& directory, const std::string& keys,
                     User user = User::Self);
// The same with arguments after the program's name.
PipedResult RunPipedWithArguments(Program program, const std::string& directory, const std::string& keys,
                                  const std::vector<std::string>& arguments, User user = User::Self);

// The keys that bring a viewer past the banner, the prompt and the summary: a
// key at the banner, the name and Enter, a key after the summary (velnor then
// lists; marlune shows its first entry).
std::string KeysPastSummary(const std::string& name = "archive.zip");

}  // namespace testsupport
