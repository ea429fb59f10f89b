// Phrases of two content words that the word model knows (夢 が 叶う, 心 の 中, 青い 空), with
// how likely each is and how its words are read: what two-word rhymes are made of.
//   "心\tの\t中\t-552\tココロ\tナカ" ⇒ Find(心, の, 中) = -552     Find(町, が, 党) = none
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {

// One phrase of the list, its fields in UTF-8 (the particle may be empty), the readings in
// katakana as written.
struct Phrase {
  std::string_view first;
  std::string_view particle;
  std::string_view second;
  int weight = 0;
  std::string_view first_reading;
  std::string_view second_reading;
};

class PhraseTable {
 public:
  // UTF-8 lines "first TAB particle TAB second TAB weight TAB first's reading TAB second's
  // reading", in the order of their bytes, the weight 100 × log10 of the phrase's share
  // (scripts/make-commonness writes dic/phrases.tsv). A list with a line of another form or
  // out of order is no list: empty.
  static PhraseTable Parse(std::string text);
  // The data folder's dic/phrases.tsv, read once a process; empty where there is none.
  static const PhraseTable& ForProcess();

  // The weight of the phrase, or none where the list does not hold it.
  std::optional<int> Find(std::u16string_view first, std::u16string_view particle,
                          std::u16string_view second) const;
  // Each phrase, in the list's order.
  void ForEach(const std::function<void(const Phrase&)>& visit) const;
  std::size_t Size() const { return m_lines.size(); }

 private:
  // The first line at or after `key` in byte order, compared as far as the key reaches.
  std::size_t LowerBound(std::string_view key) const;
  std::string_view Line(std::size_t at) const;

  // Where a line's fields lie, found once by Parse: its tabs from the line's start, its weight.
  struct Fields {
    std::uint16_t tabs[5];
    int weight;
  };
  Phrase At(std::size_t at) const;

  std::string m_text;
  std::vector<std::uint32_t> m_lines;  // where each line starts
  std::vector<Fields> m_fields;        // of each line
};

}  // namespace tovanel::rhyme
