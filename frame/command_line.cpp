#include "frame/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace frame {

namespace {

constexpr PerViewer<std::string_view> ProgramNames{"marlune", "velnor"};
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

constexpr PerViewer<std::string_view> ScriptExample{"yes | marlune archive.zip > details.txt",
                                                    "yes | velnor archive.zip > listing.txt"};

constexpr PerViewer<std::string_view> OtherKeys{
    "At the comment question: y or n.\n", ""};

constexpr PerViewer<std::string_view> ExitStatuses{
    "  0    Esc at a pause; --help, --version; --json: the whole directory written\n"
    "  1    every end with a message: \"No Errors\" after the last entry, or the\n"
    "       message of an error (signature, block read, file not found, IO error);\n"
    "       --json: a signature error\n"
    "  2    --json: a block read error\n"
    "  3    --json: the file does not open\n"
    "  64   the command line is wrong\n"
    "  65   --check found an error, in a run that ends with \"No Errors\"\n"
    "  66   a --files-from list cannot be read\n"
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
    "  66   a --files-from list cannot be read\n"
    "  255  Ctrl-C\n"
    "  N    \"IO error.\" or \"Runtime error N at ...\": a read or write failed with\n"
    "       error number N\n"};

constexpr PerViewer<std::string_view> WalkStatuses{
    "With --walk: 1, as for every end; --json: 0 when the walk reached the central\n"
    "directory, else 1.\n",
    "With --walk: 0 when the walk reached the central directory, else 1.\n"};

constexpr PerViewer<std::string_view> SuccessWords{"\"No Errors\"", "success"};

constexpr PerViewer<std::string_view> CheckPlace{
    "the archive's findings follow\nthe summary, an entry's stand on its screen.\n",
    "the findings follow the closing\nrule of the table.\n"};

// The most threads --jobs asks for.
constexpr unsigned MostJobs = 256;

std::string Synopsis(Viewer viewer) {
  const std::string name(ProgramNames.For(viewer));
  const std::string indent = "       ";
  return "Usage: " + name + " [--check[=pypi]] [--walk] [--files-from FILE] [--] [ARCHIVE...]\n" + indent + name +
         " --json [--check[=pypi]] [--walk] [--jobs N] [--files-from FILE] [--] ARCHIVE...\n" + indent + name +
         " --help | --version\n";
}

// An argument as it may be shown on standard error: printable ASCII as it is,
// every other byte as \xNN, so that no byte of it acts on a terminal.
std::string Quoted(std::string_view argument) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string quoted = "'";
  for (const char character : argument) {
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

CommandLine Refusal(CommandAction action, std::string problem) {
  CommandLine line;
  line.Action = action;
  line.Problem = std::move(problem);
  return line;
}

CommandLine Misuse(std::string problem) { return Refusal(CommandAction::Misuse, std::move(problem)); }

// Why name cannot be an archive name, or nothing. The line input stops at 126
// characters because that is what its line holds; a name given whole has no
// such bound, and cutting it would open another file than the one named, so
// one longer than an archive name holds is refused instead. A NUL byte would
// end the name the system opens before its end.
std::optional<std::string> NameProblem(std::string_view name) {
  if (name.size() > ArchiveNameCapacity) {
    return "the archive name is longer than " + std::to_string(ArchiveNameCapacity) + " bytes";
  }
  if (name.find('\0') != std::string_view::npos) return std::string("the archive name holds a NUL byte");
  return std::nullopt;
}

// The whole of a list: its file, or standard input for "-". 0, or the error
// number of the open or read that failed.
int ReadList(const std::string& path, std::string& contents) {
  const bool standardInput = path == "-";
  int descriptor = STDIN_FILENO;
  if (!standardInput) {
    do {
      descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return errno;
  }
  int error = 0;
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    contents.append(block, static_cast<std::size_t>(got));
  }
  if (!standardInput) close(descriptor);
  return error;
}

// Appends the names of the list at path, one a line; an empty line names
// nothing. Returns the refusal when there is one.
std::optional<CommandLine> TakeList(const std::string& path, std::vector<std::string>& names) {
  std::string contents;
  if (const int error = ReadList(path, contents); error != 0) {
    return Refusal(CommandAction::CannotReadList, "cannot read the list " + Quoted(path) + ": " + std::strerror(error));
  }
  std::size_t line = 0;
  for (std::size_t start = 0; start < contents.size();) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    ++line;
    const std::string_view name = std::string_view(contents).substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (const auto problem = NameProblem(name)) {
      return Misuse("line " + std::to_string(line) + " of " + Quoted(path) + ": " + *problem);
    }
    names.emplace_back(name);
  }
  return std::nullopt;
}

// The value of an option: what follows "=" in the argument, or the next
// argument. None when there is none.
std::optional<std::string_view> OptionValue(std::string_view argument, std::string_view option, int& index,
                                            int argc, const char* const* argv) {
  if (argument.size() > option.size()) return argument.substr(option.size() + 1);
  if (index + 1 >= argc) return std::nullopt;
  return std::string_view(argv[++index]);
}

// Whether argument is option, alone or with "=value".
bool IsOption(std::string_view argument, std::string_view option) {
  return argument.substr(0, option.size()) == option &&
         (argument.size() == option.size() || argument[option.size()] == '=');
}

std::optional<unsigned> JobCount(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > MostJobs) return std::nullopt;
  return jobs;
}

}  // namespace

CommandLine ReadCommandLine(Viewer viewer, int argc, const char* const* argv) {
  CommandLine line;
  RunOptions& options = line.Options;
  options.Program = viewer;
  // The operands and the lists, in the order given: the lists are read once
  // the whole command line is known to be sound.
  struct Named {
    std::string_view Text;
    bool IsList;
  };
  std::vector<Named> named;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      if (const auto problem = NameProblem(argument)) return Misuse(*problem);
      named.push_back({argument, false});
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--check") {
      options.Check = true;
    } else if (argument == "--json") {
      options.Json = true;
    } else if (argument == "--help") {
      return Refusal(CommandAction::ShowHelp, "");
    } else if (argument == "--version") {
      return Refusal(CommandAction::ShowVersion, "");
    } else if (IsOption(argument, "--jobs")) {
      const auto value = OptionValue(argument, "--jobs", index, argc, argv);
      const auto jobs = value ? JobCount(*value) : std::nullopt;
      if (!jobs) return Misuse("--jobs needs a number from 1 to " + std::to_string(MostJobs));
      options.Jobs = *jobs;
    // --walk: the entries from their local headers, front to back.
    } else if (argument == "--walk") {
      options.Walk = true;
    // --check=pypi: the checks and the rules of PyPI's upload check.
    } else if (IsOption(argument, "--check")) {
      if (argument != "--check=pypi") return Misuse("--check takes no value but pypi: --check=pypi");
      options.Check = options.PypiRules = true;
    } else if (IsOption(argument, "--files-from")) {
      const auto value = OptionValue(argument, "--files-from", index, argc, argv);
      if (!value || value->empty()) return Misuse("--files-from needs a FILE");
      named.push_back({*value, true});
    } else {
      return Misuse("unknown option " + Quoted(argument));
    }
  }
  bool listed = false;
  for (const Named& name : named) {
    if (name.IsList && name.Text == "-" && !options.Json) {
      return Misuse("--files-from - takes the names from standard input, where the screens read their keys: use "
                    "it with --json");
    }
    listed = listed || name.IsList;
  }
  for (const Named& name : named) {
    if (!name.IsList) {
      options.Archives.emplace_back(name.Text);
    } else if (auto refusal = TakeList(std::string(name.Text), options.Archives)) {
      return *refusal;
    }
  }
  if (listed && options.Archives.empty()) return Misuse("the lists name no archive");
  if (options.Json && options.Archives.empty()) return Misuse("--json needs an ARCHIVE");
  return line;
}

std::string HelpText(Viewer viewer) {
  const std::string name(ProgramNames.For(viewer));
  std::string text = Synopsis(viewer);
  text += "\n";
  text += WhatItShows.For(viewer);
  text += "\n";
  text += "Without ARCHIVE the name is typed at the prompt. With ARCHIVE it is shown there\n"
          "as if it had been typed, and the run goes on from there; every pause still\n"
          "waits for a key, so a script gives the keys on standard input:\n"
          "    ";
  text += ScriptExample.For(viewer);
  text += "\n"
          "\n"
          "Several archives are shown one after the other, each from its prompt on, the\n"
          "banner once; Esc at a pause ends the whole run. --files-from FILE adds the\n"
          "names of FILE, one a line (\"-\": standard input, with --json only).\n"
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
  text += name;
  text += " --json archive.zip | jq -r 'select(.type == \"entry\") | .name'\n"
          "Of several archives, each gives its records in the order named, and every\n"
          "record carries \"archive\": its place in that order, from 1. They are read on\n"
          "--jobs N threads, one per core by default.\n"
          "\n"
          "Keys at a pause: Esc stops the run; any other key goes on.\n"
          "At the prompt: Enter ends the name; Backspace erases a character, Esc the line.\n";
  text += OtherKeys.For(viewer);
  text += "Ctrl-C ends the run at any moment, a listing or the end-record scan included.\n"
          "\n"
          "--check adds what a careful reader sees wrong with the archive: local headers\n"
          "that disagree with the directory, overlapping entries, other end records,\n"
          "wrong counts, duplicate names, names that leave the target folder, and more.\n"
          "Each finding has a check id, a severity (error, warning, info), the entries\n"
          "and byte ranges it concerns, and one sentence; ";
  text += CheckPlace.For(viewer);
  text += "--check=pypi adds the rules of PyPI's upload check: each rule the archive\n"
          "breaks is an error finding (pypi-rule) that names it, and a last finding\n"
          "(pypi-verdict) says whether PyPI accepts or rejects the archive.\n"
          "\n"
          "--walk lists the entries from their local headers, front to back, as a\n"
          "streaming reader sees them. It needs no end record, so it lists what a\n"
          "truncated download or an archive whose directory is lost still holds; the\n"
          "last line says where the walk ended and why.\n";
  text += "\n"
          "Exit status:\n";
  text += ExitStatuses.For(viewer);
  text += "Of several archives: the status of the first, in the order named, that did\nnot end with ";
  text += SuccessWords.For(viewer);
  text += ", else that of success; Ctrl-C gives 255.\n";
  text += WalkStatuses.For(viewer);
  return text;
}

std::string VersionText(Viewer viewer) {
  return std::string(ProgramNames.For(viewer)) + " (Marlune) " + std::string(LibraryVersion.For(viewer)) + "\n";
}

std::string UsageText(Viewer viewer, const std::string& problem) {
  const std::string name(ProgramNames.For(viewer));
  return ProblemText(viewer, problem) + Synopsis(viewer) + "Try '" + name + " --help' for more information.\n";
}

std::string ProblemText(Viewer viewer, const std::string& problem) {
  return std::string(ProgramNames.For(viewer)) + ": " + problem + "\n";
}

}  // namespace frame
