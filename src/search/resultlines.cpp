#include "search/resultlines.h"

#include "dictionary/bigbuffer.h"
#include "search/kana.h"

namespace tovanel::search {

char16_t* ResultLines::Append(std::size_t length) {
  const std::size_t at = m_text.size();
  if (at + length > m_text.capacity()) {
    // Grow by doubling into fresh huge-page-backed room: the text of a big result is
    // tens of megabytes, written once from end to end.
    dictionary::GrowLarge(m_text, std::max<std::size_t>(2 * m_text.capacity(), at + length + 4096));
  }
  m_text.resize(at + length);
  m_lines.push_back(Entry{at, length});
  return m_text.data() + at;
}

void ResultLines::Add(std::u16string_view line) {
  char16_t* out = Append(line.size());
  line.copy(out, line.size());
}

void ResultLines::AddWithReading(std::u16string_view reading, std::u16string_view match) {
  char16_t* out = Append(reading.size() + 1 + match.size());
  out += ToHiraganaInto(reading, out);
  *out++ = u' ';
  match.copy(out, match.size());
}

void ResultLines::Reorder(const std::vector<std::size_t>& order) {
  std::vector<Entry> reordered;
  reordered.reserve(order.size());
  for (const std::size_t index : order) reordered.push_back(m_lines[index]);
  m_lines = std::move(reordered);
}

std::u16string ResultLines::JoinedText() const {
  std::u16string text;
  std::size_t size = 0;
  for (const Entry& entry : m_lines) size += entry.length + 2;
  text.reserve(size);
  for (std::size_t i = 0; i < Count(); ++i) {
    text += Line(i);
    text += u"\r\n";
  }
  return text;
}

}  // namespace tovanel::search
