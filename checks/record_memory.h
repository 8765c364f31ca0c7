// Memory for the checks' records of a large archive. A million entries take
// 48 MB, and taken page by page as the walk first writes them that is 12,000
// page faults, which cost more than the checks' own work on those entries.
// A large block is therefore mapped in whole huge pages and written in
// advance by the system in one call; a small one comes from the heap.
#pragma once

#include <cstddef>
#include <new>

namespace checks {

// bytes of memory, aligned for any record; throws std::bad_alloc.
void* AllocateRecordMemory(std::size_t bytes);
// Returns what AllocateRecordMemory(bytes) gave.
void FreeRecordMemory(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() = default;
  template <typename U>
  RecordAllocator(const RecordAllocator<U>&) {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateRecordMemory(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t count) noexcept { FreeRecordMemory(memory, count * sizeof(T)); }
  template <typename U>
  bool operator==(const RecordAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const RecordAllocator<U>&) const {
    return false;
  }
};

}  // namespace checks
