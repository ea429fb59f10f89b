// Large buffers (a whole dictionary, its UTF-16 form) are touched once from end to end right
// after they are allocated; on small-page machines the page faults cost more than the work.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tovanel::dictionary {

// From this size on, LargeAllocator maps a buffer of its own.
inline constexpr std::size_t kLargeBufferFrom = std::size_t{1} << 20;

// A mapping of its own for at least `bytes`, aligned to and sized in whole huge pages and
// advised to be backed by them, so that not even its first and last megabyte fault in small
// pages. Throws std::bad_alloc.
void* MapLarge(std::size_t bytes);
// Gives back what MapLarge(bytes) returned.
void UnmapLarge(void* data, std::size_t bytes) noexcept;
// The bytes MapLarge has handed out and not had back: what the heap's statistics miss.
std::size_t LargeBytesInUse() noexcept;

// The allocator of the buffers a search fills with hundreds of thousands of entries: large
// ones come from MapLarge, small ones from the heap.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) < kLargeBufferFrom) return std::allocator<T>().allocate(count);
    return static_cast<T*>(MapLarge(count * sizeof(T)));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    if (count * sizeof(T) < kLargeBufferFrom) {
      std::allocator<T>().deallocate(data, count);
    } else {
      UnmapLarge(data, count * sizeof(T));
    }
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
using LargeU16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, LargeAllocator<char16_t>>;

// Asks the kernel for huge pages over the whole pages inside [data, data + bytes); a hint
// only, harmless where huge pages are off.
void AdviseHugePages(void* data, std::size_t bytes);

// Moves the contents of `buffer` (a string or a vector) into fresh room for at least
// `capacity` elements, backed by huge pages where the kernel allows: every large buffer grows
// this way. The contents are copied once; the new room past them stays untouched.
template <typename Buffer>
void GrowLarge(Buffer& buffer, std::size_t capacity) {
  Buffer grown;
  grown.reserve(capacity);
  AdviseHugePages(grown.data(), grown.capacity() * sizeof(typename Buffer::value_type));
  grown.insert(grown.end(), buffer.begin(), buffer.end());
  buffer.swap(grown);
}

// Gives the empty `text` a fresh buffer of `size` elements, all zero. So the contents are
// written twice: the zeroing is the pass that faults every page in (as a huge page where it
// can), and the caller then writes the real contents over it.
template <typename String>
void ResizeLarge(String& text, std::size_t size) {
  GrowLarge(text, size);
  text.resize(size);
}

// A copy of a large text in a fresh buffer of its own (see GrowLarge), written once.
inline std::string CopyLarge(const std::string& text) {
  std::string copy;
  GrowLarge(copy, text.size());
  copy.append(text);
  return copy;
}

}  // namespace tovanel::dictionary
