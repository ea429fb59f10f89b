// What a built rhyme index holds (internal to the rhyme layer), and the admission rules the
// single-word and the two-word search share.
#pragma once

#include "rhyme/keytable.h"
#include "rhyme/linescan.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/bigbuffer.h"
#include "dictionary/dictionaryimage.h"
#include "dictionary/sharedtext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tovanel::rhyme::detail {

// A line of the index with the text its offsets point into, and its number.
struct LineView {
  const Line* line;
  std::u16string_view text;
  std::uint32_t number;

  std::u16string_view Reading() const {
    return text.substr(line->start + line->reading_offset, line->reading_length);
  }
  std::u16string_view Surface() const { return text.substr(line->start, line->surface_length); }
};

struct IndexData {
  dictionary::SharedText text;
  std::span<const Line> lines;  // in dictionary order: owned_lines, or in the image
  dictionary::LargeVector<Line> owned_lines;
  // The image the tables lie in, when they were mapped from one.
  std::optional<dictionary::DictionaryImage> image;
  std::unique_ptr<KeyTable> keys;
  std::unique_ptr<KeyTable> keys_without_nq;
  // Keys without N, Q and the second half of long vowels (runs of one vowel as one), whose
  // members are ids of full keys: where rhymes that pass over soft morae are looked for.
  std::unique_ptr<KeyTable> skeletons;
  std::string commonness_warning;
  std::size_t costed = 0;
  std::size_t sound_lines = 0;
  // An index of a whole text read the spoken way, which an image can keep, with the identity
  // of the commonness file its costs came from (nothing: no file).
  bool whole = false;
  std::optional<dictionary::FileIdentity> costs_file;

  // A copy of the full table's members' lines, which an image keeps: each key's lines side by
  // side in the order of its members, the keys in the order of their reversed keys (where a
  // tail query finds them: its keys' lines lie together, not all over the index and the text).
  // Key k's come from member_lines[member_first[k]]. Their offsets point into member_text,
  // "surface,pronunciation,reading" per line (the pronunciation empty where it is no sound or
  // the reading itself). Empty in an index built in memory: the lines and the text are read.
  std::span<const Line> member_lines;
  std::span<const std::uint32_t> member_first;
  std::u16string_view member_text;

  // Line `number` as a view.
  LineView LineAt(std::uint32_t number) const { return {&lines[number], *text, number}; }
  // Member m (of full key `key`) as a view: from the copy where there is one. Reads no line,
  // so it also tells where to fetch one ahead.
  LineView MemberAt(std::uint32_t key, std::uint32_t m) const {
    const std::uint32_t number = keys->members[m];
    if (member_lines.empty()) return LineAt(number);
    return {&member_lines[member_first[key] + (m - keys->first[key])], member_text, number};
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
  if (!options.proper && (line.flags & (Line::kProper | Line::kSymbol)) != 0) return false;
  if (!options.forms && (line.flags & Line::kConjugated) != 0) return false;
  if (!options.vulgar && (line.flags & Line::kMarked) != 0) return false;
  return true;
}

// The members (places in the full table's members) of full key `key` in dictionary order, all
// the lines `options` can admit and maybe others (Admitted tells): without proper nouns and
// forms only the key's plain run is read.
template <typename Visit>
void ForEachMemberOf(const IndexData& index, std::uint32_t key, const RhymeOptions& options,
                     Visit visit) {
  const KeyTable& full = *index.keys;
  const std::uint32_t begin = full.first[key];
  const std::uint32_t end = full.first[key + 1];
  const std::uint32_t plain_end = begin + full.plain[key];
  if (!options.proper && !options.forms) {
    for (std::uint32_t m = begin; m < plain_end; ++m) visit(m);
    return;
  }
  // Both runs ascend: merged, they are the key's lines in order.
  std::uint32_t a = begin;
  std::uint32_t b = plain_end;
  while (a < plain_end || b < end) {
    if (b == end || (a < plain_end && full.members[a] < full.members[b])) {
      visit(a++);
    } else {
      visit(b++);
    }
  }
}

inline std::optional<long> WeightOf(std::int32_t weight) {
  if (weight == Line::kUnknownWeight) return std::nullopt;
  return weight;
}

inline std::optional<long> CostOf(std::int64_t cost) {
  if (cost >= Line::kUnknownCost) return std::nullopt;
  return static_cast<long>(cost);
}

// A reading's lines with the most common surface first: higher weight, then lower cost, then
// dictionary order.
inline void SortCommonestFirst(std::vector<LineView>& lines) {
  std::sort(lines.begin(), lines.end(), [](const LineView& x, const LineView& y) {
    return std::tuple(-static_cast<std::int64_t>(x.line->weight), x.line->cost, x.number) <
           std::tuple(-static_cast<std::int64_t>(y.line->weight), y.line->cost, y.number);
  });
}

}  // namespace tovanel::rhyme::detail
