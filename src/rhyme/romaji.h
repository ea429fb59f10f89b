// Japanese written in Latin letters (romaji, Hepburn or Kunrei) read as katakana, so that a
// lyric line with "aishiteru" in it rhymes as it is sung.
//   "aishiteru" ⇒ "アイシテル"   "kitto" ⇒ "キット"   "shinjin" ⇒ "シンジン"   "yesterday" ⇒ ""
#pragma once

#include <string>
#include <string_view>

namespace tovanel::rhyme {

// The katakana of a word of romaji (either case, full-width letters too, ' after n); "" when
// some part of it is no romaji syllable, so an English word stays unread.
std::u16string RomajiToKatakana(std::u16string_view word);

}  // namespace tovanel::rhyme
