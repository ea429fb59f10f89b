// The two kana conversions between the user's hiragana and the dictionary's katakana.
// Exactly the 83 pairs ぁ..ん ⇔ ァ..ン convert; every other character passes unchanged
// (ヴ, ヵ, ヶ, the iteration and sound marks and half-width katakana included), so every
// result stays representable in Shift-JIS. Input of any length converts in full.
#pragma once

#include <string>
#include <string_view>

namespace tovanel::search {

// "ソウメン" ⇒ "そうめん"; "東京タワー" ⇒ "東京たわー".
std::u16string ToHiragana(std::u16string_view text);

// "そうめん" ⇒ "ソウメン"; "[^,]*?ん" ⇒ "[^,]*?ン".
std::u16string ToKatakana(std::u16string_view text);

// ToHiragana written to `out`, which has room for text.size() units; gives that size.
std::size_t ToHiraganaInto(std::u16string_view text, char16_t* out);

}  // namespace tovanel::search
