// Byte sources that stand in for a file the tests cannot make otherwise: one
// that holds fewer bytes than it states (a sysfs attribute states 4,096 and
// holds a line), and one that counts the reads the reader asks of it. Each
// wraps another source and answers the rest as it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "zipdir/byte_source.h"

namespace testsupport {

struct WrappedSource : zipdir::ByteSource {
  explicit WrappedSource(std::shared_ptr<zipdir::ByteSource> inner) : Inner(std::move(inner)) {}
  int64_t Size(const char* operation) override { return Inner->Size(operation); }
  zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    return Inner->ReadAt(position, buffer, count);
  }
  int64_t DataStartFrom(int64_t position, int64_t end) override { return Inner->DataStartFrom(position, end); }
  int64_t DataEndBefore(int64_t end) override { return Inner->DataEndBefore(end); }
  void Reopen(const char* operation) override { Inner->Reopen(operation); }
  std::size_t ReadAheadSize() const override { return Inner->ReadAheadSize(); }

  std::shared_ptr<zipdir::ByteSource> Inner;
};

// Reads end at Held, whatever the size says.
struct HeldSource : WrappedSource {
  HeldSource(std::shared_ptr<zipdir::ByteSource> inner, int64_t held) : WrappedSource(std::move(inner)), Held(held) {}
  zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    const int64_t left = position < Held ? Held - position : 0;
    if (static_cast<uint64_t>(left) < count) count = static_cast<std::size_t>(left);
    return Inner->ReadAt(position, buffer, count);
  }
  int64_t Held;
};

// Counts the reads and the bytes asked for.
struct CountingSource : WrappedSource {
  using WrappedSource::WrappedSource;
  zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    ++Reads;
    BytesAsked += count;
    return Inner->ReadAt(position, buffer, count);
  }
  std::size_t Reads = 0;
  uint64_t BytesAsked = 0;
};

// The descriptors of this process open on the file at path.
inline std::vector<int> DescriptorsOn(const std::string& path) {
  const std::filesystem::path file = std::filesystem::canonical(path);
  std::vector<int> descriptors;
  for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(link.path(), error) == file) {
      descriptors.push_back(std::stoi(link.path().filename().string()));
    }
  }
  return descriptors;
}

}  // namespace testsupport
