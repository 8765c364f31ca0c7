#include "frame/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "checks/findings.h"
#include "zipdir/http_ranges.h"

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

// No line end here: HelpText puts four blanks before it and the line end after it.
constexpr PerViewer<std::string_view> ScriptExample{"yes | marlune archive.zip > details.txt",
                                                    "yes | velnor archive.zip > listing.txt"};

// Empty for velnor, so HelpText can append it without a condition and no blank line appears.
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
    "  65   --check found an error (or what --fail-on names), in a run that ends\n"
    "       with \"No Errors\"\n"
    "  66   a --files-from list cannot be read\n"
    "  69   a URL, or the URL an archive lies in, could not be fetched\n"
    "  81   the member named is compressed: only stored members are read in place\n"
    "  141  the reader of the output went away: the end of a writer killed by SIGPIPE\n"
    "  255  Ctrl-C\n"
    "  N    \"Runtime error N at ...\": a read or write failed with error number N\n",
    "  0    \"End of demo.. no errors\" after the last entry; --help, --version;\n"
    "       --json: the whole directory written\n"
    "  1    \"Signature indicates there is an error.\"\n"
    "  2    \"Block read error.\"\n"
    "  3    \"Sorry file not found...\": the name does not open as a regular file;\n"
    "       the line after it says why, unless the file is missing\n"
    "  4    Esc at a pause\n"
    "  64   the command line is wrong\n"
    "  65   --check found an error (or what --fail-on names), in a run that would\n"
    "       end with \"no errors\"\n"
    "  66   a --files-from list cannot be read\n"
    "  69   a URL, or the URL an archive lies in, could not be fetched\n"
    "  81   the member named is compressed: only stored members are read in place\n"
    "  141  the reader of the output went away: the end of a writer killed by SIGPIPE\n"
    "  255  Ctrl-C\n"
    "  N    \"IO error.\" or \"Runtime error N at ...\": a read or write failed with\n"
    "       error number N\n"};

constexpr PerViewer<std::string_view> WalkStatuses{
    "With --walk: 1, as for every end; --json: 0 when the walk reached the central\n"
    "directory, else 1.\n",
    "With --walk: 0 when the walk reached the central directory, else 1.\n"};

constexpr PerViewer<std::string_view> SuccessWords{"\"No Errors\"", "success"};

// The end of a sentence that HelpText begins with "and one sentence; ", hence the small letter at
// the start and the early first line break.
constexpr PerViewer<std::string_view> CheckPlace{
    "the archive's findings follow\nthe summary, an entry's stand on its screen.\n",
    "the findings follow the closing\nrule of the table.\n"};

// The most threads --jobs asks for.
constexpr unsigned MostJobs = 256;

// The help of the options of the listing for today and of the entries a user
// names.
std::string ListingHelp(Viewer viewer) {
  const std::string name(ProgramNames.For(viewer));
  std::string text =
      "--no-pause (-n): the same screens without a pause and without a key read";
  text += viewer == Viewer::Detail ? ";\nthe comment question is answered yes:\n" : ":\n";
  text += "    " + name + " -n archive.zip > " + (viewer == Viewer::Detail ? "details" : "listing") + ".txt\n";
  if (viewer == Viewer::Listing) {
    text +=
        "--list (-l): no banner, summary, pause or key read; a row per entry, lines\n"
        "ending in LF: the sizes, the method, the date and time (YYYY-MM-DD HH:MM: the\n"
        "DOS stamp, or with --utc the UTC time of an extended timestamp or NTFS block),\n"
        "the CRC-32 and the MS-DOS attributes in fixed columns, then the whole name;\n"
        "a heading and rules around them, then the totals (--no-heading: the rows\n"
        "alone). Several archives give a block each, headed by the archive's name.\n"
        "    velnor -l archive.zip | grep '\\.txt$'\n";
  }
  text +=
      "--include PATTERN (-i), --exclude PATTERN (-x), each as often as needed: only\n"
      "the entries whose name, as shown, matches an include (or any when none is\n"
      "given) and no exclude are listed; * ? [...] as in the shell, * matching /\n"
      "too. The checks still read and report the whole archive.\n"
      "--totals: the listing ends with the count, the sizes and the share saved of\n"
      "the entries listed; with --json the end record has \"totals\" and the archive\n"
      "record the \"directory\" the walk read.\n";
  return text;
}

std::string Synopsis(Viewer viewer) {
  const std::string name(ProgramNames.For(viewer));
  const std::string indent = "       ";
  const std::string select = " [--totals] [-i PATTERN] [-x PATTERN]";
  std::string synopsis = "Usage: " + name + " [--check[=pypi]] [--walk]" + select + " [--files-from FILE] [--] [ARCHIVE...]\n";
  synopsis += indent + name + " --no-pause [--check[=pypi]] [--walk]" + select + " [--files-from FILE] [--] ARCHIVE...\n";
  if (viewer == Viewer::Listing) {
    synopsis += indent + name + " --list [--no-heading] [--utc] [--check[=pypi]]" + select +
                " [--files-from FILE] [--] ARCHIVE...\n";
  }
  return synopsis + indent + name + " --json [--check[=pypi]] [--walk]" + select + " [--jobs N] [--files-from FILE] [--] ARCHIVE...\n" +
         indent + name + " --help | --version\n";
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
  if (zipdir::IsHttpUrl(name)) {
    if (name.size() > UrlNameCapacity) return "the URL is longer than " + std::to_string(UrlNameCapacity) + " bytes";
  } else if (name.size() > ArchiveNameCapacity) {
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

// --ignore and --fail-on: the value of one, into options; a problem, or none.
std::optional<std::string> TakeCheckOption(std::string_view option, std::string_view value, RunOptions& options) {
  if (option == "--ignore") {
    const checks::CheckRow* row = checks::CheckNamed(value);
    if (row == nullptr) {
      return "--ignore names no check: " + Quoted(value) + " (marlune-viewers-checks(7) lists them)";
    }
    options.Checks.Ignored[static_cast<std::size_t>(row->Id)] = true;
    return std::nullopt;
  }
  const std::optional<checks::Severity> severity = checks::SeverityNamed(value);
  if (!severity) return std::string("--fail-on needs error, warning or info");
  options.FailOn = *severity;
  return std::nullopt;
}

std::optional<unsigned> JobCount(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > MostJobs) return std::nullopt;
  return jobs;
}

// The help's paragraph of archives where they are.
constexpr std::string_view RemoteHelp =
    "An ARCHIVE may be an http:// or https:// URL, read by byte ranges: its end\n"
    "records, its directory and, with --check, its local headers, in a few\n"
    "requests. Or a stored member of an archive, OUTER!/MEMBER, read in place, to\n"
    "any depth and over URLs too: app.jar!/BOOT-INF/lib/core.jar. --insecure does\n"
    "not verify TLS certificates, and the run says so. --connect-timeout S (10)\n"
    "and --stall-timeout S (30: no byte for so long) bound the waits, and so do\n"
    "MARLUNE_CONNECT_TIMEOUT and MARLUNE_STALL_TIMEOUT. With --check, --recurse\n"
    "checks the stored members that are archives too, each as an archive of its\n"
    "own.\n";

// Seconds as a timeout: a decimal number above 0, at most a day, with at
// most three decimals ("2.5"); in milliseconds. Read by hand: the floating
// point parsers of the library would link libm, which every run would load.
std::optional<long> TimeoutMilliseconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || whole.size() > 5 || fraction.size() > 3) return std::nullopt;
  long milliseconds = 0;
  for (const char digit : whole) {
    if (digit < '0' || digit > '9') return std::nullopt;
    milliseconds = milliseconds * 10 + (digit - '0');
  }
  milliseconds *= 1000;
  long scale = 100;
  for (const char digit : fraction) {
    if (digit < '0' || digit > '9') return std::nullopt;
    milliseconds += (digit - '0') * scale;
    scale /= 10;
  }
  if (milliseconds <= 0 || milliseconds > 86'400'000) return std::nullopt;
  return milliseconds;
}

// The timeouts of the environment, as options before the command line's own,
// which take their place.
std::optional<std::string> TimeoutsFromEnvironment(RunOptions& options) {
  if (const char* value = std::getenv("MARLUNE_CONNECT_TIMEOUT"); value != nullptr && *value != '\0') {
    const auto milliseconds = TimeoutMilliseconds(value);
    if (!milliseconds) return "MARLUNE_CONNECT_TIMEOUT needs a number of seconds above 0, at most 86400";
    options.ConnectTimeoutMilliseconds = *milliseconds;
  }
  if (const char* value = std::getenv("MARLUNE_STALL_TIMEOUT"); value != nullptr && *value != '\0') {
    const auto milliseconds = TimeoutMilliseconds(value);
    if (!milliseconds) return "MARLUNE_STALL_TIMEOUT needs a number of seconds above 0, at most 86400";
    options.StallSeconds = (*milliseconds + 999) / 1000;
  }
  return std::nullopt;
}

// The options of archives where they are: true when argument is one, taken
// into options, or with problem set when its value is wrong.
bool TakeRemoteOption(std::string_view argument, int& index, int argc, const char* const* argv, RunOptions& options,
                      std::optional<std::string>& problem) {
  if (argument == "--insecure") {
    options.Insecure = true;
  } else if (argument == "--recurse") {
    options.Recurse = true;
  } else if (IsOption(argument, "--connect-timeout") || IsOption(argument, "--stall-timeout")) {
    const bool connect = IsOption(argument, "--connect-timeout");
    const std::string_view option = connect ? "--connect-timeout" : "--stall-timeout";
    const auto value = OptionValue(argument, option, index, argc, argv);
    const auto milliseconds = value ? TimeoutMilliseconds(*value) : std::nullopt;
    if (!milliseconds) {
      problem = std::string(option) + " needs a number of seconds above 0, at most 86400";
    } else if (connect) {
      options.ConnectTimeoutMilliseconds = *milliseconds;
    } else {
      options.StallSeconds = (*milliseconds + 999) / 1000;
    }
  } else {
    return false;
  }
  return true;
}

// ---- The listing for today and the entries a user names ----

enum class Taken { NotOurs, Taken, Misuse };

struct TakenOption {
  Taken Outcome = Taken::NotOurs;
  std::string Problem{};  // Misuse
};

// A pattern of --include or --exclude into its list.
TakenOption TakePattern(std::string_view option, std::optional<std::string_view> value,
                        std::vector<NamePattern>& patterns) {
  if (!value || value->empty()) return {Taken::Misuse, std::string(option) + " needs a PATTERN"};
  patterns.push_back(MakeNamePattern(*value));
  return {Taken::Taken};
}

// Short options, alone or together ("-l", "-ln", "-i PATTERN", "-iPATTERN"):
// a letter that takes a value takes the rest of the argument, or the next.
TakenOption TakeShortOptions(Viewer viewer, std::string_view argument, int& index, int argc,
                             const char* const* argv, RunOptions& options) {
  constexpr std::string_view Letters[] = {"nix", "lnix"};
  const std::string_view ours = Letters[viewer == Viewer::Listing ? 1 : 0];
  for (std::size_t at = 1; at < argument.size(); ++at) {
    if (ours.find(argument[at]) == std::string_view::npos) return {};
    if (argument[at] == 'i' || argument[at] == 'x') break;
  }
  RunOptions taken = options;
  for (std::size_t at = 1; at < argument.size(); ++at) {
    const char letter = argument[at];
    if (letter == 'l') taken.List = true;
    if (letter == 'n') taken.NoPause = true;
    if (letter != 'i' && letter != 'x') continue;
    std::optional<std::string_view> value = argument.substr(at + 1);
    if (value->empty()) value = index + 1 < argc ? std::optional<std::string_view>(argv[++index]) : std::nullopt;
    const TakenOption pattern = TakePattern(letter == 'i' ? "-i" : "-x", value,
                                            letter == 'i' ? taken.Includes : taken.Excludes);
    if (pattern.Outcome == Taken::Misuse) return pattern;
    break;
  }
  options = std::move(taken);
  return {Taken::Taken};
}

// The option at argv[index] when it is one of these; a value may follow as the
// next argument, which index then passes.
TakenOption TakeListingOption(Viewer viewer, std::string_view argument, int& index, int argc,
                              const char* const* argv, RunOptions& options) {
  const bool listing = viewer == Viewer::Listing;
  if (argument.size() >= 2 && argument[1] != '-') {
    return TakeShortOptions(viewer, argument, index, argc, argv, options);
  }
  if (listing && argument == "--list") {
    options.List = true;
  } else if (listing && argument == "--no-heading") {
    options.NoHeading = true;
  } else if (listing && argument == "--utc") {
    options.Utc = true;
  } else if (argument == "--no-pause") {
    options.NoPause = true;
  } else if (argument == "--totals") {
    options.Totals = true;
  } else if (IsOption(argument, "--include")) {
    return TakePattern("--include", OptionValue(argument, "--include", index, argc, argv), options.Includes);
  } else if (IsOption(argument, "--exclude")) {
    return TakePattern("--exclude", OptionValue(argument, "--exclude", index, argc, argv), options.Excludes);
  } else {
    return {};
  }
  return {Taken::Taken};
}

// What is wrong with the options of the listing, once every argument is read.
std::optional<std::string> ListingProblem(const RunOptions& options) {
  if (options.List && options.Json) return std::string("--list and --json are two outputs: name one");
  if ((options.NoHeading || options.Utc) && !options.List) {
    return std::string(options.NoHeading ? "--no-heading" : "--utc") + " goes with --list";
  }
  // A run that reads no key cannot ask for a name at the prompt.
  if (options.List && options.Walk) return std::string("--walk goes with the screens or --json, not with --list");
  if (options.Archives.empty() && options.List) return std::string("--list needs an ARCHIVE");
  if (options.Archives.empty() && options.NoPause) return std::string("--no-pause needs an ARCHIVE");
  return std::nullopt;
}

// The operands and the lists, in the order given: the lists are read once
// the whole command line is known to be sound.
struct Named {
  std::string_view Text;
  bool IsList;
};

// The options of the checks: --check=pypi, --walk, --ignore and --fail-on
// (checkOption tells that one of the last two was given).
TakenOption TakeCheckOptions(std::string_view argument, int& index, int argc, const char* const* argv,
                             RunOptions& options, bool& checkOption) {
  if (IsOption(argument, "--ignore") || IsOption(argument, "--fail-on")) {
    // The checks of --check a run leaves out, and the severity it fails on.
    const std::string_view option = IsOption(argument, "--ignore") ? "--ignore" : "--fail-on";
    const auto value = OptionValue(argument, option, index, argc, argv);
    if (!value) return {Taken::Misuse, std::string(option) + " needs a value"};
    if (auto problem = TakeCheckOption(option, *value, options)) return {Taken::Misuse, std::move(*problem)};
    checkOption = true;
  } else if (argument == "--walk") {
    // --walk: the entries from their local headers, front to back.
    options.Walk = true;
  } else if (IsOption(argument, "--check")) {
    // --check=pypi: the checks and the rules of PyPI's upload check.
    if (argument != "--check=pypi") return {Taken::Misuse, "--check takes no value but pypi: --check=pypi"};
    options.Check = options.PypiRules = true;
  } else {
    return {};
  }
  return {Taken::Taken};
}

// The archives of the operands and of the lists, in the order given, into
// options; a refusal when a list cannot be read or the names cannot serve.
std::optional<CommandLine> TakeNamed(const std::vector<Named>& named, RunOptions& options) {
  bool listed = false;
  for (const Named& name : named) {
    if (name.IsList && name.Text == "-" && !ReadsNoKey(options)) {
      return Misuse("--files-from - takes the names from standard input, where the screens read their keys: use "
                    "it with --json or --no-pause");
    }
    listed = listed || name.IsList;
  }
  for (const Named& name : named) {
    if (!name.IsList) {
      options.Archives.emplace_back(name.Text);
    } else if (auto refusal = TakeList(std::string(name.Text), options.Archives)) {
      return refusal;
    }
  }
  if (listed && options.Archives.empty()) return Misuse("the lists name no archive");
  return std::nullopt;
}

}  // namespace

CommandLine ReadCommandLine(Viewer viewer, int argc, const char* const* argv) {
  CommandLine line;
  RunOptions& options = line.Options;
  options.Program = viewer;
  std::vector<Named> named;
  if (const auto problem = TimeoutsFromEnvironment(options)) return Misuse(*problem);
  bool optionsEnded = false;
  bool checkOptionGiven = false;  // --ignore or --fail-on
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    TakenOption taken;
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
    } else if (std::optional<std::string> problem; TakeRemoteOption(argument, index, argc, argv, options, problem)) {
      // Archives where they are: the options of URLs, and --recurse.
      if (problem) return Misuse(*problem);
    } else if (IsOption(argument, "--files-from")) {
      const auto value = OptionValue(argument, "--files-from", index, argc, argv);
      if (!value || value->empty()) return Misuse("--files-from needs a FILE");
      named.push_back({*value, true});
    } else if (taken = TakeCheckOptions(argument, index, argc, argv, options, checkOptionGiven);
               taken.Outcome == Taken::NotOurs) {
      taken = TakeListingOption(viewer, argument, index, argc, argv, options);
      if (taken.Outcome == Taken::NotOurs) return Misuse("unknown option " + Quoted(argument));
    }
    if (taken.Outcome == Taken::Misuse) return Misuse(taken.Problem);
  }
  // Without --check they would change nothing, and a run that seems checked
  // would not be.
  if (checkOptionGiven && !options.Check) return Misuse("--ignore and --fail-on go with --check");
  if (auto refusal = TakeNamed(named, options)) return *refusal;
  if (options.Recurse && !options.Check) return Misuse("--recurse goes with --check");
  if (options.Json && options.Archives.empty()) return Misuse("--json needs an ARCHIVE");
  if (const auto problem = ListingProblem(options)) return Misuse(*problem);
  return line;
}

namespace {

// The help's paragraphs of --check, its options and --walk.
std::string ChecksHelp(Viewer viewer) {
  std::string text =
      "--check adds what a careful reader sees wrong with the archive: local headers\n"
      "that disagree with the directory, overlapping entries, other end records,\n"
      "wrong counts, duplicate names, names that leave the target folder, and more.\n"
      "Each finding has a check id, a severity (error, warning, info), the entries\n"
      "and byte ranges it concerns, and one sentence; ";
  text += CheckPlace.For(viewer);
  text += "\n"
          "--ignore ID leaves the check ID out (repeatable); --fail-on error|warning|info\n"
          "sets the lowest severity of a finding that makes the exit status 65 (error\n"
          "by default). Both go with --check.\n"
          "\n"
          "--check=pypi adds the rules of PyPI's upload check: each rule the archive\n"
          "breaks is an error finding (pypi-rule) that names it, and a last finding\n"
          "(pypi-verdict) says whether PyPI accepts or rejects the archive.\n"
          "\n"
          "--walk lists the entries from their local headers, front to back, as a\n"
          "streaming reader sees them. It needs no end record, so it lists what a\n"
          "truncated download or an archive whose directory is lost still holds; the\n"
          "last line says where the walk ended and why.\n";
  return text;
}

}  // namespace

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
          "banner once, with a pause between them; Esc at a pause ends the whole run.\n"
          "--files-from FILE adds the names of FILE, one a line (\"-\": standard input,\n"
          "where no key is read: with --json, --no-pause";
  text += viewer == Viewer::Listing ? " or --list).\n" : ").\n";
  text += "\n";
  text += ListingHelp(viewer);
  text += "\n"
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
          "\n";
  text += ChecksHelp(viewer);
  text += "\n";
  text += RemoteHelp;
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
