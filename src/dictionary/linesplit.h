// The splitting rule of every list, for text of any code unit: CR LF, a lone CR or a lone LF
// ends a line, and a final line break adds no empty line. SplitLines cuts byte text with it;
// the rhyme index walks its UTF-16 text and the raw Shift-JIS file with it.
//   "a\r\nb" ⇒ "a", "b"      "a\n\rb" ⇒ "a", "", "b"      "a\r\n" ⇒ "a"
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovanel::dictionary {

// Where `unit` first occurs in text[from, to), or `to`: the string view's own find looks at one
// unit a step, and half a million lines are scanned this way several times over.
inline std::size_t FindUnit(std::u16string_view text, char16_t unit, std::size_t from,
                            std::size_t to) {
  const char16_t* const data = text.data();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  for (; i + 8 <= to; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
  }
#endif
  for (; i < to; ++i) {
    if (data[i] == unit) return i;
  }
  return to;
}

template <typename Char>
std::size_t FindUnit(std::basic_string_view<Char> text, Char unit, std::size_t from,
                     std::size_t to) {
  const std::size_t at = text.substr(0, to).find(unit, from);
  return at == std::basic_string_view<Char>::npos ? to : at;
}

template <typename Char>
class LineSplitter {
 public:
  explicit LineSplitter(std::basic_string_view<Char> text) : m_text(text) {}

  // The next line without its break, and where it starts in the text; false at the end.
  bool Next(std::basic_string_view<Char>& line, std::size_t& start) {
    if (m_next >= m_text.size()) return false;
    start = m_next;
    // The LF found last is reused until it is passed, and a CR is looked for only before it:
    // each unit is looked at about once, whether the breaks are CR LF, CR or LF.
    if (m_lf == kNone || m_lf < start) m_lf = FindUnit(m_text, Char('\n'), start, m_text.size());
    const std::size_t end = FindUnit(m_text, Char('\r'), start, m_lf);
    m_next = end + 1;
    if (end < m_text.size() && m_text[end] == Char('\r') && m_next < m_text.size() &&
        m_text[m_next] == Char('\n')) {
      ++m_next;
    }
    line = m_text.substr(start, end - start);
    return true;
  }

 private:
  std::basic_string_view<Char> m_text;
  std::size_t m_next = 0;
  static constexpr std::size_t kNone = std::basic_string_view<Char>::npos;
  std::size_t m_lf = kNone;  // the next LF at or after the last line's start, or the text's end
};

}  // namespace tovanel::dictionary
