// What the user asks to rhyme with: a key typed as letters ("OUEん", "ooeN") or Japanese
// text, read with MeCab into tokens and their pronunciations, whose morae give the key.
//   "OUEん" ⇒ key "oueN"     "東京" ⇒ {東京 トーキョー} ⇒ key "oooo"
#pragma once

#include "rhyme/mora.h"
#include "rhyme/rhymeerror.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovanel::rhyme {

struct Token {
  std::u16string surface;
  std::u16string pronunciation;
  // Leans on the word before it: a particle, an auxiliary, a suffix or a dependent word
  // (MeCab's part of speech), so it ends that word's sound rather than starting its own.
  bool attached = false;
  // As written (MeCab's reading: トオイ where the pronunciation is トーイ); "" where only the
  // pronunciation is known, which then stands for it.
  std::u16string reading = {};
};

// The part of speech of a query's last token where it says which words rhyme as its like.
enum class WordClass { kOther, kVerb, kAdjective };

struct QueryAnalysis {
  std::vector<Token> tokens;                 // empty for a key query
  WordClass word_class = WordClass::kOther;  // of the last token (MeCab's part of speech)
  std::vector<Mora> morae;                   // empty for a key query typed as letters
  std::string key;                           // "oooo"
  // The morae of the last word, with what is attached to it: a line rhymes on its last word.
  // The whole key for a key query or a single word.  "眠れない夜" ⇒ 2 (ヨル)
  int last_word_morae = 0;
  int MoraCount() const { return static_cast<int>(key.size()); }
  int LastWordMorae() const { return last_word_morae > 0 ? last_word_morae : MoraCount(); }
};

// Where the last word of `tokens` starts: at the last token that is not attached to the one
// before (a line rhymes on its last word, with the particles and auxiliaries leaning on it).
//   眠れ ない 夜 に ⇒ 2 (夜)     愛し て る ⇒ 0
std::size_t LastWordStart(const std::vector<Token>& tokens);

// A key query is made only of A I U E O N Q (either case, full-width too), ん/ン, っ/ッ and ー.
// Its key as typed: ん/ン ⇒ N, っ/ッ ⇒ Q, ー repeats the vowel before it.
//   "OUEん" ⇒ "oueN"   "ooen" ⇒ "ooeN"   "ＡＩＵ" ⇒ "aiu"   "aー" ⇒ "aa"   "oッo" ⇒ "oQo"
//   "東京", "" ⇒ not a key query
bool IsKeyQuery(std::u16string_view query);

// Readings of common words that MeCab's dictionary lacks, so that it splits them into words
// that read otherwise (季節 as 季 キ + 節 ブシ): surface ⇒ katakana reading. The list is
// UTF-8, a word a line, "surface TAB reading" (scripts/make-commonness writes it from
// EDICT); other lines are skipped.
class KnownReadings {
 public:
  static KnownReadings Parse(std::string_view text);
  // The data folder's dic/readings.tsv, read once a process; empty where there is none.
  static const KnownReadings& ForProcess();
  const std::u16string* Find(const std::u16string& surface) const;
  std::size_t Size() const { return m_readings.size(); }

 private:
  std::unordered_map<std::u16string, std::u16string> m_readings;
};

// Reads a key query or Japanese text (a word, a phrase, a whole lyric line). Spaces and line
// breaks around the query are ignored; half-width katakana reads as its ordinary form
// ("ｶｰﾃﾝ" as "カーテン"). Throws RhymeError for an empty query, a key without a mora, a ー with
// no vowel before it (at the start, or after ン or ッ), a token MeCab gives no pronunciation
// for (named in the message), or a missing MeCab dictionary; key queries never need MeCab.
QueryAnalysis AnalyseQuery(std::u16string_view query);

// AnalyseQuery reading text with the MeCab dictionary in `mecab_dictionary_folder` ("" =
// the system dictionary: NAIST-jdic where installed, else MeCab's configured default).
// `model`: how エイ in the pronunciation sounds (mora.h). `known`: the words MeCab lacks
// (JoinKnownWords; null: KnownReadings::ForProcess()).
QueryAnalysis AnalyseQuery(std::u16string_view query, const std::string& mecab_dictionary_folder,
                           SoundModel model = SoundModel::kSpoken,
                           const KnownReadings* known = nullptr);

// The tokens of Japanese text that have a sound, as AnalyseQuery reads them, for a lyric
// line: never a key, and a token without a pronunciation (a Latin word, a digit) is left out
// as symbols are, not an error. Only a missing MeCab dictionary throws (RhymeError).
//   "Love ラーメン!" ⇒ {ラーメン ラーメン}    "！？" ⇒ {}
std::vector<Token> ReadSoundTokens(std::u16string_view text,
                                   const std::string& mecab_dictionary_folder = "");

// The sound of Japanese text read as AnalyseQuery reads it, but never as a key: its tokens'
// pronunciations joined ("相馬" ⇒ "ソーマ"). Throws RhymeError for text without a sound or
// with a token MeCab gives no pronunciation for (named in the message), or a missing MeCab
// dictionary.
std::u16string ReadSound(std::u16string_view text, const std::string& mecab_dictionary_folder = "");

// Tokens in a row (up to four) whose surfaces together spell a word of `known` become one
// token with the word's reading, the longest such run first; a single token is MeCab's own
// word and stays.
//   {季 キ, 節 ブシ, が ガ} with 季節 キセツ ⇒ {季節 キセツ, が ガ}
std::vector<Token> JoinKnownWords(std::vector<Token> tokens, const KnownReadings& known);

}  // namespace tovanel::rhyme
