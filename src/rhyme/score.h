// The rhyme score: one number per result that weighs how well a word rhymes with the query
// against how common it is, so that an everyday word with one mora less of agreement can
// come before an obscure word that agrees in full.
//
// The order it aims at, as a lyricist hears it (the rule the weights were set by, on
// bench/rhyme_panel.py and the cases below):
// - A rhyme is heard from the end: the last mora whole (consonant and vowel) is what makes a
//   rhyme click, so of two words agreeing alike in vowels the one whose last mora agrees in
//   full comes first, even when it is less common (瞬く before 高鳴る for 輝く: ク, not ル).
// - An everyday word whose last two morae agree in full (家族 for 約束: ゾク ~ ソク) comes
//   before words a lyricist would not pick that agree in more morae (落飾, 学殖, 逆賊).
// - Among words alike in commonness, more agreement first; among rhymes alike, the commoner.
// - A word that agrees in its last two morae only, in a shape that slides (優しい for 寂しい),
//   stays behind the words that agree in more, whatever its commonness.
//
//   score = 20 × first + 5 × further − 8 × skipped + 12 × consonants + 6 × near + end
//           + 10 × tail + 14 × whole − 4 × longer + 10 × same class − 10 × dependent
//           + commonness
//   first = min(matching, 3, last word)   further = min(matching, last word) − first
//   end = 20 where the query's last mora agrees in full (2 in a pair's; its tail 8)
//   commonness = clamp((weight' + 900) / 10, 0, 60) − clamp((−600 − weight') / 5, 0, 30)
//                (−30 where the word has no weight) + 4 for a verb or an adjective
//   weight' = the weight, + 60 for a verb's or an adjective's dictionary form
// (consonants and near count in tenths of a mora in a word's score: AgreementPoints.)
//
// matching: morae that agree, set last against last for a tail rhyme (first against first for
// a head rhyme) and counted up to the first pair that neither agrees nor may be passed over;
// the first three count most, further ones within the query's last word (with the particles
// and auxiliaries attached to it; the whole query for a single word or a key) a little, and
// agreement reaching into the words before it nothing: a line rhymes on its last word, and an
// obscure long word should not outrank a common one for agreeing in a fourth and fifth mora.
// The second half of a long e agrees with an e and, as written, with an i (青春 セイシュン ~ 自分
// ジブン: i u N). skipped: the pairs passed over without agreeing. The ear's alignment never
// slides: a mora is passed over only by standing against the other side's mora in its place,
// where one of the two is ん or っ (no vowel), or both are soft (ん, っ, or a long-vowel half: a
// bare vowel repeating the vowel before it, as ー, the ウ of オウ and the イ of エイ give).
//   寂しい サビシイ ~ 優しい ヤサシイ: イ, シ agree, ビ against サ ends ⇒ 2 (not a i ii as a ii)
//   寂しい サビシイ ~ 毎日 マイニチ: 4     一瞬 イッシュン ~ 新聞 シンブン: ッ against ン ⇒ 3, 1
//   一瞬 イッシュン ~ 自分 ジブン: ン, シュ; ッ against ジ agrees with nothing after it ⇒ 2
//   冷蔵庫 レーゾーコ ~ 製造 セーゾー: コ ~ ー, ー ~ ゾ, ゾ against ー (a hard o) ends ⇒ 2
// consonants: the matching morae whose consonants agree as well (ロ ~ ロ; a bare vowel, as ア,
// agrees with a bare vowel, ん with ん; a long-vowel half has no consonant to agree), where
// both sides' sounds are known (not for a key typed as letters). near: the matching morae whose
// consonants are alike in two of place, manner and voice (the pairs Japanese rap rhymes use
// most: m ~ n, t ~ s, r ~ n, k ~ g; m ~ sh, w ~ k, n ~ p are not). end: 1 where the query's last
// mora (its first for a head rhyme) agrees in full: the mora heard last is heard whole, so 空
// ソラ rhymes better with コーラ than with 穴 アナ. tail: 1 where its last two agree in full (or
// alike), nothing passed over. whole: 1 where the word has the query's length and agrees in
// all of its last word. longer: the morae the word has beyond the
// query's count (a word of the query's own length keeps the rhythm). same class: 1 where the
// query ends in a verb or an adjective and the word is one too (走る ~ 参る, 切ない ~ 少ない).
// dependent: 1 where no line of the word is a content word (a particle, an auxiliary, a
// suffix, a dependent noun such as みたい): it cannot end a line on its own. weight: the
// word's weight in the commonness file, 100 × log10 of its frequency (an everyday noun about
// −300 to −450, a rare one −600 and less), raised for common words. Below about −600 the words
// EDICT calls common end (nine in ten of the words between −500 and −450 are, one in thirty
// below −650): a word's commonness falls three times as steeply there, so that an obscure full
// match sinks under an everyday partial one. The list counts each inflected form of a verb or
// an adjective apart, so their dictionary form is raised (weight', and 4 points).
//   約束 ヤクソク ~ 家族 カゾク: ク in full, ソ ~ ゾ near ⇒ matching 2, consonants 1, near 1, end 1
//   心 ココロ ~ 所 トコロ: matching 3, consonants 2 (ロ, コ), near 1 (ト ~ コ: stops, voiceless)
#pragma once

#include "rhyme/mora.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovanel::rhyme {

struct Agreement {
  int matching = 0;    // morae that agree
  int skipped = 0;     // pairs of morae passed over
  int consonants = 0;  // matching morae whose consonants agree too
  int end = 0;         // 1 where the query's last mora (first, head) is one of those
  int near = 0;        // matching morae whose consonants are alike (ラ ~ タ)
  int tail = 0;        // 1 where the query's last two morae (first two, head) agree in full
};

// How two consonant letters of ConsonantsOf sound together: the same, alike (two of place,
// manner and voice shared: m ~ n, t ~ s, r ~ n, k ~ g, s ~ z), or apart (m ~ sh, w ~ k, n ~ p).
// A bare vowel, ん and っ are alike to nothing but themselves.
enum class ConsonantMatch { kApart, kAlike, kSame };
ConsonantMatch ConsonantsAgree(char a, char b);

// The consonant of each mora of a katakana sound text, one letter a mora in step with its key
// (mora.h): the consonant row of the mora's first kana (k g s z t d n h b p m y r w v), as a
// capital where a small kana joins it (シャ S, サ s: one row, another sound), '-' for a bare
// vowel (ア, ー, the イ of a long e), N for ン, Q for ッ. ジ and ヂ, ズ and ヅ sound alike (z).
// "" where the text has no sound.
//   "ココロ" ⇒ "kkr"   "キャンディー" ⇒ "KND-"   "セイシュン" ⇒ "s-SN" (spoken)
std::string ConsonantsOf(std::u16string_view katakana, SoundModel model = SoundModel::kSpoken);

// How two keys agree, from the end (tail) or from the start (head), set last against last
// (first against first). With `soft`, a pair that does not agree may be passed over where one of
// them is N or Q or both are soft (above), and (for the spoken model) the second half of a long
// e agrees with an i; the walk stops where it has the most points (20 a mora agreeing, −8 a
// pass-over, and the consonants' points); without `soft`, the keys are compared letter by
// letter. Keys are compared as far as their first 24 letters from that side. Each side's
// consonants (ConsonantsOf, as long as its key), where given, tell its long-vowel halves; without
// them any vowel of a run of one vowel counts as one, which never gives less agreement. With
// both sides' consonants, a matching mora whose consonants agree counts 12 points more in the
// walk and in `consonants`, and 2 more and `end` where it is the query's first from that side;
// one whose consonants are alike 6 more and in `near`; else all three stay 0.
//   ("iQuN", "iNuN", end, soft) ⇒ {3, 1}   ("iQuN", "iuN", end, soft) ⇒ {2, 0}
//   ("aiii", "aaii", end, soft, "sbs-", "yss-") ⇒ {2, 0, 2}   ("eeuN", "iuN", end, soft) ⇒ {3, 0}
// `reach`: consonants count on the first this many morae of the walk only (the query's last
// word: a line rhymes on it, and the words before it count nothing).
Agreement AgreementOf(std::string_view query, std::string_view key, bool from_end, bool soft,
                      std::string_view query_consonants = {}, std::string_view key_consonants = {},
                      SoundModel model = SoundModel::kSpoken, std::size_t reach = 24);

// The soft agreements (the key's consonants unknown) of many keys with one query, each as
// AgreementOf gives it. A walk reads a key only as far as the query's letters reach into it
// (and one letter beyond), so keys alike that far (most of a query's keys: they end alike)
// share one walk, made once.
class SoftWalks {
 public:
  // `query_consonants`: the query's, where known (they tell its long-vowel halves).
  SoftWalks(std::string_view query, bool from_end, SoundModel model,
            std::string_view query_consonants = {});
  Agreement Of(std::string_view key);

 private:
  std::string m_query;
  bool m_from_end;
  SoundModel m_model;
  std::string m_consonants;
  std::unordered_map<std::string, Agreement> m_made;
  std::string m_reached;  // the part of a key its walk reads, in walking order
};

// The most that consonants add to the score of a key of `morae` morae.
int MostConsonantPoints(std::size_t morae);

// The most that a walk knowing the key's sounds can add to the score of one that did not (the
// `walked` agreement): the consonants of `morae` morae, and the pass-overs it may no longer make
// (their agreement then counts nothing, their cost nothing either).
int MostGainOfSounds(const Agreement& walked, std::size_t morae);

// Whether a key agrees with the query in its last `n` morae (first, head) in full: each pair of
// morae of one letter and of consonants the same or alike (ConsonantsAgree), nothing passed
// over. What --tail N lists first.
//   ("auou", "aou", "ykSk", "kzk", 2) ⇒ true (約束, 家族: ゾク ~ ソク)   with "kkk" ⇒ false
bool FullTail(std::string_view query, std::string_view key, std::string_view query_consonants,
              std::string_view key_consonants, std::size_t n, bool from_end);

// The key without its soft morae as far as they can be told from it: no N or Q, and each run
// of one vowel as one letter. Keys that agree after passing over soft morae share the ends of
// their skeletons: "iQuN" (一瞬) and "iuN" (自分) ⇒ "iu"; "eNa" (電車), "eNaa" (センター) ⇒ "ea".
std::string Skeleton(std::string_view key);

// A pair's word's commonness, 0..50: clamp((weight + 900) / 20, 0, 50), 0 without a weight.
int CommonnessPoints(std::optional<long> weight);

// A word's commonness in the rhyme score (above), in tenths of a point, −300..600.
//   −345 ⇒ 555 (家族)   −600 ⇒ 300   −653 ⇒ 141 (落飾)   −750 ⇒ −150   none ⇒ −300
long WordCommonnessTenths(std::optional<long> weight, bool inflecting = false);

// The score before its commonness was rounded down to whole points, in tenths of a point
// (the commonness's remainder): results are put in this order, so that of two shown with one
// score the one that came nearer the next point is first.
std::int64_t ScoreInOrder(int score, std::optional<long> weight, bool inflecting = false);

// The score above; `longer`: the word's morae beyond the query's (0 where it is not longer);
// `inflecting`: the word is a verb or an adjective; `last_word`: the morae of the query's last
// word (QueryAnalysis::LastWordMorae), 0 to count every matching mora 20.
int RhymeScore(const Agreement& agreement, std::optional<long> weight, int longer = 0,
               bool same_class = false, bool dependent = false, bool inflecting = false,
               int last_word = 0);

}  // namespace tovanel::rhyme
