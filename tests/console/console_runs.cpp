// The piped run: every pipe is served by one poll loop, so neither side can
// block the other, and the run is killed after 20 s.
#include "tests/console/console_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace consoletest {

// Forks the exercise program with the script as its argument, then feeds its input and gathers
// both outputs until all three descriptors are -1 or the deadline passes. Only then is the child
// reaped, against the same deadline, and its end turned into one exit number.
PipedResult RunPiped(const std::string& script, const std::string& input, bool closedOutput) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  std::string program = CONSOLE_EXERCISE_PATH;
  std::vector<char*> argv{program.data(), const_cast<char*>(script.c_str()), nullptr};
  // Closed before the fork, so neither process holds a reading end and the child's first write
  // already fails.
  if (closedOutput) close(out[0]);
  pid_t child = fork();
  if (child == 0) {
    // An ignored signal stays ignored across exec, so the default is set here.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a writing end, its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A write larger than the pipe's free room then returns a partial count, and sent keeps the
  // place.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  PipedResult result;
  std::size_t sent = 0;
  int inputFd = in[1];
  if (input.empty()) {
    close(inputFd);
    inputFd = -1;
  }
  int outputFd = closedOutput ? -1 : out[0];
  int errorFd = err[0];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((inputFd >= 0 || outputFd >= 0 || errorFd >= 0) && std::chrono::steady_clock::now() < deadline) {
    // poll skips negative descriptors and leaves their revents 0, so finished pipes keep their
    // slots.
    pollfd pollers[3] = {{inputFd, POLLOUT, 0}, {outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    if (poll(pollers, 3, 100) < 0 && errno != EINTR) break;
    if (inputFd >= 0 && (pollers[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t count = write(inputFd, input.data() + sent, input.size() - sent);
      if (count > 0) sent += static_cast<std::size_t>(count);
      if (count < 0 || sent == input.size()) {
        close(inputFd);
        inputFd = -1;
      }
    }
    int* readers[2] = {&outputFd, &errorFd};
    std::string* texts[2] = {&result.Output, &result.Errors};
    for (int i = 0; i < 2; ++i) {
      // A closed writing end may show as POLLHUP alone; the read then returns 0 and retires the
      // descriptor.
      if (*readers[i] < 0 || !(pollers[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t count = read(*readers[i], buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        close(*readers[i]);
        *readers[i] = -1;
      }
    }
  }
  for (int fd : {inputFd, outputFd, errorFd})
    if (fd >= 0) close(fd);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return result;
    }
    usleep(5000);
  }
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  // Death by signal follows the shell's convention: SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) result.ExitStatus = 128 + WTERMSIG(status);
  return result;
}

}  // namespace consoletest
