// The threads of a --json run of several archives and their ordered output.
//
// The archive whose turn it is writes its output to standard output as it
// goes. The others hold theirs; when one ends, the thread of the archive
// whose turn it was writes the held output of every ended archive after it,
// and hands the turn to the first archive that has not ended. Only the
// holder of the turn writes, so the records never mix.
#include "frame/json_jobs.h"

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "frame/endings.h"
#include "frame/json_run.h"

namespace frame {

namespace {

// One archive's place in the window of archives being read or waiting.
struct HeldOutput {
  std::vector<std::string> Chunks;  // the output that has not had its turn
  std::size_t Bytes = 0;
  bool Ended = false;
  int ExitStatus = 0;
  std::string Errors;  // for standard error, after the output
};

struct OrderedOutput {
  const RunOptions& Options;
  ChecksPlace Checks;
  std::size_t Window;  // archives read or waiting at once: the threads
  std::mutex Lock{};
  std::condition_variable Changed{};  // the turn moved, or the run stopped
  std::size_t Turn = 0;             // the archive whose output goes out now
  std::size_t Next = 0;             // the next archive to be read
  std::vector<HeldOutput> Slots{};  // archive i in Slots[i % Window]
  int OutputError = 0;              // a failed write: the run stops
  RunStatus Status{0};
};

// The bytes to standard output: 0 or the error number.
int Emit(std::string_view bytes) { return WriteWhole(STDOUT_FILENO, bytes); }

int EmitAll(std::vector<std::string>& chunks) {
  for (const std::string& chunk : chunks) {
    if (const int error = Emit(chunk); error != 0) return error;
  }
  chunks.clear();
  return 0;
}

// Records a failed write; the run stops.
int Failed(OrderedOutput& run, int error) {
  std::lock_guard<std::mutex> hold(run.Lock);
  if (run.OutputError == 0) run.OutputError = error;
  run.Changed.notify_all();
  return error;
}

// The sink of archive index's writer.
struct ArchiveSink {
  OrderedOutput* Run;
  std::size_t Index;
};

// A full buffer of archive index: out at once when its turn has come, else
// held; beyond HeldOutputLimit held, its thread waits for the turn.
int Deliver(void* context, std::string_view bytes) {
  const ArchiveSink& sink = *static_cast<const ArchiveSink*>(context);
  OrderedOutput& run = *sink.Run;
  std::unique_lock<std::mutex> hold(run.Lock);
  HeldOutput& slot = run.Slots[sink.Index % run.Window];
  if (run.OutputError != 0) return run.OutputError;
  if (run.Turn != sink.Index) {
    slot.Chunks.emplace_back(bytes);
    slot.Bytes += bytes.size();
    run.Changed.wait(hold, [&] {
      return slot.Bytes <= HeldOutputLimit || run.Turn == sink.Index || run.OutputError != 0;
    });
    if (run.OutputError != 0) return run.OutputError;
    if (run.Turn != sink.Index) return 0;
    bytes = {};
  }
  // The turn is this archive's: what it holds goes first, then the rest.
  std::vector<std::string> held = std::move(slot.Chunks);
  slot.Chunks.clear();
  slot.Bytes = 0;
  hold.unlock();
  int error = EmitAll(held);
  if (error == 0) error = Emit(bytes);
  return error != 0 ? Failed(run, error) : 0;
}

// Archive index has ended. When its turn has come, its held output goes out,
// then that of every ended archive after it; the turn passes to the first
// that has not ended.
void EndArchive(OrderedOutput& run, std::size_t index, int exitStatus, std::string errors) {
  std::unique_lock<std::mutex> hold(run.Lock);
  HeldOutput& slot = run.Slots[index % run.Window];
  slot.Ended = true;
  slot.ExitStatus = exitStatus;
  slot.Errors = std::move(errors);
  const std::size_t count = run.Options.Archives.size();
  while (run.Turn < count && run.OutputError == 0) {
    HeldOutput& turn = run.Slots[run.Turn % run.Window];
    if (!turn.Ended) break;
    std::vector<std::string> held = std::move(turn.Chunks);
    const std::string messages = std::move(turn.Errors);
    NoteArchiveEnd(run.Status, turn.ExitStatus, turn.ExitStatus == 0);
    turn = HeldOutput{};
    hold.unlock();
    const int error = EmitAll(held);
    if (error == 0) WriteToStandardError(messages);
    hold.lock();
    if (error != 0 && run.OutputError == 0) run.OutputError = error;
    ++run.Turn;
  }
  run.Changed.notify_all();
}

// Takes the next archive when the window has room for it: its index, or the
// count when none is left or the run stopped.
std::size_t TakeArchive(OrderedOutput& run) {
  std::unique_lock<std::mutex> hold(run.Lock);
  const std::size_t count = run.Options.Archives.size();
  run.Changed.wait(hold, [&] { return run.Next >= count || run.Next < run.Turn + run.Window || run.OutputError != 0; });
  if (run.Next >= count || run.OutputError != 0) return count;
  return run.Next++;
}

// One thread's work: archive after archive, one writer for them all.
void ReadArchives(OrderedOutput& run) {
  JsonWriter out;
  ArchiveSink sink{&run, 0};
  out.Sink = JsonSink{Deliver, &sink};
  const std::size_t count = run.Options.Archives.size();
  for (std::size_t index; (index = TakeArchive(run)) < count;) {
    sink.Index = index;
    out.ArchiveNumber = index + 1;
    DiscardJson(out);
    std::string errors;
    int status;
    try {
      status = WriteArchiveRecords(out, run.Options.Archives[index], run.Checks, errors);
      FlushJson(out);
    } catch (const zipdir::IoStop&) {
      // The output failed: OutputError holds it, and the run stops.
      EndArchive(run, index, 0, "");
      return;
    }
    EndArchive(run, index, status, std::move(errors));
  }
}

}  // namespace

int RunJsonArchives(const RunOptions& options) {
  const unsigned jobs = JobsFor(options);
  // With one thread the checks run beside each archive's entries, as for one
  // archive; with several, the archives keep the threads busy, and each
  // thread checks its archive after its entries.
  const ChecksPlace checks = !options.Check ? ChecksPlace::None : jobs > 1 ? ChecksPlace::After : ChecksPlace::Beside;
  OrderedOutput run{options, checks, jobs};
  run.Slots.resize(jobs);
  std::vector<std::thread> threads;
  for (unsigned made = 1; made < jobs; ++made) {
    try {
      threads.emplace_back(ReadArchives, std::ref(run));
    } catch (const std::system_error&) {
      break;  // fewer threads read the same archives
    }
  }
  ReadArchives(run);
  for (std::thread& thread : threads) thread.join();
  if (run.OutputError != 0) {
    WriteToStandardError(IoStopMessage(zipdir::IoStop{run.OutputError, JsonWriteRoutine}, "\n"));
    return run.OutputError;
  }
  return run.Status.Status;
}

}  // namespace frame
