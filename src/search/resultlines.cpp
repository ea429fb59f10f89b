#include "search/resultlines.h"

#include "dictionary/bigbuffer.h"
#include "search/kana.h"

#include <cstdint>
#include <cstring>

namespace tovanel::search {

namespace {

// Four code units at a time, on text just written and so still in the cache. A 16-bit lane
// of x is zero exactly when (x - 1) borrows into its top bit where x's was clear.
bool HoldsLineBreak(const char16_t* at, std::size_t length) {
  constexpr std::uint64_t kOnes = 0x0001'0001'0001'0001;
  constexpr std::uint64_t kTops = 0x8000'8000'8000'8000;
  const auto any_zero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kTops) != 0; };
  const char16_t* const end = at + length;
  for (; end - at >= 4; at += 4) {
    std::uint64_t units = 0;
    std::memcpy(&units, at, sizeof units);
    if (any_zero(units ^ (kOnes * u'\n')) || any_zero(units ^ (kOnes * u'\r'))) return true;
  }
  for (; at < end; ++at)
    if (*at == u'\n' || *at == u'\r') return true;
  return false;
}

}  // namespace

void ResultLines::NoteLineBreaks(const char16_t* line, std::size_t length) {
  if (!m_line_breaks) m_line_breaks = HoldsLineBreak(line, length);
}

char16_t* ResultLines::Append(std::size_t length) {
  dictionary::LargeU16String& text = m_joined ? m_later_text : m_text;
  const std::size_t base = m_joined ? m_text.size() : 0;
  const std::size_t at = text.size();
  if (at + length > text.capacity()) {
    // The text of a big result is tens of megabytes, written once from end to end.
    text.reserve(std::max<std::size_t>(2 * text.capacity(), at + length + 4096));
  }
  text.resize(at + length);
  m_lines.push_back(Entry{base + at, length});
  return text.data() + at;
}

void ResultLines::Reserve(std::size_t lines, std::size_t text_units) {
  dictionary::LargeU16String& text = m_joined ? m_later_text : m_text;
  text.reserve(text.size() + text_units);
  m_lines.reserve(m_lines.size() + lines);
}

void ResultLines::TakeLines(ResultLines&& later) {
  if (m_joined || later.m_joined) {
    // Only one text can follow this one's: the rest is copied.
    Reserve(later.Count(), later.m_text.size() + later.m_later_text.size());
    for (std::size_t i = 0; i < later.Count(); ++i) Add(later.Line(i));
    later = ResultLines();
    return;
  }
  const std::size_t base = m_text.size();
  m_lines.reserve(m_lines.size() + later.m_lines.size());
  for (const Entry& entry : later.m_lines) {
    m_lines.push_back(Entry{base + entry.offset, entry.length});
  }
  m_later_text = std::move(later.m_text);
  m_line_breaks = m_line_breaks || later.m_line_breaks;
  m_joined = true;
  later = ResultLines();
}

void ResultLines::Add(std::u16string_view line) {
  char16_t* out = Append(line.size());
  line.copy(out, line.size());
  NoteLineBreaks(out, line.size());
}

void ResultLines::AddWithReading(std::u16string_view reading, std::u16string_view match) {
  char16_t* const start = Append(reading.size() + 1 + match.size());
  char16_t* out = start;
  out += ToHiraganaInto(reading, out);
  *out++ = u' ';
  match.copy(out, match.size());
  NoteLineBreaks(start, static_cast<std::size_t>(out - start) + match.size());
}

void ResultLines::Reorder(const std::vector<std::size_t>& order) {
  dictionary::LargeVector<Entry> reordered;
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
