// The threads of a --json run of several archives and their ordered output.
//
// The archive whose turn it is writes its output to standard output as it
// goes. The others hold theirs; when the archive whose turn it is ends, its
// thread writes the held output of every ended archive after it, and hands
// the turn to the first archive that has not ended. Only one thread writes
// at a time, and only the output whose turn it is, so the records never mix.
//
// Each thread reads its archives through one writer and one archive value,
// whose buffers it keeps from archive to archive, and each place in the
// window keeps its buffer of held output: a run of many small archives
// allocates nothing per archive in the steady state. A thread ends an
// archive and takes the next in one hold of the lock, and wakes another only
// where that one waits.
#include "frame/json_jobs.h"

#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "frame/check_report.h"
#include "frame/endings.h"
#include "frame/json_run.h"

namespace frame {

namespace {

// One archive's place in the window of archives being read or waiting.
struct HeldOutput {
  std::string Bytes;  // the output that has not had its turn; its room kept
  bool Ended = false;
  bool Waiting = false;  // its thread waits for the turn, holding too much
  int ExitStatus = 0;
  std::string Errors;  // for standard error, after the output
  std::condition_variable TurnCame{};
};

struct OrderedOutput {
  const RunOptions& Options;
  ChecksPlace Checks;
  std::size_t Window;  // archives read or waiting at once
  std::size_t HeldBudget;  // the bytes all of them may hold
  std::vector<HeldOutput> Slots;  // archive i in Slots[i % Window]
  std::mutex Lock{};
  std::condition_variable Room{};  // the window has room for another archive, or the run stopped
  std::size_t Turn = 0;            // the archive whose output goes out now
  std::size_t Next = 0;            // the next archive to be read
  std::size_t Takers = 0;          // threads that wait for room
  std::size_t Held = 0;            // the bytes the archives whose turn has not come hold
  int OutputError = 0;             // a failed write: the run stops
  RunStatus Status{0};
};

using Hold = std::unique_lock<std::mutex>;

HeldOutput& SlotOf(OrderedOutput& run, std::size_t index) { return run.Slots[index % run.Window]; }

// The bytes to standard output: 0 or the error number; a closed pipe ends
// the run at once, from whichever thread finds it.
int Emit(std::string_view bytes) { return WriteStandardOutput(bytes); }

// Every thread that waits is woken: the run stops.
void StopRun(OrderedOutput& run, int error) {
  if (run.OutputError == 0) run.OutputError = error;
  run.Room.notify_all();
  for (HeldOutput& slot : run.Slots) slot.TurnCame.notify_all();
}

// The sink of archive index's writer.
struct ArchiveSink {
  OrderedOutput* Run;
  std::size_t Index;
};

// A full buffer of archive index: out at once when its turn has come, else
// held; beyond HeldOutputLimit held by it, or the budget by all, its thread
// waits for the turn.
int Deliver(void* context, std::string_view bytes) {
  const ArchiveSink& sink = *static_cast<const ArchiveSink*>(context);
  OrderedOutput& run = *sink.Run;
  Hold hold(run.Lock);
  HeldOutput& slot = SlotOf(run, sink.Index);
  if (run.OutputError != 0) return run.OutputError;
  if (run.Turn != sink.Index) {
    slot.Bytes.append(bytes);
    run.Held += bytes.size();
    if (slot.Bytes.size() <= HeldOutputLimit && run.Held <= run.HeldBudget) return 0;
    slot.Waiting = true;
    slot.TurnCame.wait(hold, [&] { return run.Turn == sink.Index || run.OutputError != 0; });
    slot.Waiting = false;
    if (run.OutputError != 0) return run.OutputError;
    bytes = {};
  }
  // The turn is this archive's: what it holds goes first, then the rest. The
  // held bytes are this thread's alone while its archive has the turn.
  run.Held -= slot.Bytes.size();
  hold.unlock();
  int error = Emit(slot.Bytes);
  slot.Bytes.clear();
  if (error == 0) error = Emit(bytes);
  if (error != 0) {
    hold.lock();
    StopRun(run, error);
  }
  return error;
}

// Takes the next archive when the window has room for it: its index, or the
// count when none is left or the run stopped.
std::size_t TakeArchive(OrderedOutput& run, Hold& hold) {
  const std::size_t count = run.Options.Archives.size();
  if (run.Next < count && run.Next >= run.Turn + run.Window && run.OutputError == 0) {
    ++run.Takers;
    run.Room.wait(hold, [&] { return run.Next >= count || run.Next < run.Turn + run.Window || run.OutputError != 0; });
    --run.Takers;
  }
  if (run.Next >= count || run.OutputError != 0) return count;
  return run.Next++;
}

// Writes, outside the lock, the output of the archive whose turn it is, which
// has ended, then passes the turn on to the next.
void WriteTurn(OrderedOutput& run, Hold& hold, HeldOutput& slot, std::string_view rest) {
  NoteArchiveEnd(run.Status, slot.ExitStatus, slot.ExitStatus == 0);
  run.Held -= slot.Bytes.size();
  hold.unlock();
  int error = Emit(slot.Bytes);
  if (error == 0) error = Emit(rest);
  if (error == 0) WriteToStandardError(slot.Errors);
  hold.lock();
  slot.Bytes.clear();
  slot.Errors.clear();
  slot.Ended = false;
  if (error != 0) StopRun(run, error);
  ++run.Turn;
}

// Archive index has ended with rest of its output in its writer. When its
// turn has come, its output goes out, then that of every ended archive after
// it, and the turn passes to the first that has not ended, whose thread is
// woken if it waits for it; else it is held, or, beyond the budget, its
// thread waits for the turn. As many threads as places came
// free may then take an archive (all, once none is left). Returns the next
// archive this thread takes, or the count when none is left or the run
// stopped.
std::size_t EndArchive(OrderedOutput& run, std::size_t index, int exitStatus, std::string& errors,
                       std::string_view rest) {
  Hold hold(run.Lock);
  const std::size_t count = run.Options.Archives.size();
  HeldOutput& ended = SlotOf(run, index);
  ended.ExitStatus = exitStatus;
  ended.Errors.swap(errors);
  // Rest beyond the budget: this thread waits for its archive's turn and
  // writes it itself.
  if (run.Turn != index && run.Held + rest.size() > run.HeldBudget) {
    ended.Waiting = true;
    ended.TurnCame.wait(hold, [&] { return run.Turn == index || run.OutputError != 0; });
    ended.Waiting = false;
  }
  ended.Ended = true;
  const std::size_t turnBefore = run.Turn;
  if (run.Turn == index && run.OutputError == 0) {
    WriteTurn(run, hold, ended, rest);
    while (run.Turn < count && run.OutputError == 0) {
      HeldOutput& turn = SlotOf(run, run.Turn);
      if (!turn.Ended) {
        if (turn.Waiting) turn.TurnCame.notify_one();
        break;
      }
      WriteTurn(run, hold, turn, {});
    }
  } else {
    ended.Bytes.append(rest);
    run.Held += rest.size();
  }
  const std::size_t freed = run.Turn - turnBefore;
  if (freed >= run.Takers || run.Next >= count) {
    run.Room.notify_all();
  } else {
    for (std::size_t k = 0; k < freed; ++k) run.Room.notify_one();
  }
  return TakeArchive(run, hold);
}

// One thread's work: archive after archive, one writer and one archive value
// for them all.
void ReadArchives(OrderedOutput& run) {
  ArchiveSink sink{&run, 0};
  JsonWriter out(JsonSink{Deliver, &sink});
  zipdir::Archive archive;
  std::string errors;
  const std::size_t count = run.Options.Archives.size();
  std::size_t index;
  {
    Hold hold(run.Lock);
    index = TakeArchive(run, hold);
  }
  while (index < count) {
    sink.Index = index;
    out.ArchiveNumber = index + 1;
    DiscardJson(out);
    errors.clear();
    int status = 0;
    try {
      status = WriteArchiveRecords(out, archive, run.Options.Archives[index], run.Options, run.Checks, errors);
    } catch (const zipdir::IoStop&) {
      // The output failed: OutputError holds it, and the run stops.
      DiscardJson(out);
    }
    index = EndArchive(run, index, status, errors, std::string_view(out.Buffer.get(), out.Used));
  }
}

// The records of every archive of options on the threads, in the order named.
int RunJsonArchives(const RunOptions& options) {
  const unsigned jobs = JobsFor(options);
  // With one thread the checks run beside each archive's entries, as for one
  // archive; with several, the archives keep the threads busy, and each
  // thread checks its archive after its entries.
  const ChecksPlace checks = !options.Check ? ChecksPlace::None : jobs > 1 ? ChecksPlace::After : ChecksPlace::Beside;
  OrderedOutput run{options, checks, ArchivesPerThread * jobs, jobs * HeldOutputLimit,
                    std::vector<HeldOutput>(ArchivesPerThread * jobs)};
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
    WriteToStandardError(IoStopMessage(zipdir::IoStop{run.OutputError, JsonWriteRoutine, false}, "\n"));
    return run.OutputError;
  }
  return run.Status.Status;
}

}  // namespace

int RunJson(const RunOptions& options) {
  // A closed output pipe is found as EPIPE where it is written, which ends
  // the run by SIGPIPE then (EndByClosedPipe), on any thread.
  std::signal(SIGPIPE, SIG_IGN);
  if (options.Archives.size() > 1) return RunJsonArchives(options);
  JsonWriter out;
  zipdir::Archive archive;
  std::string errors;
  try {
    const int status = WriteArchiveRecords(out, archive, options.Archives.front(), options,
                                           options.Check ? ChecksPlace::Beside : ChecksPlace::None, errors);
    FlushJson(out);
    WriteToStandardError(errors);
    return status;
  } catch (const zipdir::IoStop& stop) {
    DiscardJson(out);
    WriteToStandardError(IoStopMessage(stop, "\n"));
    return stop.ErrorNumber;
  }
}

}  // namespace frame
