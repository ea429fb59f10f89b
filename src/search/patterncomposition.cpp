#include "search/patterncomposition.h"

#include "search/kana.h"

namespace tovanel::search {

namespace {

// Replaces every `letter` by `replacement` in one left-to-right pass, so an inserted text
// is never scanned again by the same step. In UTF-16 every position is a character start
// (a surrogate half is never an ASCII letter), so ア, オ, ウ and 、 are never touched.
std::u16string ReplaceAll(std::u16string_view text, char16_t letter,
                          std::u16string_view replacement) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == letter) {
      out += replacement;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::u16string ExpandPatternBody(std::u16string_view typed_body) {
  std::u16string body = ReplaceAll(typed_body, u'A', kVowelClassA);
  body = ReplaceAll(body, u'I', kVowelClassI);
  body = ReplaceAll(body, u'U', kVowelClassU);
  body = ReplaceAll(body, u'E', kVowelClassE);
  body = ReplaceAll(body, u'O', kVowelClassO);
  body = ReplaceAll(body, u'.', u"[^,]");
  return ToKatakana(body);
}

std::u16string JoinFinalPattern(std::u16string_view prefix, std::u16string_view expanded_body,
                                std::u16string_view suffix) {
  std::u16string pattern;
  pattern.reserve(prefix.size() + expanded_body.size() + suffix.size());
  pattern += prefix;
  pattern += expanded_body;
  pattern += suffix;
  return pattern;
}

std::u16string ComposeFinalPattern(std::u16string_view prefix, std::u16string_view typed_body,
                                   std::u16string_view suffix) {
  return JoinFinalPattern(prefix, ExpandPatternBody(typed_body), suffix);
}

}  // namespace tovanel::search
