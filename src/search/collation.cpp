#include "search/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace tovanel::search {

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Secondary strength: kana order, voicing marks and accents count, letter case does not.
Collator OpenCollator() {
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open("ja", &status));
  if (U_FAILURE(status)) throw std::runtime_error("no Japanese collation");
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  return collator;
}

const UChar* Chars(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

}  // namespace

int CompareLines(const std::u16string& left, const std::u16string& right) {
  thread_local Collator collator = OpenCollator();
  return ucol_strcoll(collator.get(), Chars(left), static_cast<int32_t>(left.size()), Chars(right),
                      static_cast<int32_t>(right.size()));
}

void SortLines(std::vector<std::u16string>& lines) {
  if (lines.size() < 2) return;
  thread_local Collator collator = OpenCollator();
  // One sort key per line, all in one buffer: comparing keys is a byte comparison, far
  // cheaper than a collation per pair.
  std::vector<std::size_t> key_offsets(lines.size() + 1);
  std::vector<uint8_t> keys;
  std::vector<uint8_t> key(256);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    key_offsets[i] = keys.size();
    const auto length = static_cast<int32_t>(lines[i].size());
    int32_t needed = ucol_getSortKey(collator.get(), Chars(lines[i]), length, key.data(),
                                     static_cast<int32_t>(key.size()));
    if (static_cast<std::size_t>(needed) > key.size()) {
      key.resize(static_cast<std::size_t>(needed));
      needed = ucol_getSortKey(collator.get(), Chars(lines[i]), length, key.data(),
                               static_cast<int32_t>(key.size()));
    }
    keys.insert(keys.end(), key.begin(), key.begin() + needed);
  }
  key_offsets[lines.size()] = keys.size();
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  // A key ends with its terminating zero byte, so strcmp-like comparison is exact.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::strcmp(reinterpret_cast<const char*>(keys.data() + key_offsets[a]),
                       reinterpret_cast<const char*>(keys.data() + key_offsets[b])) < 0;
  });
  std::vector<std::u16string> sorted;
  sorted.reserve(lines.size());
  for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
  lines = std::move(sorted);
}

}  // namespace tovanel::search
