// Large buffers (a whole dictionary, its UTF-16 form) are touched once from end to end right
// after they are allocated; on small-page machines the page faults cost more than the work.
#pragma once

#include <cstddef>
#include <string>

namespace tovanel::dictionary {

// Asks the kernel for huge pages over the whole pages inside [data, data + bytes); a hint
// only, harmless where huge pages are off.
void AdviseHugePages(void* data, std::size_t bytes);

// Gives `text` room for `size` elements (backed by huge pages where the kernel allows) and
// sets its size, without writing the contents twice.
template <typename String>
void ResizeLarge(String& text, std::size_t size) {
  text.reserve(size);
  AdviseHugePages(text.data(), text.capacity() * sizeof(typename String::value_type));
  text.resize(size);
}

// A copy of a large text in a fresh buffer of its own (see ResizeLarge).
inline std::string CopyLarge(const std::string& text) {
  std::string copy;
  ResizeLarge(copy, text.size());
  copy.replace(0, text.size(), text);
  return copy;
}

}  // namespace tovanel::dictionary
