// Turns what the user typed into the regular expression a search runs: the vowel letters
// A I U E O become classes of the kana with that vowel, "." becomes "[^,]", and hiragana
// become the dictionary's katakana. Prefix and suffix are used exactly as typed.
#pragma once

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

// The final pattern: prefix + expanded body + suffix, each as it is.
std::u16string JoinFinalPattern(std::u16string_view prefix, std::u16string_view expanded_body,
                                std::u16string_view suffix);

// JoinFinalPattern(prefix, ExpandPatternBody(typed_body), suffix).
std::u16string ComposeFinalPattern(std::u16string_view prefix, std::u16string_view typed_body,
                                   std::u16string_view suffix);

}  // namespace tovanel::search
