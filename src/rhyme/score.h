// The rhyme score: one number per result that weighs how well a word rhymes with the query
// against how common it is, so that an everyday word with one mora less of agreement can
// come before an obscure word that agrees in full.
//
//   score = 20 × matching − 8 × skipped + commonness
//   commonness = clamp((weight + 900) / 20, 0, 50)   (0 where the word has no weight)
//
// matching: morae that agree, counted from the end for a tail rhyme (from the start for a
// head rhyme) up to the first that does not; skipped: the soft morae passed over on the way,
// where one side has one and the other has not: ん (N), っ (Q) and the second half of a long
// vowel (a vowel repeating the one before it, as ー, オウ and エイ give). weight: the word's
// weight in the commonness file, 100 × log10 of its probability in a word-frequency list
// (an everyday noun about −300 to −450, a rare one −600 and less), raised for common words.
//   一瞬 iQuN ~ 自分 iuN:  N u agree, Q is skipped, i agrees ⇒ matching 3, skipped 1 ⇒ 52 + c
//   電車 eNa ~ センター eNaa: a agrees, the long a is skipped, N e agree ⇒ 3, 1 ⇒ 52 + c
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovanel::rhyme {

struct Agreement {
  int matching = 0;  // morae that agree
  int skipped = 0;   // soft morae passed over on either side
};

// How two keys agree, from the end (tail) or from the start (head). With `soft`, N, Q and a
// vowel of a run of one vowel may be passed over on either side, by the walk with the most
// points (20 a mora agreeing, −8 a mora passed over); without it, the keys are compared
// letter by letter. Keys are compared as far as their first 24 letters from that side.
//   ("iQuN", "iuN", end, soft) ⇒ {3, 1}   ("iQuN", "iuN", end, not soft) ⇒ {2, 0}
Agreement AgreementOf(std::string_view query, std::string_view key, bool from_end, bool soft);

// The key without its soft morae as far as they can be told from it: no N or Q, and each run
// of one vowel as one letter. Keys that agree after passing over soft morae share the ends of
// their skeletons: "iQuN" (一瞬) and "iuN" (自分) ⇒ "iu"; "eNa" (電車), "eNaa" (センター) ⇒ "ea".
std::string Skeleton(std::string_view key);

// The commonness part of the score, 0..50.
int CommonnessPoints(std::optional<long> weight);

// The score above.
int RhymeScore(const Agreement& agreement, std::optional<long> weight);

}  // namespace tovanel::rhyme
