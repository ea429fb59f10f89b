/*
 * Searches UTF-16 text backwards for one or two units and forwards for a literal, eight units a
 * step where SSE2 is there. The blocks cover only what fits whole, and a loop over single units
 * finishes the rest; without SSE2 that loop does all the work, with the same result.
 */
#include "search/unitsearch.h"

#include "dictionary/linesplit.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovanel::search {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// Needs a literal of two units or more; with exactly two the range is empty and the answer is
// true.
bool SameMiddle(const char16_t* at, std::u16string_view literal) {
  return std::equal(literal.begin() + 1, literal.end() - 1, at + 1);
}

#if defined(__SSE2__)
constexpr std::size_t kStep = 8;  // units in 16 bytes

__m128i Load(const char16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Two mask bits a unit: the first of them marks the unit.
unsigned Units(__m128i equal) { return static_cast<unsigned>(_mm_movemask_epi8(equal)); }
#endif

}  // namespace

std::size_t FindLastUnit(std::u16string_view text, char16_t unit, std::size_t low,
                         std::size_t high) {
  return FindLastUnit(text, unit, unit, low, high);
}

std::size_t FindLastUnit(std::u16string_view text, char16_t unit, char16_t other, std::size_t low,
                         std::size_t high) {
  const char16_t* const data = text.data();
  high = std::min(high, text.size());
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  const __m128i also = _mm_set1_epi16(static_cast<short>(other));
  // Blocks are taken from the top down, so the first with a hit holds the last place. With high at
  // 20 the block is 12 to 19; a hit at its unit 5 sets bits 10 and 11, and 12 + 11 / 2 gives 17.
  for (; high >= low + kStep; high -= kStep) {
    const __m128i units = Load(data + high - kStep);
    if (const unsigned found =
            Units(_mm_or_si128(_mm_cmpeq_epi16(units, wanted), _mm_cmpeq_epi16(units, also)))) {
      // The highest set bit is the second of the last unit's two.
      return high - kStep + static_cast<std::size_t>(31 - __builtin_clz(found)) / 2;
    }
  }
#endif
  for (; high > low; --high) {
    if (data[high - 1] == unit || data[high - 1] == other) return high - 1;
  }
  return kNone;
}

std::size_t FindUnits(std::u16string_view text, std::u16string_view literal, std::size_t from) {
  if (literal.size() < 2) {
    if (literal.empty()) return from <= text.size() ? from : kNone;
    if (from >= text.size()) return kNone;
    const std::size_t at = dictionary::FindUnit(text, literal.front(), from, text.size());
    return at == text.size() ? kNone : at;
  }
  if (text.size() < literal.size()) return kNone;
  const char16_t* const data = text.data();
  const std::size_t last = literal.size() - 1;
  // With 20 units of text and a literal of 3, last is 2 and end is 18: blocks start at 0 and 8,
  // and places 16 and 17 are left to the plain loop.
  const std::size_t end = text.size() - last;  // where a match may start: before this
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i first_unit = _mm_set1_epi16(static_cast<short>(literal.front()));
  const __m128i last_unit = _mm_set1_epi16(static_cast<short>(literal.back()));
  // The second load reads up to at + last + 7, which this condition keeps inside the text.
  for (; at + kStep <= end; at += kStep) {
    unsigned found = Units(_mm_and_si128(_mm_cmpeq_epi16(Load(data + at), first_unit),
                                         _mm_cmpeq_epi16(Load(data + at + last), last_unit)));
    while (found != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(found));
      const std::size_t start = at + bit / 2;
      if (SameMiddle(data + start, literal)) return start;
      // Clears both bits of the rejected unit, so that the next candidate becomes the lowest.
      found &= ~(3u << bit);
    }
  }
#endif
  for (; at < end; ++at) {
    if (data[at] == literal.front() && data[at + last] == literal.back() &&
        SameMiddle(data + at, literal)) {
      return at;
    }
  }
  return kNone;
}

}  // namespace tovanel::search
