// Phrases of two content words that the word model knows (夢 が 叶う, 心 の 中, 青い 空), with
// how likely each is: what puts two-word rhymes in the order a person would say them.
//   "心\tの\t中\t-552" ⇒ Find(心, の, 中) = -552     Find(町, が, 党) = none
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {

class PhraseTable {
 public:
  // UTF-8 lines "first TAB particle TAB second TAB weight" (the particle may be empty), in the
  // order of their bytes, the weight 100 × log10 of the phrase's share (scripts/make-commonness
  // writes dic/phrases.tsv). A list of another form or out of order is no list: empty.
  static PhraseTable Parse(std::string text);
  // The data folder's dic/phrases.tsv, read once a process; empty where there is none.
  static const PhraseTable& ForProcess();

  // The weight of the phrase, or none where the list does not hold it.
  std::optional<int> Find(std::u16string_view first, std::u16string_view particle,
                          std::u16string_view second) const;
  // The phrase's weight, or where the list does not hold it but has its halves (a particle
  // between: first and particle, "first TAB particle TAB TAB weight", and particle and second,
  // "TAB particle TAB second TAB weight"), the sum of theirs, as the model backs off.
  std::optional<int> Estimate(std::u16string_view first, std::u16string_view particle,
                              std::u16string_view second) const;
  // Each phrase that begins with `first` and `particle`: its second word and weight.
  void ForEachAfter(std::u16string_view first, std::u16string_view particle,
                    const std::function<void(std::u16string_view, int)>& visit) const;
  std::size_t Size() const { return m_lines.size(); }

 private:
  // The first line at or after `key` in byte order, compared as far as the key reaches.
  std::size_t LowerBound(std::string_view key) const;
  std::string_view Line(std::size_t at) const;

  std::string m_text;
  std::vector<std::uint32_t> m_lines;  // where each line starts
};

}  // namespace tovanel::rhyme
