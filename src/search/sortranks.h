// `SortRanks`: where the result line of each dictionary line goes in the sorted order, computed
// once per dictionary. A search whose every match captures the whole reading field of a whole
// line then sorts by these integers instead of comparing collation keys.
#pragma once

#include "dictionary/dictionaryimage.h"
#include "dictionary/sharedtext.h"
#include "search/regexp.h"  // MatchSpan
#include "search/resultlines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::search {

class SortRanks {
 public:
  // The rank of a line no match of the default prefix and suffix can cover whole: one with
  // fewer than two commas, or not ending with a comma.
  static constexpr std::uint32_t kNoRank = dictionary::kNoRank;

  // Sorts the result line of every line of `text` as SortLines does (the search run gets them
  // so, at no extra cost, from a sorted search that covers every line of that shape). The result
  // line of a line "素麺,名詞,ソウメン," is its last field in hiragana, a space and the line:
  // "そうめん 素麺,名詞,ソウメン,", what the default prefix and suffix capture. Lines are what
  // CR LF, a lone CR or a lone LF end; a line break at the very end starts no line.
  // Throws std::length_error for a text of 4 Gi code units or more.
  static SortRanks Compute(std::u16string_view text);

  // The serialised form: one rank per line of `text`, in line order (see Values). Throws
  // std::invalid_argument when the count of ranks is not the count of lines.
  static SortRanks FromValues(std::u16string_view text, std::vector<std::uint32_t> values);
  // Over a dictionary image's line starts (each line of its text ending with CR LF) and ranks,
  // which `owner` keeps alive (read in place: a search that never sorts pays nothing for
  // them); nothing when their counts differ.
  static std::optional<SortRanks> FromImage(std::shared_ptr<const void> owner,
                                            std::span<const std::uint32_t> line_starts,
                                            std::span<const std::uint32_t> ranks);

  std::span<const std::uint32_t> Values() const { return m_ranks; }
  std::size_t LineCount() const { return m_ranks.size(); }

  // The ranks of the matches spans[kept[0]], spans[kept[1]], ... (kept ascending) over the
  // `text` the ranks came from; nothing as soon as one match is not a whole line whose first
  // group is its last field: its result line is then not the one ranked, and only the
  // collation sort can place it.
  std::optional<std::vector<std::uint32_t>> RanksOf(std::u16string_view text,
                                                    const MatchSpans& spans,
                                                    std::span<const std::size_t> kept) const;

 private:
  friend bool SortByDictionaryRanks(ResultLines&, const dictionary::SharedText&, const MatchSpans&,
                                    std::span<const std::size_t>);
  SortRanks(std::vector<std::uint32_t> line_starts, std::vector<std::uint32_t> ranks);
  SortRanks(std::shared_ptr<const void> owner, std::span<const std::uint32_t> line_starts,
            std::span<const std::uint32_t> ranks);
  void CheckCounts() const;

  std::shared_ptr<const void> m_owner;  // the memory of the two spans
  std::span<const std::uint32_t> m_line_starts;
  std::span<const std::uint32_t> m_ranks;
};

// Puts line i at the place its rank gives among the others. The ranks must be distinct, as
// RanksOf gives them; then the order is SortLines' order.
void SortByRank(ResultLines& lines, const std::vector<std::uint32_t>& ranks);

// The sort of a search run: by the ranks of the dictionary `text` when every match that gave a
// line (spans[kept[i]] gave line i) is a whole line captured at its last field; false, with
// nothing done, when only the collation sort can do it. Computes the ranks, once per text,
// when none are kept and the lines are a large share of the dictionary: that costs about
// one sort of every line, and later sorts come almost free.
bool SortByDictionaryRanks(ResultLines& lines, const dictionary::SharedText& text,
                           const MatchSpans& spans, std::span<const std::size_t> kept);

// The ranks kept for the dictionary text `text` (one text at a time, which they keep alive),
// or nothing.
std::shared_ptr<const SortRanks> KeptRanks(const dictionary::SharedText& text);
// Keeps `ranks` as those of `text`, in place of any kept before.
void KeepRanks(const dictionary::SharedText& text, std::shared_ptr<const SortRanks> ranks);
// Keeps the ranks of the image `text` was mapped from, when it has them; false when not.
bool KeepImageRanks(const dictionary::SharedText& text, const dictionary::DictionaryImage& image);

}  // namespace tovanel::search
