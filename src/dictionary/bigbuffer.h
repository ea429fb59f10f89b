// Large buffers (a whole dictionary, its UTF-16 form) are touched once from end to end right
// after they are allocated; on small-page machines the page faults cost more than the work.
#pragma once

#include <cstddef>
#include <string>

namespace tovanel::dictionary {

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
