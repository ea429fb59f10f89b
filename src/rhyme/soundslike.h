// Sounds-like comparison: how far a word's whole sound lies from a query's, mora by mora,
// for puns, 空耳 and parody lyrics (a phrase redone with names of one theme that sound like
// it). Both sounds are read into morae as the rhyme layer reads them (mora.h: long vowels,
// ん, っ, small kana, エイ as a long e) and aligned with insertions and deletions at the least
// cost. Costs are whole numbers, 100 a mora: 0 is the same sound.
//
// Cost table (one step of the alignment):
//   a mora inserted or deleted                                   100
//   a soft mora inserted or deleted: ん, っ, or the second half   35
//     of a long vowel (ー, or a bare vowel after its own vowel:
//     カア, イイ, エイ spoken, and オウ: speech says オー)
//   ん against っ                                                 25
//   ん or っ against a mora with a vowel                          70 (the beat is kept)
//   a mora against a mora: vowel + consonant + palatalisation
//     vowel: the same 0; the second half of a long vowel          20
//       against the vowel it is written with (ケイ's イ ~ i,
//       ソウ's ウ ~ u); any other 100: vowels carry the sound
//     consonant: the same 0; near 15 (m–n, r–n, r–d, t–s,
//       s–sh, ts–s, ts–t, ch–t, ch–sh, z–j, h–f, h–hy, m–b, b–w:
//       heard alike in Japanese rap rhymes and puns); a bare
//       vowel against a consonant 30; else 20 a different place
//       (lips, tongue tip, palate, soft palate, throat) + 20 a
//       different manner (stop, fricative, affricate, nasal, flap,
//       glide) + 10 a different voicing (t–d, k–g: 10), at most 50
//     palatalisation (キャ against カ) 10
// A key typed as letters (OUEん) has no consonants: its morae agree with any consonant.
// Rhythm is kept by the costs themselves: every mora one side has more costs.
//   ソーメン ~ ソーメン 0   ソーメン ~ ショーネン 40 (s–sh 15, pal 10, m–n 15)
//   マッテ ~ マルテ 70 (っ ~ ル)   ドレ ~ トーベ 10 + 35 + 20 + 20 = 85
//   クルウ ~ クルーン 35 (ン inserted; ウ and ー are one long u)   カミ ~ タニ 35 (k–t, m–n)
//   アイ ~ アオイ 100 (オ inserted)   キタ ~ キダ 10   ケイキ ~ ケーキ 0   カミ ~ カギ 40
#pragma once

#include "rhyme/mora.h"
#include "rhyme/rhymeindex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {

// The consonant of a mora as heard (not as its kana's row: シ is sh, チ ch, ツ ts, フ f).
enum class Consonant : std::uint8_t {
  kBare,     // a vowel alone: ア, ー
  kUnknown,  // a key typed as letters: agrees with anything
  kK,
  kG,
  kS,
  kSh,
  kZ,
  kJ,
  kT,
  kCh,
  kTs,
  kD,
  kN,
  kH,
  kHy,
  kF,
  kB,
  kP,
  kM,
  kY,
  kR,
  kW,
  kV,
  kMoraN,  // ン
  kMoraQ,  // ッ
};

// One mora as the comparison hears it.
struct SoundMora {
  Consonant consonant = Consonant::kBare;
  char vowel = 0;        // a i u e o; 0 for ン and ッ
  char written = 0;      // the vowel its kana is written with (ケイ's イ: i), else `vowel`
  bool palatal = false;  // キャ, シュ: a small ャュョ joined
  bool soft = false;     // ン, ッ, the second half of a long vowel
};

// The morae of a katakana sound text as heard; nothing where it has no sound (SplitMorae).
//   "キャンディー" ⇒ {ky a pal, ン, d i, - i soft}   "ソウマ" ⇒ {s o, - o soft (u), m a}
std::optional<std::vector<SoundMora>> SoundMoraeOf(std::u16string_view katakana,
                                                   SoundModel model = SoundModel::kSpoken);

// SoundMoraeOf into `out` (its room reused); false where the text has no sound.
bool SoundMoraeInto(std::u16string_view katakana, std::vector<SoundMora>& out,
                    SoundModel model = SoundModel::kSpoken);

// The morae of a key typed as letters ("OUEん" ⇒ "oueN"): vowels without consonants.
std::vector<SoundMora> SoundMoraeOfKey(std::string_view key);

// The costs of the table above.
int ConsonantCost(Consonant a, Consonant b);
int MoraCost(const SoundMora& a, const SoundMora& b);
int GapCost(const SoundMora& mora);

// One step of an alignment, query side first: both morae (kSame: cost 0, kNear: 25 or less,
// kFar: more), a query mora with nothing (kDeleted), a word mora with nothing (kInserted).
struct AlignmentStep {
  enum Kind { kSame, kNear, kFar, kDeleted, kInserted } kind;
  int query = -1;  // mora index, -1 where none
  int word = -1;
  int cost = 0;
};

struct Alignment {
  int cost = 0;
  std::vector<AlignmentStep> steps;
};

// The alignment of least cost of `word` against `query` (the first of equal cost: a pair of
// morae before a gap).
Alignment Align(const std::vector<SoundMora>& query, const std::vector<SoundMora>& word);

// The morae of `word` paired in that alignment with a query mora of the same vowel (ん with
// ん, っ with っ): what a result shows as its matching morae.
int MatchingVowels(const std::vector<SoundMora>& query, const std::vector<SoundMora>& word);

// Costs of many words against one query, with room reused. `Cost` gives up as soon as it is
// sure to exceed `bound` and then says so with a number above it.
class SoundsLikeScorer {
 public:
  explicit SoundsLikeScorer(std::vector<SoundMora> query);
  int Cost(const std::vector<SoundMora>& word, int bound = kNoBound);
  // A cost no word reaches, or a key-only lower bound (KeyBound) of the same.
  static constexpr int kNoBound = 1 << 28;
  // The least cost any word of this key could have (its consonants, which the key lacks,
  // cost nothing; any mora that could be soft is): words whose key's bound exceeds the cost
  // of the words already found need not be read. Above `bound` as soon as that is sure.
  int KeyBound(std::string_view key, int bound = kNoBound);
  const std::vector<SoundMora>& Query() const { return m_query; }

 private:
  std::vector<SoundMora> m_query;
  std::vector<int> m_row;
  std::vector<int> m_next;
  std::vector<int> m_gaps;
  // KeyBound's rows, one a letter of m_key, of which the first m_key_rows are worked out.
  std::string m_key;
  std::vector<int> m_key_cells;
  std::vector<int> m_key_least;
  std::size_t m_key_rows = 0;
};

// A similarity for people, from the cost: 100 the same sound, 0 as far as a word of the
// query's length with every mora wrong (lower still for worse).
int SoundsLikeScore(int cost, int query_morae);

// A user's word list: one word a line (UTF-8), kana read as written, anything else read with
// MeCab; blank lines and lines starting with # are skipped. Words of one sound form one row.
class WordList {
 public:
  // `name`: the file, named in errors. Throws RhymeError for text that is no UTF-8 or a line
  // without a sound ("words.txt:3: ...").
  static WordList Parse(std::string_view utf8, const std::string& name,
                        SoundModel model = SoundModel::kSpoken,
                        const std::string& mecab_dictionary_folder = "");
  // Parse of the file's bytes; a file that cannot be read is a RhymeError naming it.
  static WordList Read(const std::string& path, SoundModel model = SoundModel::kSpoken);

  // The rows nearest the query in sound, best first: lower cost, then a mora count nearer the
  // query's, then the list's order. options: limit (0: all), min_morae, max_morae.
  RhymeAnswer Rank(const QueryAnalysis& query, const RhymeOptions& options) const;

  std::size_t Size() const { return m_rows.size(); }

 private:
  struct Row {
    std::u16string sound;  // katakana
    std::string key;
    std::vector<SoundMora> morae;
    std::vector<std::u16string> surfaces;
  };
  std::vector<Row> m_rows;
};

// The query's morae as the comparison hears them: its pronunciation's, or a typed key's.
std::vector<SoundMora> QuerySoundMorae(const QueryAnalysis& query,
                                       SoundModel model = SoundModel::kSpoken);

}  // namespace tovanel::rhyme
