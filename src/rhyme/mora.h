// Morae and rhyme keys of katakana sound texts. A key spells each mora by one letter of
// a i u e o N Q, so two words rhyme when their keys share an end (or a beginning).
//   トーキョー ⇒ "oooo"   ソーメン ⇒ "ooeN"   キャプテン ⇒ "aueN"   チョット ⇒ "oQo"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::rhyme {

// How エイ sounds. Spoken (the default): an イ right after a mora of vowel e (not after ン,
// ッ or ー) is the second half of a long e, as speech has it; written: an i, as spelled.
//   spoken:  セイシュン ⇒ "eeuN"   ケイキ ⇒ "eei" (= ケーキ)   シェイク ⇒ "eeu"   エイ ⇒ "ee"
//   written: セイシュン ⇒ "eiuN"   ケイキ ⇒ "eii"
//   both:    ケンイ ⇒ "eNi"   ネーイ ⇒ "eei" (after ー: an i)   ヘイ ⇒ spoken "ee"
enum class SoundModel { kSpoken, kWritten };

// One mora: its katakana ("キャ", "ー", "ン") and its key letter.
struct Mora {
  std::u16string text;
  char letter;
};

// True when `text` is not empty and holds only katakana letters (ァ..ヺ) and ー: the only
// texts that have a sound.
bool IsSoundText(std::u16string_view text);

// Morae of a katakana sound text, left to right. A small ャュョァィゥェォヮ right after a
// letter other than ン, ッ joins that letter's mora and gives it its vowel; anywhere else it
// is a mora of its own. ン is N, ッ is Q, ー repeats the vowel of the nearest mora before it
// that has one; エイ as the model says. Nothing when the text has no sound: empty, not IsSoundText,
// or a ー with no vowel before it.
//   "キャプテン" ⇒ {キャ a, プ u, テ e, ン N}    "ンァ" ⇒ {ン N, ァ a}    "ーア" ⇒ nothing
std::optional<std::vector<Mora>> SplitMorae(std::u16string_view katakana,
                                            SoundModel model = SoundModel::kSpoken);

// The letters of the morae: {キャ a, プ u, テ e, ン N} ⇒ "aueN".
std::string KeyOf(const std::vector<Mora>& morae);

// The key of a sound text without building its morae (the index reads half a million of
// them); the same as KeyOf(*SplitMorae(text)), and nothing where SplitMorae gives nothing.
std::optional<std::string> SoundKey(std::u16string_view katakana,
                                    SoundModel model = SoundModel::kSpoken);

// SoundKey written into `key` (its room reused); false where SoundKey gives nothing.
bool SoundKeyInto(std::u16string_view katakana, std::string& key,
                  SoundModel model = SoundModel::kSpoken);

// The key without its N and Q morae, for comparing with ignore-nq: "aQaN" ⇒ "aa".
std::string WithoutNq(std::string_view key);

}  // namespace tovanel::rhyme
