// The inputs of the micro-benchmarks, made once in the benchmark data directory
// and reused by later runs: a file of random bytes without an end record, and an
// archive of 65,535 stored entries.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// 1 GiB of pseudo-random bytes from a fixed generator, holding no "PK\5\6".
inline constexpr int64_t ScanFileSize = int64_t{1} << 30;
// The most entries an end record can count.
inline constexpr int WalkEntryCount = 65535;

// Where the inputs live: $VIEWERS_BENCH_DATA when set, else the build's bench folder.
std::string DataDirectory();

// Each returns the path of its input, making it first when it is missing or has
// the wrong size.
std::string ScanFilePath();
std::string WalkArchivePath();

// Reads the whole file once, so that the timed runs find it in the page cache.
void WarmPageCache(const std::string& path);

}  // namespace bench
