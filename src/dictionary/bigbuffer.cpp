/*
 * Maps large buffers straight from the kernel in whole 2 MiB pages and keeps an atomic count of
 * the bytes handed out. MapLarge adds the rounded size and UnmapLarge subtracts it, so a mapping
 * must be given back with the byte count it was asked with. AdviseHugePages works on memory
 * already allocated and leaves the count alone.
 */
#include "dictionary/bigbuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace tovanel::dictionary {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::atomic<std::size_t> g_large_bytes{0};

std::size_t WholeHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* MapLarge(std::size_t bytes) {
  // Leaves room for the rounding up and the spare huge page, so that neither sum below can wrap to
  // a small size.
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t size = WholeHugePages(bytes);
  // One huge page more than asked, so that an aligned start lies inside; the rest goes back.
  void* mapped =
      ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  const std::uintptr_t end = begin + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  g_large_bytes.fetch_add(size, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* data, std::size_t bytes) noexcept {
  ::munmap(data, WholeHugePages(bytes));
  g_large_bytes.fetch_sub(WholeHugePages(bytes), std::memory_order_relaxed);
}

std::size_t LargeBytesInUse() noexcept { return g_large_bytes.load(std::memory_order_relaxed); }

void AdviseHugePages(void* data, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end rounds down, so neighbouring memory is left out: 4 MiB from
  // address 1 MiB advises only 2 MiB to 4 MiB.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace tovanel::dictionary
