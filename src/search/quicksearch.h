// The seventeen quick-search modes: a word and a mode give the pattern body that the
// quick search writes into the body field before it runs the regular-expression search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovanel::search {

inline constexpr int kQuickSearchModeCount = 17;

// The word is used as typed; its length L counts UTF-16 code units.
//   ("そう", 0) ⇒ "そう[^,]*?"      ("ん", 1) ⇒ "[^,]*?ん"      ("ん", 2) ⇒ "[^,]*?ん[^,]*?"
//   ("か", 3)   ⇒ "か[^,]"          ("ん", 16) ⇒ 7 × "[^,]" + "ん"
// Nothing (no search) for an empty word or a mode outside 0..16.
std::optional<std::u16string> QuickSearchBody(std::u16string_view word, int mode);

}  // namespace tovanel::search
