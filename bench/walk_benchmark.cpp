// The directory walk over 65,535 entries, and the same walk with each entry
// condensed into its listing row and the row's fields formatted, which is the
// listing viewer's work without the console.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_inputs.h"
#include "frame/field_formatting.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/io_stop.h"
#include "zipdir/listing_record.h"
#include "zipdir/local_file.h"

namespace {

// Opens the archive as the programs do; false (with the benchmark's error set)
// when it does not open as a sound archive.
bool OpenWalkArchive(benchmark::State& state, const std::string& path, zipdir::Archive& archive) {
  std::unique_ptr<zipdir::ByteSource> source;
  if (zipdir::OpenLocalFile(path, source) != 0) {
    state.SkipWithError("cannot open the walk archive");
    return false;
  }
  archive = zipdir::ArchiveOver(std::move(source));
  if (zipdir::OpenArchive(archive) != zipdir::StatusOk) {
    state.SkipWithError("the walk archive's end record is not accepted");
    return false;
  }
  return true;
}

// Walks the whole directory once per iteration, handing each entry read to
// perEntry; the walk is what both benchmarks time, the rest is theirs.
template <typename PerEntry>
void TimeWalk(benchmark::State& state, PerEntry perEntry) {
  const std::string path = bench::WalkArchivePath();
  bench::WarmPageCache(path);
  zipdir::EntryRecord entry;
  int64_t entries = 0;
  for (auto _ : state) {
    try {
      zipdir::Archive archive;
      if (!OpenWalkArchive(state, path, archive)) break;
      for (uint32_t number = 1; number <= archive.EndRec.TotalEntries; ++number) {
        if (zipdir::ReadNextEntry(archive, entry) != zipdir::StatusOk) {
          state.SkipWithError("an entry of the walk archive is not accepted");
          break;
        }
        perEntry(entry);
      }
      entries += archive.EndRec.TotalEntries;
    } catch (const zipdir::IoStop& stop) {
      state.SkipWithError(stop.Routine);
      break;
    }
  }
  state.SetItemsProcessed(entries);
}

void BM_DirectoryWalk(benchmark::State& state) {
  TimeWalk(state, [](const zipdir::EntryRecord& entry) { benchmark::DoNotOptimize(entry); });
}
BENCHMARK(BM_DirectoryWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryWalkWithRows(benchmark::State& state) {
  zipdir::ListingRecord row;
  TimeWalk(state, [&row](const zipdir::EntryRecord& entry) {
    zipdir::MakeListingRecord(entry, row);
    std::size_t characters = frame::MethodName(row.Method).size();
    characters += frame::DecimalText(row.UncompressedSize).size();
    characters += frame::DecimalText(row.CompressedSize).size();
    characters += frame::DosStampText(row.Stamp).size();
    characters += frame::HexLong(row.Crc32).size();
    characters += frame::AttrLetters(row.ExternalAttr, frame::LetterSet::Listing).size();
    benchmark::DoNotOptimize(characters);
  });
}
BENCHMARK(BM_DirectoryWalkWithRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
