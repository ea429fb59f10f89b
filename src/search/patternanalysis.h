// Reads a final pattern to see whether a search may skip text: for the default shape
// "^.*?,(" + body + "),$" whose body can never match a comma, every match's reading field
// holds the body's required literal, so only the lines around that literal need the engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovanel::search {

// The text that every match of the body must contain, when the pattern has the default
// shape and the body provably matches no comma; nothing otherwise (the search then runs
// over the whole text).
//   "^.*?,(ソウ[^,]*?),$"            ⇒ "ソウ"
//   "^.*?,([オコ][ウク][エケ]ン),$"  ⇒ "ン"
//   "^.*?,([^,]*?),$"               ⇒ nothing (no literal)
//   "^.*?,(.ン),$"                  ⇒ nothing ("." matches a comma)
std::optional<std::u16string> RequiredFieldLiteral(std::u16string_view pattern);

}  // namespace tovanel::search
