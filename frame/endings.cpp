#include "frame/endings.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"

namespace frame {

namespace {

constexpr PerViewer<std::string_view> SuccessMessage{"No Errors", "End of demo.. no errors"};
constexpr PerViewer<std::string_view> UserStopMessage{"IO error.", "User request: program termintaion.."};

}  // namespace

std::string_view OutcomeMessage(zipdir::ZipStatus status, Viewer viewer) {
  switch (status) {
    case zipdir::StatusOk:
      return SuccessMessage.For(viewer);
    case zipdir::StatusBadSignature:
      return "Signature indicates there is an error.";
    case zipdir::StatusShortRecord:
      return "Block read error.";
    case zipdir::StatusCannotOpen:
      return "Sorry file not found...";
    case zipdir::StatusUserStop:
      // An I/O error number 4 passed through from the reader reads the same.
      return UserStopMessage.For(viewer);
    case zipdir::StatusUnavailable:
      return "The archive could not be fetched.";
    case zipdir::StatusCompressedMember:
      return "the member is compressed: only stored members are read in place";
    default:
      return "IO error.";
  }
}

int WriteWhole(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void WriteToStandardError(std::string_view text) { WriteWhole(STDERR_FILENO, text); }

std::string IoStopMessage(const zipdir::IoStop& stop, std::string_view lineEnd) {
  char message[160];
  const int length = std::snprintf(message, sizeof message, "Runtime error %03d at %s.", stop.ErrorNumber,
                                   stop.Routine ? stop.Routine : "unknown");
  if (length <= 0) return std::string(lineEnd);
  const std::size_t size =
      static_cast<std::size_t>(length) < sizeof message ? static_cast<std::size_t>(length) : sizeof message - 1;
  return std::string(message, size) + std::string(lineEnd);
}

void NoteArchiveEnd(RunStatus& run, int exitStatus, bool succeeded) {
  if (run.Failed || succeeded) return;
  run.Failed = true;
  run.Status = exitStatus;
}

void EndByClosedPipe() {
  console::RestoreConsole();
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  // Where the signal cannot end the process, the status it would give.
  _exit(ClosedPipeStatus);
}

int WriteStandardOutput(std::string_view text) {
  const int error = WriteWhole(STDOUT_FILENO, text);
  if (error == EPIPE) EndByClosedPipe();
  return error;
}

std::string OpenFailureReason(int error) {
  if (error == 0 || error == ENOENT) return "";
  return OpenErrorText(error);
}

std::string OpenErrorText(int error) {
  // The local file refuses every file but a regular one or a directory with
  // ENODEV, whose system text ("No such device") would mislead.
  if (error == ENODEV) return "not a regular file";
  const char* text = strerrordesc_np(error);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace frame
