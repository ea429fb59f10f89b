// The tuned engine against the plain one: for any pattern built from pieces of the pattern
// language and any dictionary-like text, the tuned execution (prefilter, two threads split
// anywhere, pieces of a few start positions) gives the same matches with the same first
// groups, or the same error, as one plain call after another.
#include "fuzzinput.h"

#include "search/patterncomposition.h"
#include "search/regexp.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tovanel::search;

// Pieces of patterns; each fuzzer byte picks one.
constexpr std::u16string_view kPieces[] = {
    u"ア",      u"ソ",  u"ン",  u"a",   u",",   u".",   u"[^,]",  u"[アソ]",  u"[^ア]",
    u"[ア-ン]", u"*",   u"*?",  u"+",   u"?",   u"{2}", u"{1,3}", u"(",       u")",
    u"(?:",     u"|",   u"^",   u"$",   u"\\K", u"(?=", u"(?!",   u"(?<=",    u"(?<!",
    u"\\r",     u"\\n", u"\\1", u"\\b", u"[^]", u"[]",  u"\\s",   u"\\u30f3",
};

// Characters of the text: dictionary-like lines with lone CRs and LFs among them.
constexpr std::u16string_view kText = u"アイソウメンン,,,名詞a\r\n\r\n";

struct Outcome {
  MatchSpans spans;
  std::optional<std::string> error;
};

Outcome Run(const std::u16string& pattern, const std::shared_ptr<const std::u16string>& text,
            const TRegExp::Tuning& tuning) {
  Outcome outcome;
  try {
    TRegExp engine;
    engine.SetPattern(pattern);
    engine.SetGlobal(true);
    engine.SetMultiline(true);
    engine.SetTuning(tuning);
    // Pieces are used only when a cancel may come.
    TRegExp::CancelPoll never;
    if (tuning.piece > 0) never = [] { return false; };
    outcome.spans = engine.Execute(text, never).Spans();
  } catch (const RegExpError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.error || b.error) return a.error == b.error;
  if (a.spans.size() != b.spans.size()) return false;
  for (std::size_t i = 0; i < a.spans.size(); ++i) {
    const MatchSpan& x = a.spans[i];
    const MatchSpan& y = b.spans[i];
    if (x.start != y.start || x.end != y.end || x.group_start != y.group_start ||
        x.group_end != y.group_end) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const bool default_shape = data.ConsumeBool();
  TRegExp::Tuning tuned;
  tuned.parallel_from = 0;
  tuned.piece = data.ConsumeIntegralInRange<std::size_t>(1, 9);
  const std::size_t piece_count = data.ConsumeIntegralInRange<std::size_t>(1, 10);
  std::u16string body;
  for (std::size_t i = 0; i < piece_count; ++i) {
    body += kPieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
  }
  const std::u16string pattern =
      default_shape ? JoinFinalPattern(kDefaultPrefix, body, kDefaultSuffix) : body;
  const auto text = std::make_shared<const std::u16string>(tovanel::fuzz::Text(data, kText, 400));

  TRegExp::Tuning plain;
  plain.prefilter = false;
  plain.parallel = false;
  plain.piece = 0;
  if (!Same(Run(pattern, text, plain), Run(pattern, text, tuned))) std::abort();
  return 0;
}
