#include "search/patterncomposition.h"

#include "search/kana.h"

namespace tovanel::search {

namespace {

// What one typed unit becomes before the kana conversion. In UTF-16 every position is a
// character start (a surrogate half is never an ASCII letter), so ア, オ, ウ and 、 stay.
std::u16string_view Expansion(const char16_t& c) {
  switch (c) {
    case u'A':
      return kVowelClassA;
    case u'I':
      return kVowelClassI;
    case u'U':
      return kVowelClassU;
    case u'E':
      return kVowelClassE;
    case u'O':
      return kVowelClassO;
    case u'.':
      return u"[^,]";
    default:
      return {&c, 1};
  }
}

}  // namespace

std::u16string ExpandPatternBody(std::u16string_view typed_body) {
  std::u16string body;
  body.reserve(typed_body.size());
  for (const char16_t& c : typed_body) body += Expansion(c);
  return ToKatakana(body);
}

std::size_t TypedOffset(std::u16string_view typed_body, std::size_t expanded_offset) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < typed_body.size(); ++i) {
    end += Expansion(typed_body[i]).size();
    if (expanded_offset < end) return i;
  }
  return typed_body.size();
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
