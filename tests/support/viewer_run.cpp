/*
 * Drives a viewer in two ways and reports what it did. On a pseudo-terminal, the steps build on
 * each other: the summary step runs the prompt step, which runs the banner step, so a fresh run
 * calls just the furthest one it needs. A step that fails hands back a message with the screen as
 * it stood. The piped way forks the viewer with plain files as its standard streams, waits for its
 * end and reads those files back.
 */
#include "tests/support/viewer_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>
#include <thread>

namespace viewertest {

namespace {

// The user and group nobody.
constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;

// The stream is flushed and closed on return, so the keys are complete on disk before the fork.
void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace

const char* PathOf(Program program) { return program == Program::Velnor ? VELNOR_PATH : MARLUNE_PATH; }

const char* NameOf(Program program) { return program == Program::Velnor ? "velnor" : "marlune"; }

TerminalRun::TerminalRun(Program program, const std::string& directory, int rows,
                         std::vector<std::string> arguments, int columns)
    : Which(program), Session(PathOf(program), std::move(arguments), rows, columns, directory) {}

::testing::AssertionResult TerminalRun::AtBanner() {
  if (!Session.WaitForText(PausePrompt)) {
    return ::testing::AssertionFailure() << "no banner pause:\n" << Session.ScreenText();
  }
  // The prompt can show before the rest of the output has arrived; 30 ms of quiet lets the screen
  // finish.
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::AtPrompt() {
  if (auto banner = AtBanner(); !banner) return banner;
  Session.SendKeys(" ");
  // The screen is read with trailing blanks trimmed.
  if (!Session.WaitForText(" Enter the zipped file:")) {
    return ::testing::AssertionFailure() << "no prompt:\n" << Session.ScreenText();
  }
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::AtSummaryPause(const std::string& name) {
  if (auto prompt = AtPrompt(); !prompt) return prompt;
  Session.SendKeys(name + "\r");
  // The banner's pause shows the same prompt, so the summary's own text is awaited first to tell
  // the two apart.
  if (!Session.WaitForText("Size of comment") || !Session.WaitForText(PausePrompt)) {
    return ::testing::AssertionFailure() << "no summary pause:\n" << Session.ScreenText();
  }
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::EndsWith(const std::string& text, int exitStatus) {
  // With an empty text only the exit status counts. A timeout in WaitForExit gives -1 and so fails
  // as a mismatch.
  if (!text.empty() && !Session.WaitForText(text)) {
    return ::testing::AssertionFailure() << "no \"" << text << "\":\n" << Session.ScreenText();
  }
  const int status = Session.WaitForExit();
  if (status != exitStatus) {
    return ::testing::AssertionFailure() << NameOf(Which) << " exit status " << status << ", expected "
                                         << exitStatus << ":\n"
                                         << Session.ScreenText();
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Rows(const testsupport::TerminalSession& session, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(session.RowText(row));
  return rows;
}

std::string BoldText(const testsupport::TerminalSession& session, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const testsupport::CellView cell = session.Cell(row, column);
    text += cell.Bold ? cell.Glyph : " ";
  }
  // In an all-blank row nothing is found, and npos + 1 wraps to 0, which clears the text.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string AttributeBefore(const std::string& rawOutput, const std::string& text) {
  const std::size_t end = rawOutput.find(text);
  if (end == std::string::npos) return "";
  // Steps back from text over sequences that are not SGR. In "ab\x1b[1m\x1b[5;1HText" the one at 6
  // ends in H and is passed over; the one at 2 ends in m, so "\x1b[1m" is returned.
  for (std::size_t at = rawOutput.rfind("\x1b[", end); at != std::string::npos && at > 0;
       at = rawOutput.rfind("\x1b[", at - 1)) {
    std::size_t last = at + 2;
    while (last < end && (std::isdigit(static_cast<unsigned char>(rawOutput[last])) || rawOutput[last] == ';')) {
      ++last;
    }
    if (last < end && rawOutput[last] == 'm') return rawOutput.substr(at, last + 1 - at);
  }
  return "";
}

PipedResult RunPiped(Program program, const std::string& directory, const std::string& keys, User user) {
  return RunPipedWithArguments(program, directory, keys, {}, user);
}

// The directory must be an absolute path: the child changes into it before opening files whose
// names are built from it.
PipedResult RunPipedWithArguments(Program program, const std::string& directory, const std::string& keys,
                                  const std::vector<std::string>& arguments, User user) {
  const std::string keysPath = directory + "/keys.in";
  const std::string outPath = directory + "/screen.out";
  const std::string errPath = directory + "/screen.err";
  WriteWholeFile(keysPath, keys);
  const char* path = PathOf(program);
  std::vector<char*> argv{const_cast<char*>(path)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  PipedResult result;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    // Opened before any change of user, since the descriptors stay usable when the new user may
    // not write here.
    const int in = open(keysPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: the run is piped through and through
    if (user == User::WithoutWriteAccess && geteuid() == 0) {
      // The user goes last: without root, the groups could no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(NobodyGroup) != 0 || setuid(NobodyUser) != 0) _exit(125);
    }
    if (access(path, X_OK) != 0 || access(".", X_OK) != 0) _exit(125);
    execv(path, argv.data());
    _exit(127);
  }
  if (child < 0) return result;

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    // A viewer still running after 60 s is killed and reaped, and the result goes back without its
    // output.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A signal shows as 128 plus its number, so SIGSEGV (11) gives 139. The child's own 125 to 127
  // mean that the viewer never started.
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Output = ReadWholeFile(outPath);
  result.Errors = ReadWholeFile(errPath);
  return result;
}

std::string ListingKeys(const std::string& name) { return " " + name + "\n "; }

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace viewertest
