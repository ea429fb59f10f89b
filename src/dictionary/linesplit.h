// The splitting rule of every list, for text of any code unit: CR LF, a lone CR or a lone LF
// ends a line, and a final line break adds no empty line. SplitLines cuts byte text with it;
// the rhyme index walks its UTF-16 text and the raw Shift-JIS file with it.
//   "a\r\nb" ⇒ "a", "b"      "a\n\rb" ⇒ "a", "", "b"      "a\r\n" ⇒ "a"
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tovanel::dictionary {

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
    if (m_lf == kNone || m_lf < start) {
      m_lf = m_text.find(Char('\n'), start);
      if (m_lf == std::basic_string_view<Char>::npos) m_lf = m_text.size();
    }
    const std::size_t end = std::min(m_lf, m_text.substr(0, m_lf).find(Char('\r'), start));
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
