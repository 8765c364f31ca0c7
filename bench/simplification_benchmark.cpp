// The reader's routines against the alternatives of alternative_reader.h: the
// end-record scan of 1 GiB without a signature with a plain memrchr search
// (the reader's own scan, with the vector window search, is
// BM_BackwardScanWithoutSignature), and the reads of a whole directory walk
// through an adaptive read-ahead and through the reader's fixed 64 KiB one.
// Each walk also counts its read system calls, from /proc/self/io.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/alternative_reader.h"
#include "bench/bench_inputs.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/local_file.h"
#include "zipdir/read_ahead.h"

namespace {

void BM_BackwardScanMemrchr(benchmark::State& state) {
  const std::string path = bench::ScanFilePath();
  bench::WarmPageCache(path);
  for (auto _ : state) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int64_t found = bench::alternative::ScanWithMemrchr(descriptor, bench::ScanFileSize);
    close(descriptor);
    if (found != -1) {
      state.SkipWithError("the scan found an end record in a file without one");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bench::ScanFileSize);
}
BENCHMARK(BM_BackwardScanMemrchr)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read of the walk: where and how many bytes.
struct WalkRead {
  int64_t Position;
  std::size_t Count;
};

uint32_t Le(const uint8_t* bytes, int width) {
  uint32_t value = 0;
  for (int k = width - 1; k >= 0; --k) value = value << 8 | bytes[k];
  return value;
}

// The reads ReadNextEntry makes over the whole directory of the walk archive:
// the header, the name, the first extra block's header and the extra field,
// the comment.
std::vector<WalkRead> WalkReads(const std::string& path) {
  std::vector<WalkRead> reads;
  std::unique_ptr<zipdir::ByteSource> source;
  if (zipdir::OpenLocalFile(path, source) != 0) return reads;
  zipdir::Archive archive = zipdir::ArchiveOver(std::move(source));
  if (zipdir::OpenArchive(archive) != zipdir::StatusOk) return reads;
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int64_t at = archive.CentralStart;
  for (uint64_t entry = 0; entry < archive.Directory.Entries; ++entry) {
    const uint8_t* header = bytes.data() + at;
    const std::size_t name = Le(header + 28, 2), extra = Le(header + 30, 2), comment = Le(header + 32, 2);
    reads.push_back({at, 46});
    if (name > 0) reads.push_back({at + 46, name});
    const int64_t extraAt = at + 46 + static_cast<int64_t>(name);
    if (extra > 0) {
      reads.push_back({extraAt, 2});
      reads.push_back({extraAt + 2, 2});
      reads.push_back({extraAt, extra});
    }
    if (comment > 0) reads.push_back({extraAt + static_cast<int64_t>(extra), comment});
    at = extraAt + static_cast<int64_t>(extra + comment);
  }
  return reads;
}

// The read system calls of this process so far.
int64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

template <typename ReadAll>
void TimeWalkReads(benchmark::State& state, ReadAll readAll) {
  const std::string path = bench::WalkArchivePath();
  bench::WarmPageCache(path);
  const std::vector<WalkRead> reads = WalkReads(path);
  if (reads.empty()) {
    state.SkipWithError("the walk archive does not open");
    return;
  }
  int64_t calls = 0;
  for (auto _ : state) {
    const int64_t before = ReadCalls();
    readAll(path, reads);
    calls += ReadCalls() - before;
  }
  state.counters["read_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(reads.size()));
}

void BM_WalkReadsFixedReadAhead(benchmark::State& state) {
  TimeWalkReads(state, [](const std::string& path, const std::vector<WalkRead>& reads) {
    std::unique_ptr<zipdir::ByteSource> file;
    zipdir::OpenLocalFile(path, file);
    zipdir::ReadAhead reader;
    uint8_t buffer[65536];
    std::size_t total = 0;
    for (const WalkRead& read : reads) {
      zipdir::SeekTo(reader, read.Position, "BM_WalkReadsFixedReadAhead");
      total += zipdir::ReadCounted(reader, *file, buffer, read.Count).Count;
    }
    benchmark::DoNotOptimize(total);
  });
}
BENCHMARK(BM_WalkReadsFixedReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkReadsAdaptiveReadAhead(benchmark::State& state) {
  TimeWalkReads(state, [](const std::string& path, const std::vector<WalkRead>& reads) {
    bench::alternative::AdaptiveFile file;
    file.Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t buffer[65536];
    std::size_t total = 0;
    for (const WalkRead& read : reads) {
      file.Position = read.Position;
      total += bench::alternative::ReadCounted(file, buffer, read.Count);
    }
    benchmark::DoNotOptimize(total);
    close(file.Descriptor);
  });
}
BENCHMARK(BM_WalkReadsAdaptiveReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
