// The command line both viewers share:
//
//   viewer                  the archive name is typed at the prompt
//   viewer ARCHIVE...       each name is shown at its prompt as if it had been
//                           typed; the rest of each archive's run, every pause
//                           included, is that of a typed name; the banner
//                           comes once, before the first
//   viewer --check ...      the same runs, with the findings of each archive's
//                           checks on the screens (frame/check_report.h)
//   viewer --json ARCHIVE...
//                           each archive's directory as JSON Lines on standard
//                           output, no console, no key read; exit statuses
//                           are the listing viewer's for both programs;
//                           --jobs N reads the archives on N threads
//   viewer --files-from FILE ...
//                           the names of FILE, one a line, after those before
//                           it and before those after it; "-" reads them from
//                           standard input (with --json only: the screens read
//                           their keys there)
//   viewer --help           the usage, on standard output; exit status 0
//   viewer --version        one line, the program and the library version its
//                           banner names; exit status 0
//   anything else           an unknown argument beginning with "-", an option
//                           without its value, a name longer than an archive
//                           name holds: the problem and the synopsis on
//                           standard error; exit status 64 (EX_USAGE of
//                           sysexits.h, which no ending of a run gives); a
//                           list that cannot be read: exit status 66
//                           (EX_NOINPUT)
//
// "--" ends the options, so "viewer -- -name.zip" opens "-name.zip". Before it,
// options may stand on either side of the operands and act in the order given,
// as GNU getopt_long reads them: "viewer a.zip --help" shows the usage. An
// option's value follows it as the next argument or after "=":
// "--jobs 4", "--jobs=4".
#pragma once

#include <sysexits.h>

#include <string>

#include "frame/run_options.h"
#include "frame/viewer.h"

namespace frame {

enum class CommandAction { Run, ShowHelp, ShowVersion, Misuse, CannotReadList };

struct CommandLine {
  CommandAction Action = CommandAction::Run;
  RunOptions Options;   // Run: what the run is to do
  std::string Problem;  // Misuse, CannotReadList: what is wrong, one line without its end
};

inline constexpr int UsageStatus = EX_USAGE;
inline constexpr int ListUnreadableStatus = EX_NOINPUT;

// Reads argv[1] to argv[argc - 1], and the lists --files-from names.
CommandLine ReadCommandLine(Viewer viewer, int argc, const char* const* argv);

// The texts of the command line for viewer, each line ending in "\n".
std::string HelpText(Viewer viewer);
std::string VersionText(Viewer viewer);
// The problem, the synopsis, and where to find more.
std::string UsageText(Viewer viewer, const std::string& problem);
// The problem alone, after the program's name.
std::string ProblemText(Viewer viewer, const std::string& problem);

}  // namespace frame
