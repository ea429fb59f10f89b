// The entries of the part-of-speech filter, shared by the window's box, the console's
// `--pos` index and the tests. A match is kept when its text contains the chosen word.
#pragma once

#include <string_view>

namespace tovanel::search {

// In the order of their indexes 0..6; entry 0 keeps every match.
inline constexpr std::u16string_view kPartsOfSpeech[] = {
    u"すべて", u"名詞", u"動詞", u"副詞", u"形容詞", u"固有名詞", u"連体詞",
};

}  // namespace tovanel::search
