#include "checks/record_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace checks {

namespace {

constexpr std::size_t HugePage = 2 * 1024 * 1024;
// Below one huge page a block comes from the heap: its few page faults cost
// less than a mapping of its own.
constexpr std::size_t MappedAtLeast = HugePage;

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit) { return (value + unit - 1) & ~(unit - 1); }

}  // namespace

void* AllocateRecordMemory(std::size_t bytes) {
  if (bytes < MappedAtLeast) return ::operator new(bytes);
  const std::size_t length = RoundUp(bytes, HugePage);
  // One huge page more than asked, so that an aligned start lies inside;
  // what lies before and after it is given back.
  void* const mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = RoundUp(base, HugePage);
  if (start > base) munmap(mapped, start - base);
  munmap(reinterpret_cast<void*>(start + length), base + HugePage - start);
  void* const memory = reinterpret_cast<void*>(start);
  // Both are hints: without huge pages, or on a system that cannot write the
  // pages in advance, the pages come as the records are first written.
  madvise(memory, length, MADV_HUGEPAGE);
  madvise(memory, length, MADV_POPULATE_WRITE);
  return memory;
}

void FreeRecordMemory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < MappedAtLeast) {
    ::operator delete(memory);
    return;
  }
  munmap(memory, RoundUp(bytes, HugePage));
}

}  // namespace checks
