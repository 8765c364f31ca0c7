// The backward scan for the end record over a file that has none: the whole file
// is examined, so this is the scan's worst case. Beside it, a plain sequential
// read of the same file, the speed the hardware allows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bench/bench_inputs.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/local_file.h"

namespace {

void BM_BackwardScanWithoutSignature(benchmark::State& state) {
  const std::string path = bench::ScanFilePath();
  bench::WarmPageCache(path);
  for (auto _ : state) {
    try {
      std::unique_ptr<zipdir::ByteSource> source;
      if (zipdir::OpenLocalFile(path, source) != 0) {
        state.SkipWithError("cannot open the scan file");
        break;
      }
      zipdir::Archive archive = zipdir::ArchiveOver(std::move(source));
      zipdir::ZipStatus status = zipdir::OpenArchive(archive);
      benchmark::DoNotOptimize(status);
      if (status != zipdir::StatusBadSignature) {
        state.SkipWithError("the scan found an end record in a file without one");
        break;
      }
    } catch (const zipdir::IoStop& stop) {
      state.SkipWithError(stop.Routine);
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bench::ScanFileSize);
}
BENCHMARK(BM_BackwardScanWithoutSignature)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `cat FILE > /dev/null` does, without the process: read() in 128 KiB blocks.
void BM_SequentialReadBaseline(benchmark::State& state) {
  const std::string path = bench::ScanFilePath();
  bench::WarmPageCache(path);
  std::vector<char> block(128 * 1024);
  for (auto _ : state) {
    int descriptor = open(path.c_str(), O_RDONLY);
    int64_t total = 0;
    ssize_t count;
    while ((count = read(descriptor, block.data(), block.size())) > 0) total += count;
    close(descriptor);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * bench::ScanFileSize);
}
BENCHMARK(BM_SequentialReadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
