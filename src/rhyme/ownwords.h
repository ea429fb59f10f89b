// The query's own words, which are no rhyme of it (internal to the rhyme layer): one rule for
// the single words and the pairs alike. A query rhymes on its last word, so that word is left
// out in every spelling, and so are the compounds that end in it; and the whole query too.
//   夢は遠い ⇒ 遠い, とおい (トオイ), 程遠い, 夢は遠い     not 問い, 通り
//   君を想う ⇒ 想う, 思う (オモウ)                          ラーメン ⇒ ラーメン, 塩ラーメン
#pragma once

#include "rhyme/query.h"

#include <string>
#include <string_view>

namespace tovanel::rhyme::detail {

// A reading with its spelling variants as one: ゥ as ウ, and a ウ or ー after an o or u mora
// as one long mark. (エイ and エー stay apart: 景気 is no spelling of ケーキ.) Each character
// stays one, so the form is as long as the reading.
//   ウィンドウ, ウィンドー, ウィンドゥ ⇒ ウィンドー     トウキョウ ⇒ トーキョー
void SpokenReadingInto(std::u16string_view reading, std::u16string& out);
std::u16string SpokenReading(std::u16string_view reading);

class OwnWords {
 public:
  // None for a key typed as letters.
  explicit OwnWords(const QueryAnalysis& query);

  // Whether a word (or the words of a pair, joined) of this surface and katakana reading is
  // one of the query's own: spelt as the whole query, read as it or as its last word, or,
  // where that word is written with anything but hiragana, ending in its spelling. (Hiragana
  // alone ends too many words: 少ない is no compound of ない.)
  bool Contain(std::u16string_view surface, std::u16string_view reading) const;

 private:
  std::u16string m_surface;       // the whole query as written
  std::u16string m_reading;       // the whole query's reading, as SpokenReading gives it
  std::u16string m_last_surface;  // its last word's, with what is attached to it
  std::u16string m_last_reading;
  bool m_compounds = false;  // words ending in m_last_surface are its compounds
};

}  // namespace tovanel::rhyme::detail
