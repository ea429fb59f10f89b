/*
 * Builds the body from the word and comma-free wildcards, so what is added around the word never
 * crosses a field boundary. Modes 0 to 2 leave the length open, the others pad to a total of N
 * units.
 */
#include "search/quicksearch.h"

namespace tovanel::search {

namespace {

constexpr std::u16string_view kAnyRun = u"[^,]*?";
constexpr std::u16string_view kAnyOne = u"[^,]";

// A count of zero or less gives an empty string, so a word of N or more units stays unpadded.
std::u16string Copies(long count) {
  std::u16string out;
  for (long i = 0; i < count; ++i) out += kAnyOne;
  return out;
}

}  // namespace

std::optional<std::u16string> QuickSearchBody(std::u16string_view word, int mode) {
  if (word.empty() || mode < 0 || mode >= kQuickSearchModeCount) return std::nullopt;
  const std::u16string w(word);
  const long length = static_cast<long>(word.size());
  switch (mode) {
    case 0:
      return w + std::u16string(kAnyRun);
    case 1:
      return std::u16string(kAnyRun) + w;
    case 2:
      return std::u16string(kAnyRun) + w + std::u16string(kAnyRun);
    default:
      break;
  }
  // Modes 3 to 9 give N = 2 to 8: "そう" with mode 5 has N = 4 and gets two wildcards.
  if (mode <= 9) return w + Copies((mode - 1) - length);  // N = mode - 1
  return Copies((mode - 8) - length) + w;                 // N = mode - 8
}

}  // namespace tovanel::search
