// Turns what the user typed into the regular expression a search runs: the vowel letters
// A I U E O become classes of the kana with that vowel, "." becomes "[^,]", and hiragana
// become the dictionary's katakana. Prefix and suffix are used exactly as typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanel::search {

// The design values of the prefix and suffix fields: together they give the body the reading
// field, the one before the comma that ends a dictionary line.
inline constexpr std::u16string_view kDefaultPrefix = u"^.*?,(";
inline constexpr std::u16string_view kDefaultSuffix = u"),$";

// The vowel classes as inserted, in hiragana (the kana conversion turns them to katakana).
inline constexpr std::u16string_view kVowelClassA = u"[あかがさざただなはばぱまやらわ]";
inline constexpr std::u16string_view kVowelClassI = u"[いきぎしじちぢにひびぴみりゐ]";
inline constexpr std::u16string_view kVowelClassU = u"[うくぐすずつづぬふぶぷむゆる]";
inline constexpr std::u16string_view kVowelClassE = u"[えけげせぜてでねへべぺめれゑ]";
inline constexpr std::u16string_view kVowelClassO = u"[おこごそぞとどのほぼぽもよろを]";

// "OUEん" ⇒ "[オコ…ヲ][ウク…ル][エケ…ヱ]ン";  "O.Oん" ⇒ "[オコ…ヲ][^,][オコ…ヲ]ン";
// "[AI]" ⇒ "[[アカ…ワ][イキ…ヰ]]";  "\." ⇒ "\[^,]". No syntax is read and nothing fails.
std::u16string ExpandPatternBody(std::u16string_view typed_body);

// Where unit `expanded_offset` of ExpandPatternBody(typed_body) came from: the index of the
// typed unit whose expansion holds it, or typed_body.size() past the expansion's end.
//   ("OA", 0) ⇒ 0;  ("OA", 16) ⇒ 1 (inside A's class);  ("OA", 33) ⇒ 2
std::size_t TypedOffset(std::u16string_view typed_body, std::size_t expanded_offset);

// The final pattern: prefix + expanded body + suffix, each as it is.
std::u16string JoinFinalPattern(std::u16string_view prefix, std::u16string_view expanded_body,
                                std::u16string_view suffix);

// JoinFinalPattern(prefix, ExpandPatternBody(typed_body), suffix).
std::u16string ComposeFinalPattern(std::u16string_view prefix, std::u16string_view typed_body,
                                   std::u16string_view suffix);

}  // namespace tovanel::search
