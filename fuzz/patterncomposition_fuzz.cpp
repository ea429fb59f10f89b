// Pattern composition on any input: expanding a body, composing a final pattern, the
// quick-search bodies and the prefilter's reading of a pattern never fail; the expanded body
// holds no vowel letter and no "." left; the final pattern is prefix, body, suffix.
#include "fuzzinput.h"

#include "search/patternanalysis.h"
#include "search/patterncomposition.h"
#include "search/quicksearch.h"

#include <cstdlib>

namespace {

using namespace tovanel::search;

constexpr std::u16string_view kAlphabet = u"AIUEO.aiueoあいうかそんアソン[]^-\\(),*?+{}|$";

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::u16string prefix = tovanel::fuzz::Text(data, kAlphabet, 16);
  const std::u16string suffix = tovanel::fuzz::Text(data, kAlphabet, 16);
  const int mode = data.ConsumeIntegralInRange<int>(-1, kQuickSearchModeCount);
  const std::u16string typed = tovanel::fuzz::Text(data, kAlphabet, 256);

  const std::u16string body = ExpandPatternBody(typed);
  Check(body.find_first_of(u"AIUEO.") == std::u16string::npos);
  const std::u16string pattern = ComposeFinalPattern(prefix, typed, suffix);
  Check(pattern == prefix + body + suffix);
  Check(JoinFinalPattern(prefix, body, suffix) == pattern);

  const std::optional<std::u16string> quick = QuickSearchBody(typed, mode);
  Check(quick.has_value() == (!typed.empty() && mode >= 0 && mode < kQuickSearchModeCount));
  if (quick) ExpandPatternBody(*quick);

  // A literal the prefilter relies on is made of the body's characters. (Not always a piece
  // of the pattern's text: "u{1}ン" requires "uン".)
  for (const std::u16string& candidate :
       {pattern, JoinFinalPattern(kDefaultPrefix, body, kDefaultSuffix)}) {
    if (const std::optional<std::u16string> literal = RequiredFieldLiteral(candidate)) {
      Check(!literal->empty());
      for (const char16_t c : *literal) Check(candidate.find(c) != std::u16string::npos);
    }
  }
  return 0;
}
