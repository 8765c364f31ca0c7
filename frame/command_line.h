// The command line both viewers share:
//
//   viewer                the archive name is typed at the prompt
//   viewer ARCHIVE        the name is shown at the prompt as if it had been
//                         typed; the rest of the run, every pause included, is
//                         that of a typed name
//   viewer --check ...    the same run, with the findings of the archive's
//                         checks on the screens (frame/check_report.h)
//   viewer --json ARCHIVE the directory as JSON Lines on standard output, no
//                         console, no key read; exit statuses are the listing
//                         viewer's for both programs
//   viewer --help         the usage, on standard output; exit status 0
//   viewer --version      one line, the program and the library version its
//                         banner names; exit status 0
//   anything else         an argument beginning with "-", a second operand, or
//                         a name longer than ArchiveName holds: the problem and
//                         the synopsis on standard error; exit status 64
//                         (EX_USAGE of sysexits.h, which no ending of a run
//                         gives)
//
// "--" ends the options, so "viewer -- -name.zip" opens "-name.zip". Before it,
// options may stand on either side of the operand and act in the order given,
// as GNU getopt_long reads them: "viewer a.zip --help" shows the usage.
#pragma once

#include <sysexits.h>

#include <optional>
#include <string>

namespace frame {

enum class CommandAction { Run, ShowHelp, ShowVersion, Misuse };

struct CommandLine {
  CommandAction Action = CommandAction::Run;
  std::optional<std::string> Archive;  // Run: the operand, when one is given
  std::string Problem;                 // Misuse: what is wrong, one line without its end
  bool Check = false;                  // Run: --check was given
  bool Json = false;                   // Run: --json, with the operand
};

inline constexpr int UsageStatus = EX_USAGE;

// Reads argv[1] to argv[argc - 1]. Texts name the program by CurrentViewer.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// The texts of the command line for CurrentViewer, each line ending in "\n".
std::string HelpText();
std::string VersionText();
// The problem, the synopsis, and where to find more.
std::string UsageText(const std::string& problem);

}  // namespace frame
