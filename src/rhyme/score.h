// The rhyme score: one number per result that weighs how well a word rhymes with the query
// against how common it is, so that an everyday word with one mora less of agreement can
// come before an obscure word that agrees in full.
//
//   score = 20 × first + 5 × further − 8 × skipped + 2 × consonants + near + 2 × end
//           − 4 × longer + 10 × same class − 10 × dependent + commonness
//   first = min(matching, 3, last word)   further = min(matching, last word) − first
//   commonness = clamp((weight + 900) / 20, 0, 50) (0 where the word has no weight)
//                + 4 for a verb or an adjective
//
// matching: morae that agree, counted from the end for a tail rhyme (from the start for a
// head rhyme) up to the first that does not; the first three count most, further ones within
// the query's last word (with the particles and auxiliaries attached to it; the whole query
// for a single word or a key) a little, and agreement reaching into the words before it
// nothing: a line rhymes on its last word, and an obscure long word should not outrank a
// common one for agreeing in a fourth and fifth mora. The second half of a long e agrees
// with an e and, as written, with an i (青春 セイシュン ~ 自分 ジブン: i u N). skipped: the soft
// morae passed over on the way, where one side has one and the other has not: ん (N), っ (Q)
// and the second half of a long vowel (a vowel repeating the one before it, as ー, オウ and
// エイ give); soft morae of two kinds in one place (ん against っ) are passed over as one.
// consonants: the matching morae whose consonants agree as well (ロ ~ ロ, not ロ ~ コ nor シャ ~
// サ; a bare vowel, as ア or the second half of a long vowel, agrees with a bare vowel; ん with
// ん), where both sides' sounds are known (not for a key typed as letters). near: the matching
// morae whose consonants differ but are made at one place, heard as near: t d n r at the
// tongue tip (the flap r is made where t and d are: 未来 ミライ ~ 期待 キタイ), s z, k g, and
// p b m v at the lips; a palatalised mora (シャ) agrees only in full. end: 1 where the
// query's last mora (its first for a head rhyme) is one of them: the mora heard last is heard
// whole, so 空 ソラ rhymes better with コーラ than with 穴 アナ, 未来 ミライ with 期待 than with
// 南. longer: the morae the word has beyond the query's count (a word of the query's own length
// keeps the rhythm). same class: 1 where the query ends in a verb or an adjective and the word is
// one too (走る ~ 参る, 切ない ~ 少ない). dependent: 1 where no line of the word is a content word
// (a particle, an auxiliary, a suffix, a dependent noun such as みたい): it cannot end a line on
// its own. weight: the word's weight in the commonness file, 100 × log10 of its probability in a
// word-frequency list (an everyday noun about −300 to −450, a rare one −600 and less), raised
// for common words. The list counts each inflected form of a verb or an adjective apart, so
// their dictionary form gets 4 points back.
//   一瞬 iQuN ~ 自分 iuN:  N u agree, Q is skipped, i agrees ⇒ matching 3, skipped 1
//   一瞬 iQuN ~ 新聞 iNuN: N u agree, Q and N are passed over as one, i agrees ⇒ 3, 1
//   電車 eNa ~ センター eNaa: a agrees, the long a is skipped, N e agree ⇒ 3, 1; longer 1
//   心 ココロ ~ 所 トコロ: matching 3, consonants 2 (ロ, コ); ~ 高校 コーコー: 3, 1, longer 1
//   未来 ミライ ~ 期待 キタイ: matching 3, consonants 1 (イ), near 1 (ラ ~ タ); ~ 以外 イガイ: 3,
//   1, 0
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
  int skipped = 0;     // soft morae passed over on either side
  int consonants = 0;  // matching morae whose consonants agree too
  int end = 0;         // 1 where the query's last mora (first, head) is one of those
  int near = 0;        // matching morae whose consonants are made at one place (ラ ~ タ)
};

// The consonant of each mora of a katakana sound text, one letter a mora in step with its key
// (mora.h): the consonant row of the mora's first kana (k g s z t d n h b p m y r w v), as a
// capital where a small kana joins it (シャ S, サ s: one row, another sound), '-' for a bare
// vowel (ア, ー, the イ of a long e), N for ン, Q for ッ. ジ and ヂ, ズ and ヅ sound alike (z).
// "" where the text has no sound.
//   "ココロ" ⇒ "kkr"   "キャンディー" ⇒ "KND-"   "セイシュン" ⇒ "s-SN" (spoken)
std::string ConsonantsOf(std::u16string_view katakana, SoundModel model = SoundModel::kSpoken);

// How two keys agree, from the end (tail) or from the start (head). With `soft`, N, Q and a
// vowel of a run of one vowel may be passed over on either side, or two of them of different
// kinds in one place as one, and (for the spoken model) the second half of a long e agrees
// with an i, by the walk with the most points (20 a mora agreeing, −8 a pass-over); without
// it, the keys are compared letter by letter. Keys are compared as far as their first 24
// letters from that side. With the consonants of both (ConsonantsOf, as long as the keys), a
// matching mora whose consonants agree counts 2 points more in the walk and in `consonants`,
// and 2 more and `end` where it is the query's first from that side; one whose consonants are
// near (made at one place) 1 point more and in `near`; else all three stay 0.
//   ("iQuN", "iuN", end, soft) ⇒ {3, 1}   ("iQuN", "iuN", end, not soft) ⇒ {2, 0}
//   ("ooo", "ooo", end, soft, "kkr", "tkr") ⇒ {3, 0, 2}   ("eeuN", "iuN", end, soft) ⇒ {3, 0}
Agreement AgreementOf(std::string_view query, std::string_view key, bool from_end, bool soft,
                      std::string_view query_consonants = {}, std::string_view key_consonants = {},
                      SoundModel model = SoundModel::kSpoken);

// The soft agreements (no consonants) of many keys with one query, each as AgreementOf gives
// it. A walk reads a key only as far as the query's letters can reach into it, so keys alike
// that far (most of a query's keys: they end alike) share one walk, made once.
class SoftWalks {
 public:
  SoftWalks(std::string_view query, bool from_end, SoundModel model);
  Agreement Of(std::string_view key);

 private:
  std::string m_query;
  bool m_from_end;
  SoundModel m_model;
  std::unordered_map<std::string, Agreement> m_made;
  std::string m_reached;  // the part of a key its walk reads, in walking order
};

// The most that consonants add to the score of a key of `morae` morae.
int MostConsonantPoints(std::size_t morae);

// The key without its soft morae as far as they can be told from it: no N or Q, and each run
// of one vowel as one letter. Keys that agree after passing over soft morae share the ends of
// their skeletons: "iQuN" (一瞬) and "iuN" (自分) ⇒ "iu"; "eNa" (電車), "eNaa" (センター) ⇒ "ea".
std::string Skeleton(std::string_view key);

// The commonness part of the score, 0..50.
int CommonnessPoints(std::optional<long> weight);

// The score before its commonness was rounded down to whole points, in twentieths of a point
// (the weight's remainder): results are put in this order, so that of two shown with one
// score the one that came nearer the next point is first.
std::int64_t ScoreInOrder(int score, std::optional<long> weight);

// The score above; `longer`: the word's morae beyond the query's (0 where it is not longer);
// `inflecting`: the word is a verb or an adjective; `last_word`: the morae of the query's last
// word (QueryAnalysis::LastWordMorae), 0 to count every matching mora 20.
int RhymeScore(const Agreement& agreement, std::optional<long> weight, int longer = 0,
               bool same_class = false, bool dependent = false, bool inflecting = false,
               int last_word = 0);

}  // namespace tovanel::rhyme
