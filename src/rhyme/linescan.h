// Line scanning for the rhyme index (internal to the rhyme layer): the dictionary's lines with a
// sound, read from its UTF-16 text or straight from the file's Shift-JIS bytes by one field
// rule: the sound is the pronunciation (the field before the last) where it is katakana, else
// the reading (the last field), one final comma dropped.
//   "東京,名詞,…,トーキョー,トウキョウ" ⇒ sound トーキョー, key "oooo"
#pragma once

#include "rhyme/mora.h"

#include "dictionary/bigbuffer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme::detail {

class KeyFilter;

// One dictionary line with a sound. Offsets are relative to the line's start; a line longer
// than 65,535 code units is no word and gets no sound.
struct Line {
  std::uint32_t start = 0;  // in the dictionary text
  std::uint32_t key = 0;    // id in the key table
  std::int32_t cost = kUnknownCost;
  std::int32_t weight = kUnknownWeight;  // from the commonness file: higher is more common
  std::uint16_t surface_length = 0;      // the first field
  std::uint16_t reading_offset = 0;      // the last field, which the results are grouped by
  std::uint16_t reading_length = 0;
  std::uint8_t flags = 0;

  static constexpr std::int32_t kUnknownCost = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t kUnknownWeight = std::numeric_limits<std::int32_t>::min();
  static constexpr std::uint8_t kProper = 1;      // a proper noun by its part of speech
  static constexpr std::uint8_t kConjugated = 2;  // a conjugated form, not the dictionary form
  static constexpr std::uint8_t kSymbol = 4;      // part of speech 記号, or a surface of symbols
  // A noun, verb, adjective or adverb, no suffix, numeral or dependent word: a word of a pair.
  static constexpr std::uint8_t kContent = 8;
  // Part of speech (the second field) 動詞 or 形容詞: the classes a query's word is compared by.
  static constexpr std::uint8_t kVerb = 16;
  static constexpr std::uint8_t kAdjective = 32;
  // Marked in the commonness file (dictionary::IsMarkedWeight): vulgar or derogatory, or
  // sensitive and not common, shown only on request. Its weight is its own, the mark taken off.
  static constexpr std::uint8_t kMarked = 64;
};

// A line that every query admits: no proper noun, symbol or conjugated form.
inline bool IsPlain(const Line& line) {
  return (line.flags & (Line::kProper | Line::kSymbol | Line::kConjugated)) == 0;
}

// The lines of one stretch of the dictionary text, with keys numbered in that stretch.
struct Part {
  dictionary::LargeVector<Line> lines;
  dictionary::LargeVector<std::uint32_t> numbers;  // line number in the stretch of each of `lines`
  std::vector<std::string> keys;
  std::uint32_t line_count = 0;   // every line of the stretch, with a sound or not
  std::uint32_t sound_count = 0;  // lines with a sound, kept or not
};

// Reads the lines of text[from, to), which begins at a line start and ends after a line break
// (or at the text's end); keeps those with a sound that `filter` (where given) admits. Leaves
// the part unfinished once `stop` is requested.
void ReadPart(std::u16string_view text, std::size_t from, std::size_t to, const KeyFilter* filter,
              Part& part, SoundModel model = SoundModel::kSpoken, const std::stop_token& stop = {});

// The lines of a stretch of Shift-JIS bytes whose sound the filter admits: their bytes, each
// followed by CR LF, and their numbers counted from the stretch's first line.
struct BytePart {
  std::string kept;
  std::vector<std::uint32_t> numbers;
  std::uint32_t line_count = 0;
  std::uint32_t sound_count = 0;
};

// Reads `bytes` (whole lines, without a zero byte) without decoding more than the two fields.
void ScanShiftJis(std::string_view bytes, const KeyFilter& filter, BytePart& part,
                  SoundModel model = SoundModel::kSpoken);

}  // namespace tovanel::rhyme::detail
