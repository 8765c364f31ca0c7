#include "bench/bench_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

int64_t SizeOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return status.st_size;
}

void WriteAll(int descriptor, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(descriptor, bytes, count);
    if (written < 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

// Writes bytes to a temporary name and renames it, so that an interrupted run
// never leaves a half-made input that a later run would take as complete.
template <typename Fill>
void MakeFile(const std::string& path, Fill fill) {
  std::string partial = path + ".partial";
  int descriptor = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0) throw std::runtime_error("cannot create " + partial);
  fill(descriptor);
  if (close(descriptor) != 0 || rename(partial.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot finish " + path);
}

// splitmix64: fast, fixed, and good enough that no byte pattern repeats.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

void PutLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, static_cast<uint16_t>(value));
  PutLe16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::string DataDirectory() {
  const char* chosen = std::getenv("VIEWERS_BENCH_DATA");
  return chosen != nullptr && *chosen != '\0' ? chosen : BENCH_DATA_DIR;
}

std::string ScanFilePath() {
  std::string path = DataDirectory() + "/scan-1gib.bin";
  if (SizeOf(path) == ScanFileSize) return path;
  MakeFile(path, [](int descriptor) {
    std::vector<uint8_t> block(1 << 20);
    uint64_t state = 20240517;
    uint8_t previous[3] = {0, 0, 0};  // the last bytes of the block before
    for (int64_t done = 0; done < ScanFileSize; done += static_cast<int64_t>(block.size())) {
      for (std::size_t i = 0; i < block.size(); i += 8) {
        uint64_t word = NextRandom(state);
        std::memcpy(&block[i], &word, 8);
      }
      // Break up every "PK\5\6", also one that straddles two blocks: its 0x06
      // becomes 0x07, which is no signature byte, so no new one appears.
      for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i] != 0x06) continue;
        uint8_t b1 = i >= 1 ? block[i - 1] : previous[2];
        uint8_t b2 = i >= 2 ? block[i - 2] : previous[1 + i];
        uint8_t b3 = i >= 3 ? block[i - 3] : previous[i];
        if (b3 == 'P' && b2 == 'K' && b1 == 0x05) block[i] = 0x07;
      }
      std::memcpy(previous, &block[block.size() - 3], 3);
      WriteAll(descriptor, block.data(), block.size());
    }
  });
  return path;
}

namespace {

// The local header with its name and one data byte "x", and the central
// header, of one stored entry of the walk archive.
void PutWalkEntry(std::vector<uint8_t>& local, std::vector<uint8_t>& central, const char* name) {
  const uint16_t time = (12 << 11) | (30 << 5);
  const uint16_t date = ((2024 - 1980) << 9) | (5 << 5) | 17;
  const uint32_t crc = 0x8CDC1683;  // CRC-32 of "x"
  const auto offset = static_cast<uint32_t>(local.size());
  PutLe32(local, 0x04034B50);
  PutLe16(local, 10);
  PutLe16(local, 0);
  PutLe16(local, 0);
  PutLe16(local, time);
  PutLe16(local, date);
  PutLe32(local, crc);
  PutLe32(local, 1);
  PutLe32(local, 1);
  PutLe16(local, 6);
  PutLe16(local, 0);
  local.insert(local.end(), name, name + 6);
  local.push_back('x');

  PutLe32(central, 0x02014B50);
  PutLe16(central, 0x0314);
  PutLe16(central, 10);
  PutLe16(central, 0);
  PutLe16(central, 0);
  PutLe16(central, time);
  PutLe16(central, date);
  PutLe32(central, crc);
  PutLe32(central, 1);
  PutLe32(central, 1);
  PutLe16(central, 6);
  PutLe16(central, 0);
  PutLe16(central, 0);
  PutLe16(central, 0);
  PutLe16(central, 0);
  PutLe32(central, (0100644u << 16) | 0x20);
  PutLe32(central, offset);
  central.insert(central.end(), name, name + 6);
}

}  // namespace

std::string WalkArchivePath() {
  std::string path = DataDirectory() + "/walk-65535.zip";
  // Each entry: local header 30 + name 6 + 1 data byte; central header 46 + name 6.
  const int64_t expected = int64_t{WalkEntryCount} * (30 + 6 + 1 + 46 + 6) + 22;
  if (SizeOf(path) == expected) return path;
  MakeFile(path, [](int descriptor) {
    std::vector<uint8_t> local;
    std::vector<uint8_t> central;
    char name[8];
    for (int number = 0; number < WalkEntryCount; ++number) {
      std::snprintf(name, sizeof name, "f%05d", number);
      PutWalkEntry(local, central, name);
    }
    std::vector<uint8_t> end;
    PutLe32(end, 0x06054B50);
    PutLe16(end, 0);
    PutLe16(end, 0);
    PutLe16(end, WalkEntryCount);
    PutLe16(end, WalkEntryCount);
    PutLe32(end, static_cast<uint32_t>(central.size()));
    PutLe32(end, static_cast<uint32_t>(local.size()));
    PutLe16(end, 0);
    WriteAll(descriptor, local.data(), local.size());
    WriteAll(descriptor, central.data(), central.size());
    WriteAll(descriptor, end.data(), end.size());
  });
  return path;
}

void WarmPageCache(const std::string& path) {
  int descriptor = open(path.c_str(), O_RDONLY);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> block(1 << 20);
  while (read(descriptor, block.data(), block.size()) > 0) {
  }
  close(descriptor);
}

}  // namespace bench
