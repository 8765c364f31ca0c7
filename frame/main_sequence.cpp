/*
 * Turns one command line into one run, whose result becomes the exit status. Help, version and the
 * two refusals return from inside the switch, so Options is consulted only once the action is Run.
 */
#include "frame/main_sequence.h"

#include <string>

#include "frame/command_line.h"
#include "frame/endings.h"
#include "frame/json_jobs.h"

namespace frame {

namespace {

// --help and --version, written before the console starts, in plain lines. A
// failed write is the I/O stop, reported the same way.
int WriteCommandText(const std::string& text, const char* routine) {
  const int error = WriteStandardOutput(text);
  // Zero means success; any other value serves twice, in the message on standard error and as the
  // exit status.
  if (error == 0) return 0;
  WriteToStandardError(IoStopMessage(zipdir::IoStop{error, routine, false}, "\n"));
  return error;
}

}  // namespace

int RunMainSequence(Viewer viewer, int argc, const char* const* argv, MainSequence sequence, ListRun list) {
  const CommandLine commandLine = ReadCommandLine(viewer, argc, argv);
  switch (commandLine.Action) {
    case CommandAction::ShowHelp:
      return WriteCommandText(HelpText(viewer), "ShowHelp");
    case CommandAction::ShowVersion:
      return WriteCommandText(VersionText(viewer), "ShowVersion");
    case CommandAction::Misuse:
      WriteToStandardError(UsageText(viewer, commandLine.Problem));
      return UsageStatus;
    case CommandAction::CannotReadList:
      WriteToStandardError(ProblemText(viewer, commandLine.Problem));
      return ListUnreadableStatus;
    case CommandAction::Run:
      break;
  }
  // The order decides: with both Json and List set, the JSON run wins.
  if (commandLine.Options.Json) return RunJson(commandLine.Options);
  // When list is null, its default, a set List falls through to the screens.
  if (commandLine.Options.List && list != nullptr) return list(commandLine.Options);
  return RunScreens(commandLine.Options, sequence);
}

}  // namespace frame
