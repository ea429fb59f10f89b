#include "search/collation.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/collator.h"
#include "dictionary/worker.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace tovanel::search {

namespace {

using dictionary::Collator;

const UChar* Chars(std::u16string_view s) { return reinterpret_cast<const UChar*>(s.data()); }

// Below this many lines a second thread costs more than it saves.
constexpr std::size_t kParallelFrom = 20000;

// The sort keys of lines [from, to), one after the other, each ending with its zero byte.
// Comparing two keys byte by byte gives the collation's order.
class SortKeys {
 public:
  void Build(const ResultLines& lines, std::size_t from, std::size_t to) {
    const Collator collator = dictionary::OpenJapaneseCollator();
    m_offsets.reserve(to - from);
    Reserve((to - from) * 64);
    for (std::size_t i = from; i < to; ++i) {
      const std::u16string_view line = lines.Line(i);
      for (;;) {
        const std::size_t room = m_bytes.capacity() - m_size;
        const int32_t needed = ucol_getSortKey(
            collator.get(), Chars(line), static_cast<int32_t>(line.size()), m_bytes.data() + m_size,
            static_cast<int32_t>(std::min<std::size_t>(room, INT32_MAX)));
        if (static_cast<std::size_t>(needed) <= room) {
          m_offsets.push_back(m_size);
          m_size += static_cast<std::size_t>(needed);
          break;
        }
        Reserve(2 * m_bytes.capacity() + static_cast<std::size_t>(needed));
      }
    }
  }
  const uint8_t* Key(std::size_t i) const { return m_bytes.data() + m_offsets[i]; }

 private:
  // Room for `capacity` bytes in a fresh buffer, the keys so far copied over. The keys are
  // written into the room past m_size, so the buffer's size is its whole capacity.
  void Reserve(std::size_t capacity) {
    m_bytes.resize(m_size);
    dictionary::GrowLarge(m_bytes, capacity);
    m_bytes.resize(m_bytes.capacity());
  }

  std::vector<uint8_t> m_bytes;
  std::size_t m_size = 0;
  std::vector<std::size_t> m_offsets;
};

}  // namespace

int CompareLines(std::u16string_view left, std::u16string_view right) {
  thread_local Collator collator = dictionary::OpenJapaneseCollator();
  return ucol_strcoll(collator.get(), Chars(left), static_cast<int32_t>(left.size()), Chars(right),
                      static_cast<int32_t>(right.size()));
}

void SortLines(ResultLines& lines) {
  const std::size_t count = lines.Count();
  if (count < 2) return;
  // One sort key per line: comparing keys is a byte comparison, far cheaper than a collation
  // per pair. With many lines, each half gets its keys and its sort on a thread of its own,
  // and the halves are merged.
  const std::size_t half = count >= kParallelFrom ? count / 2 : count;
  SortKeys first_keys;
  SortKeys second_keys;
  std::vector<const uint8_t*> keys(count);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Equal keys fall back on the place in the text, which keeps the sort stable.
  const auto before = [&](std::size_t a, std::size_t b) {
    const int c =
        std::strcmp(reinterpret_cast<const char*>(keys[a]), reinterpret_cast<const char*>(keys[b]));
    return c < 0 || (c == 0 && a < b);
  };
  const auto sort_range = [&](SortKeys& sort_keys, std::size_t from, std::size_t to) {
    sort_keys.Build(lines, from, to);
    for (std::size_t i = from; i < to; ++i) keys[i] = sort_keys.Key(i - from);
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(from),
              order.begin() + static_cast<std::ptrdiff_t>(to), before);
  };
  if (half == count) {
    sort_range(first_keys, 0, count);
  } else {
    dictionary::RunHalves([&] { sort_range(first_keys, 0, half); },
                          [&] { sort_range(second_keys, half, count); });
    std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(half),
                       order.end(), before);
  }
  lines.Reorder(order);
}

}  // namespace tovanel::search
