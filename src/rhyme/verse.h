// A verse read line by line into morae, with its rhymes: lines whose endings agree are grouped
// and lettered (A A B B), and word endings that agree inside lines are grouped across the
// verse. The lyric sheet and `tovanel-cli verse` show this one analysis.
//   "夜中に食べたラーメン" / "朝日が透けるカーテン" ⇒ one end rhyme "aaeN", letters A A
#pragma once

#include "rhyme/mora.h"
#include "rhyme/query.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovanel::rhyme {

// Endings agree when their last 2 morae have the same key letters; places inside lines when
// the last 3 morae before a word's end do.
inline constexpr int kEndRhymeMorae = 2;
inline constexpr int kInternalRhymeMorae = 3;

// Where something is written in a line: UTF-16 offsets, end exclusive.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// One line read on its own. It depends on the line's text alone, so a sheet reads again
// only the lines that change.
struct LineSound {
  std::u16string text;
  std::vector<Token> tokens;  // those with a sound, in order
  std::vector<Mora> morae;
  // Per mora, the characters it is written with: the kana itself where a token is written in
  // kana mora for mora, else the whole token ("朝日" for each of ア サ ヒ).
  std::vector<TextSpan> spans;
  // After how many morae a token ends, ascending; the last is morae.size().
  std::vector<std::size_t> word_ends;
  std::string key;  // "" for a line without sound: empty, symbols only, Latin letters
  bool HasSound() const { return !key.empty(); }
};

// Reads one line (no line break in it) with MeCab. A line without sound is no error; only a
// missing MeCab dictionary throws (RhymeError).
LineSound ReadLineSound(std::u16string_view text, const std::string& mecab_dictionary_folder = "");

// The morae of text written in kana, each with its characters; nothing when the text is not
// all kana (hiragana or katakana) and ー, or has no sound.
//   "らーめん" ⇒ {ら 0-1, ー 1-2, め 2-3, ん 3-4}    "きゃべつ" ⇒ {きゃ 0-2, べ 2-3, つ 3-4}
std::vector<TextSpan> KanaMoraSpans(std::u16string_view kana);

enum class RhymeKind { End, Internal };

// Morae [first, end) of one line.
struct RhymePlace {
  std::size_t line = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const RhymePlace&, const RhymePlace&) = default;
};

struct RhymeGroup {
  RhymeKind kind = RhymeKind::End;
  std::string key;                 // the morae all places share, at least the kind's minimum
  std::vector<RhymePlace> places;  // in verse order; each as long as it agrees with another
  friend bool operator==(const RhymeGroup&, const RhymeGroup&) = default;
};

struct LineRhyme {
  char letter = 0;     // the rhyme scheme's letter; 0 for a line without sound
  int end_group = -1;  // the line's end rhyme in `groups`; -1 when no other line answers it
  friend bool operator==(const LineRhyme&, const LineRhyme&) = default;
};

struct VerseAnalysis {
  std::vector<std::shared_ptr<const LineSound>> lines;
  std::vector<LineRhyme> rhymes;   // one per line
  std::vector<RhymeGroup> groups;  // the end rhymes by first line, then the internal ones
};

// The characters morae [first, end) of a line are written with (first < end).
//   "夜中にラーメン", morae 3..5 ⇒ 2-4 "にラ"
TextSpan SpanOfMorae(const LineSound& line, std::size_t first, std::size_t end);

// The line's sound: its tokens' pronunciations joined. "朝日が" ⇒ "アサヒガ" (the index's sound
// of a dictionary line is SoundOf, ranking.h)
std::u16string PronunciationOf(const LineSound& line);

// Groups and letters lines already read. Letters go A, B, C... in order of first line, one
// per end rhyme and one per line that rhymes with no other; after Z they go on with a..z,
// then '?'. An internal group needs a place that is not a line's end (those are end rhymes).
VerseAnalysis AnalyseVerse(std::vector<std::shared_ptr<const LineSound>> lines);

// The lines of a text: CR LF, LF or CR end a line; a final line break adds no line.
//   "a\r\nb\n" ⇒ {"a", "b"}    "" ⇒ {}    "a\n\nb" ⇒ {"a", "", "b"}
std::vector<std::u16string> SplitVerse(std::u16string_view text);

// Reads a verse again and again as it is written: a line whose text was read at the
// previous call is not read again. Not thread-safe; one per worker.
class VerseReader {
 public:
  explicit VerseReader(std::string mecab_dictionary_folder = "");
  VerseAnalysis Read(const std::vector<std::u16string>& lines);
  // Lines read with MeCab since the reader was made.
  std::size_t LinesRead() const { return m_lines_read; }

 private:
  std::string m_folder;
  std::unordered_map<std::u16string, std::shared_ptr<const LineSound>> m_known;
  std::size_t m_lines_read = 0;
};

}  // namespace tovanel::rhyme
