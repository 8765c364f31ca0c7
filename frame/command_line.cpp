/*
 * Turns the arguments into a CommandLine and composes the help, version and usage texts; it prints
 * nothing and ends nothing, so acting on the result is left to the caller. ReadCommandLine sorts
 * the arguments in one pass and judges the operands only after it. Wording that differs between
 * the two programs stands in pairs, which the text functions call to get the string to insert; the
 * rest of the wording is shared.
 */
#include "frame/command_line.h"

#include <string_view>
#include <vector>

#include "frame/program_frame.h"

namespace frame {

namespace {

// In each pair the text for marlune comes first and the one for velnor second; a pair in the other
// order would give a program the other's help.
constexpr PerViewer<std::string_view> ProgramName{"marlune", "velnor"};
// The library version the banner names.
constexpr PerViewer<std::string_view> LibraryVersion{"1.0a", "1.0"};

constexpr PerViewer<std::string_view> WhatItShows{
    "Shows the directory of a ZIP archive without extracting anything: a banner,\n"
    "a summary of the end-of-central-directory record, an offer to show the start\n"
    "of the archive comment, then one screen of details per central directory\n"
    "entry, one entry per key. The archive is opened read-only; nothing is written.\n",
    "Shows the directory of a ZIP archive without extracting anything: a banner,\n"
    "a summary of the end-of-central-directory record, then the whole central\n"
    "directory as a table, one row per entry. The archive is opened read-only;\n"
    "nothing is written.\n"};

// No line end here: HelpText puts four blanks before it and the line end after it.
constexpr PerViewer<std::string_view> ScriptExample{"yes | marlune archive.zip > details.txt",
                                                    "yes | velnor archive.zip > listing.txt"};

// Empty for velnor, so HelpText can append it without a condition and no blank line appears.
constexpr PerViewer<std::string_view> OtherKeys{
    "At the comment question: y or n.\n", ""};

// The descriptions start at column 8, and continuation lines are indented by seven blanks to
// match.
constexpr PerViewer<std::string_view> ExitStatuses{
    "  0    Esc at a pause; --help, --version; --json: the whole directory written\n"
    "  1    every end with a message: \"No Errors\" after the last entry, or the\n"
    "       message of an error (signature, block read, file not found, IO error);\n"
    "       --json: a signature error\n"
    "  2    --json: a block read error\n"
    "  3    --json: the file does not open\n"
    "  64   the command line is wrong\n"
    "  65   --check found an error, in a run that ends with \"No Errors\"\n"
    "  255  Ctrl-C\n"
    "  N    \"Runtime error N at ...\": a read or write failed with error number N\n",
    "  0    \"End of demo.. no errors\" after the last entry; --help, --version;\n"
    "       --json: the whole directory written\n"
    "  1    \"Signature indicates there is an error.\"\n"
    "  2    \"Block read error.\"\n"
    "  3    \"Sorry file not found...\": the name does not open as a regular file\n"
    "  4    Esc at a pause\n"
    "  64   the command line is wrong\n"
    "  65   --check found an error, in a run that would end with \"no errors\"\n"
    "  255  Ctrl-C\n"
    "  N    \"IO error.\" or \"Runtime error N at ...\": a read or write failed with\n"
    "       error number N\n"};

// The end of a sentence that HelpText begins with "and one sentence; ", hence the small letter at
// the start and the early first line break.
constexpr PerViewer<std::string_view> CheckPlace{
    "the archive's findings follow\nthe summary, an entry's stand on its screen.\n",
    "the findings follow the closing\nrule of the table.\n"};

// Begins both the usage error and the help. The seven blanks that start the later lines are as
// wide as "Usage: ", so the program names stand under each other.
std::string Synopsis() {
  const std::string name(ProgramName());
  return "Usage: " + name + " [--check] [--] [ARCHIVE]\n       " + name + " --json [--check] [--] ARCHIVE\n       " +
         name + " --help | --version\n";
}

// An argument as it may be shown on standard error: printable ASCII as it is,
// every other byte as \xNN, so that no byte of it acts on a terminal.
std::string Quoted(std::string_view argument) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string quoted = "'";
  for (const char character : argument) {
    // Where char is signed, a byte from 80 hex up would be negative and index outside Digits; the
    // cast keeps both halves within 0 to 15. Byte 1B, for example, gives 1 and B, written as \x1B.
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += character;
    } else {
      quoted += "\\x";
      quoted += Digits[byte >> 4];
      quoted += Digits[byte & 0xF];
    }
  }
  return quoted + "'";
}

// The problem is a bare phrase: UsageText puts the program's name before it and the line end after
// it.
CommandLine Misuse(std::string problem) {
  CommandLine line;
  line.Action = CommandAction::Misuse;
  line.Problem = std::move(problem);
  return line;
}

}  // namespace

// The first --help, --version or unknown option decides at once, whatever follows or came before:
// "a.zip b.zip --help" shows the help although two names are given, while "--other --help" is a
// misuse. Repeating --check or --json changes nothing.
CommandLine ReadCommandLine(int argc, const char* const* argv) {
  std::vector<std::string_view> operands;
  bool optionsEnded = false;
  bool check = false;
  bool json = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    // An empty argument is an operand, since it has no first character to test. A lone "-" counts
    // as an unknown option. After "--" everything is an operand, a second "--" included, so "--
    // -a.zip" names the file -a.zip.
    if (!optionsEnded && !argument.empty() && argument[0] == '-') {
      if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "--check") {
        check = true;
      } else if (argument == "--json") {
        json = true;
      } else if (argument == "--help") {
        return CommandLine{CommandAction::ShowHelp, std::nullopt, ""};
      } else if (argument == "--version") {
        return CommandLine{CommandAction::ShowVersion, std::nullopt, ""};
      } else {
        return Misuse("unknown option " + Quoted(argument));
      }
      continue;
    }
    operands.push_back(argument);
  }
  // Counted after the loop because options may follow the name: "a.zip --check" means the same as
  // "--check a.zip".
  if (operands.size() > 1) return Misuse("one archive at most, " + std::to_string(operands.size()) + " named");
  // With --json no key is read, so the prompt cannot supply a missing name.
  if (json && operands.empty()) return Misuse("--json needs an ARCHIVE");
  // Action is not set below, so an ordinary run carries the value CommandLine starts with. Archive
  // is set only when an operand was given, which keeps "no name" apart from a name given as an
  // empty argument.
  CommandLine line;
  line.Check = check;
  line.Json = json;
  if (operands.size() == 1) {
    // The line input stops at 126 characters because that is what its line
    // holds; a name given whole has no such bound, and cutting it would open
    // another file than the one named, so one longer than ArchiveName holds is
    // refused instead.
    if (operands[0].size() > ArchiveNameCapacity) {
      // The size is in bytes, so a UTF-8 name may reach the limit with fewer characters; a name of
      // exactly ArchiveNameCapacity bytes is still accepted.
      return Misuse("the archive name is longer than " + std::to_string(ArchiveNameCapacity) + " bytes");
    }
    line.Archive = std::string(operands[0]);
  }
  return line;
}

// Each inserted block brings its own last line end, and the "\n" appended between blocks makes the
// blank line.
std::string HelpText() {
  std::string text = Synopsis();
  text += "\n";
  text += WhatItShows();
  text += "\n";
  text += "Without ARCHIVE the name is typed at the prompt. With ARCHIVE it is shown there\n"
          "as if it had been typed, and the run goes on from there; every pause still\n"
          "waits for a key, so a script gives the keys on standard input:\n"
          "    ";
  text += ScriptExample();
  text += "\n"
          "\n"
          "Without a terminal the keys are the bytes of standard input and the screens\n"
          "come out as plain text.\n"
          "\n"
          "With --json the directory goes to standard output as JSON Lines, one object a\n"
          "line: an \"archive\" record, an \"entry\" record per central header, and an\n"
          "\"end\" record whose \"status\" is the exit status, for both programs: 0 no\n"
          "errors, 1 a signature error, 2 a block read error, 3 the file does not open,\n"
          "N an I/O error. No key is read and the terminal is left alone:\n"
          "    ";
  text += ProgramName();
  text += " --json archive.zip | jq -r 'select(.type == \"entry\") | .name'\n"
          "\n"
          "Keys at a pause: Esc stops the run; any other key goes on.\n"
          "At the prompt: Enter ends the name; Backspace erases a character, Esc the line.\n";
  text += OtherKeys();
  text += "Ctrl-C ends the run at any moment, a listing or the end-record scan included.\n"
          "\n"
          "--check adds what a careful reader sees wrong with the archive: local headers\n"
          "that disagree with the directory, overlapping entries, other end records,\n"
          "wrong counts, duplicate names, names that leave the target folder, and more.\n"
          "Each finding has a check id, a severity (error, warning, info), the entries\n"
          "and byte ranges it concerns, and one sentence; ";
  text += CheckPlace();
  text += "\n"
          "Exit status:\n";
  text += ExitStatuses();
  return text;
}

// The name in parentheses is the same for both programs; velnor gives "velnor (Marlune) 1.0".
std::string VersionText() {
  return std::string(ProgramName()) + " (Marlune) " + std::string(LibraryVersion()) + "\n";
}

// For an unknown option -x, velnor's text starts with "velnor: unknown option '-x'", then come the
// synopsis and the pointer to --help.
std::string UsageText(const std::string& problem) {
  const std::string name(ProgramName());
  return name + ": " + problem + "\n" + Synopsis() + "Try '" + name + " --help' for more information.\n";
}

}  // namespace frame
