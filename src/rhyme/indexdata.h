// What a built rhyme index holds (internal to the rhyme layer), and the admission rules the
// single-word and the two-word search share.
#pragma once

#include "rhyme/keytable.h"
#include "rhyme/linescan.h"
#include "rhyme/rhymeindex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme::detail {

struct IndexData {
  std::shared_ptr<const std::u16string> text;
  std::vector<Line> lines;  // in dictionary order
  std::unique_ptr<KeyTable> keys;
  std::unique_ptr<KeyTable> keys_without_nq;
  std::size_t costed = 0;
  std::size_t sound_lines = 0;

  std::u16string_view ReadingOf(const Line& line) const {
    return std::u16string_view(*text).substr(line.start + line.reading_offset, line.reading_length);
  }
  std::u16string_view SurfaceOf(const Line& line) const {
    return std::u16string_view(*text).substr(line.start, line.surface_length);
  }
  // The table the query's key is compared in.
  const KeyTable& Compared(const RhymeOptions& options) const {
    return options.ignore_nq ? *keys_without_nq : *keys;
  }
};

// Whether a key of `mora_count` morae lies in the options' mora range (0: that end open).
inline bool WithinMoraRange(int mora_count, const RhymeOptions& options) {
  return (options.min_morae == 0 || mora_count >= options.min_morae) &&
         (options.max_morae == 0 || mora_count <= options.max_morae);
}

inline bool Admitted(const Line& line, const RhymeOptions& options) {
  if (!options.proper && (line.flags & Line::kProper) != 0) return false;
  if (!options.forms && (line.flags & Line::kConjugated) != 0) return false;
  return true;
}

inline std::optional<long> CostOf(std::int64_t cost) {
  if (cost >= Line::kUnknownCost) return std::nullopt;
  return static_cast<long>(cost);
}

}  // namespace tovanel::rhyme::detail
