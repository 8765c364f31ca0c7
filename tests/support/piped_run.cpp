/*
 * Forks a program with three pipes as its standard streams, feeds it keys and collects what it
 * prints. RunPiped creates the pipes and forks; the child goes through StartChild and ends in
 * execv, while the parent closes the child's ends, serves the rest in ServePipes and then reaps
 * the child in WaitForChild. Both waits share one deadline. SIGPIPE stays blocked in the calling
 * thread from before the fork until a pending one has been dropped, so that order must be kept.
 */
#include "tests/support/piped_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace testsupport {

namespace {

// The user and group nobody.
constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;

constexpr auto RunLimit = std::chrono::seconds(60);

// In each pair index 0 is the reading end and index 1 the writing end, as pipe2 fills them; -1
// marks an end that is not open.
struct Pipes {
  int In[2] = {-1, -1};
  int Out[2] = {-1, -1};
  int Err[2] = {-1, -1};
};

// In the child: the pipes become the standard streams, the signal mask and
// SIGPIPE are as a shell would leave them, and the run has no controlling
// terminal. Never returns.
[[noreturn]] void StartChild(const Pipes& pipes, std::vector<char*>& argv, const PipedOptions& options,
                             const sigset_t& originalMask) {
  // An ignored signal stays ignored across execv, and the parent blocked SIGPIPE before the fork,
  // so both the disposition and the mask are put back here.
  signal(SIGPIPE, SIG_DFL);
  pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
  if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
  if (options.ClosedInput) {
    close(0);
  } else {
    // dup2 clears close-on-exec on the copy, so just the standard streams survive execv; the pipe
    // ends themselves vanish there.
    dup2(pipes.In[0], 0);
  }
  if (!options.OutputFile.empty()) {
    // There is no O_CREAT, so the file must exist already. The Out pipe then has no writer after
    // execv, and the parent reads its end at once.
    const int file = open(options.OutputFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) _exit(126);
    dup2(file, 1);
  } else {
    dup2(pipes.Out[1], 1);
  }
  dup2(pipes.Err[1], 2);
  setsid();
  if (options.As == User::WithoutWriteAccess && geteuid() == 0) {
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(NobodyGroup) != 0 || setuid(NobodyUser) != 0) _exit(125);
  }
  // Checked after the change of user, so a program or folder that the new user cannot reach gives
  // 125 rather than a failed execv's 127.
  if (access(argv[0], X_OK) != 0 || access(".", X_OK) != 0) _exit(125);
  execv(argv[0], argv.data());
  _exit(127);
}

// Resetting the descriptor to -1 makes a second call harmless; callers that pass a loop copy reset
// only that copy.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Writes keys and reads both outputs until every pipe is closed or the
// deadline passes.
void ServePipes(int inputFd, int outputFd, int errorFd, const std::string& keys, PipedResult& result,
                std::chrono::steady_clock::time_point deadline, std::size_t outputLimit) {
  // The descriptors come by value and are all closed on return, so the caller's own copies are
  // stale afterwards and must not be closed again.
  std::size_t sent = 0;
  if (keys.empty()) CloseIfOpen(inputFd);
  if (inputFd >= 0) fcntl(inputFd, F_SETFL, O_NONBLOCK);
  while ((inputFd >= 0 || outputFd >= 0 || errorFd >= 0) && std::chrono::steady_clock::now() < deadline) {
    // poll skips negative descriptors and leaves their revents at 0, so closed pipes keep their
    // place in the array. The 100 ms timeout lets the loop look at the deadline even when nothing
    // happens.
    pollfd pollers[3] = {{inputFd, POLLOUT, 0}, {outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    if (poll(pollers, 3, 100) < 0 && errno != EINTR) break;
    if (inputFd >= 0 && (pollers[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t count = write(inputFd, keys.data() + sent, keys.size() - sent);
      if (count > 0) sent += static_cast<std::size_t>(count);
      // Closing after the last key gives the program end of input. EPIPE, from a program that has
      // stopped reading, also ends the sending, while EAGAIN and EINTR are tried again.
      if ((count < 0 && errno != EAGAIN && errno != EINTR) || sent == keys.size()) CloseIfOpen(inputFd);
    }
    int* readers[2] = {&outputFd, &errorFd};
    std::string* texts[2] = {&result.Output, &result.Errors};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] < 0 || !(pollers[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t count = read(*readers[i], buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
        // The limit is tested after a whole read, so more may be kept: with a limit of 1, a first
        // read of 4096 bytes keeps all 4096.
        if (i == 0 && result.Output.size() >= outputLimit) CloseIfOpen(outputFd);
      } else if (count == 0 || errno != EINTR) {
        CloseIfOpen(*readers[i]);
      }
    }
  }
  for (int fd : {inputFd, outputFd, errorFd}) CloseIfOpen(fd);
}

// The child's exit status as a shell reports it, or -1 when it does not end
// by the deadline (it is killed then).
int WaitForChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The blocking waitpid after the kill reaps the child; its status is ignored, so a timeout
      // gives -1 and not 137 (128 + 9).
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A write to keys the program no longer reads raises SIGPIPE in this thread;
// it is blocked for the run and taken away afterwards.
void DropPendingBrokenPipe() {
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGPIPE)) return;
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  // A zero timeout makes sigtimedwait take the pending signal without waiting.
  const timespec now = {0, 0};
  sigtimedwait(&brokenPipe, nullptr, &now);
}

}  // namespace

PipedResult RunPiped(const std::string& path, const std::vector<std::string>& arguments, const std::string& keys,
                     const PipedOptions& options) {
  PipedResult result;
  Pipes pipes;
  if (pipe2(pipes.In, O_CLOEXEC) != 0 || pipe2(pipes.Out, O_CLOEXEC) != 0 || pipe2(pipes.Err, O_CLOEXEC) != 0) {
    return result;
  }
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (options.ClosedOutput) CloseIfOpen(pipes.Out[0]);

  sigset_t brokenPipe, originalMask;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  // Blocked before the fork, so that a write to a closed pipe returns EPIPE instead of ending the
  // test process.
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &originalMask);
  const pid_t child = fork();
  if (child == 0) StartChild(pipes, argv, options, originalMask);
  // The parent must drop its copies of the child's ends: while it held a writing end of Out or
  // Err, reading would never come to an end.
  CloseIfOpen(pipes.In[0]);
  CloseIfOpen(pipes.Out[1]);
  CloseIfOpen(pipes.Err[1]);
  if (child < 0) {
    for (int fd : {pipes.In[1], pipes.Out[0], pipes.Err[0]}) CloseIfOpen(fd);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    ServePipes(pipes.In[1], pipes.Out[0], pipes.Err[0], keys, result, deadline, options.OutputReadLimit);
    result.ExitStatus = WaitForChild(child, deadline);
  }
  DropPendingBrokenPipe();
  pthread_sigmask(SIG_SETMASK, &originalMask, nullptr);
  return result;
}

PipedResult RunPiped(Program program, const std::string& directory, const std::string& keys, User user) {
  return RunPipedWithArguments(program, directory, keys, {}, user);
}

PipedResult RunPipedWithArguments(Program program, const std::string& directory, const std::string& keys,
                                  const std::vector<std::string>& arguments, User user) {
  PipedOptions options;
  options.Directory = directory;
  options.As = user;
  return RunPiped(PathOf(program), arguments, keys, options);
}

std::string KeysPastSummary(const std::string& name) { return " " + name + "\n "; }

}  // namespace testsupport
