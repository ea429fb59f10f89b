// `ResultLines`: the lines one search gathers, held as one text and a table of where each
// line lies in it, so that half a million results cost two allocations, not half a million.
#pragma once

#include "dictionary/bigbuffer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanel::search {

class ResultLines {
 public:
  ResultLines() = default;
  ResultLines(const ResultLines&) = default;
  ResultLines& operator=(const ResultLines&) = default;
  ResultLines(ResultLines&&) noexcept = default;
  // Lets go of what this held: a string's own move assignment from a short (empty) string
  // keeps its buffer, which for a result of every line is tens of megabytes held on to.
  ResultLines& operator=(ResultLines&& other) noexcept {
    ResultLines taken(std::move(other));
    m_text.swap(taken.m_text);
    m_later_text.swap(taken.m_later_text);
    m_lines.swap(taken.m_lines);
    std::swap(m_line_breaks, taken.m_line_breaks);
    std::swap(m_joined, taken.m_joined);
    return *this;
  }
  ~ResultLines() = default;

  std::size_t Count() const { return m_lines.size(); }
  bool Empty() const { return m_lines.empty(); }
  // Whether a line holds a CR or an LF, noted as the lines are added: a box that shows each
  // line as one row needs no scan of the whole text to know.
  bool HoldsLineBreaks() const { return m_line_breaks; }
  std::u16string_view Line(std::size_t index) const {
    const Entry& entry = m_lines[index];
    const char16_t* const text = entry.offset < m_text.size()
                                     ? m_text.data() + entry.offset
                                     : m_later_text.data() + (entry.offset - m_text.size());
    return std::u16string_view(text, entry.length);
  }

  // Room for `lines` more lines of `text_units` code units in all, taken at once, so that
  // the text is not moved (and for a moment held twice) as it grows.
  void Reserve(std::size_t lines, std::size_t text_units);

  void Add(std::u16string_view line);
  // The line of a match that has a reading: the reading in hiragana, a space, the match.
  //   ("ソウメン", "素麺,名詞,ソウメン,") ⇒ "そうめん 素麺,名詞,ソウメン,"
  void AddWithReading(std::u16string_view reading, std::u16string_view match);

  // Takes in `later`'s lines after these, its text as it is (no copy): two threads can each
  // build half of a result. Lines added afterwards go after them.
  void TakeLines(ResultLines&& later);

  // Puts line order[i] at place i; `order` is a permutation of 0..Count()-1.
  void Reorder(const std::vector<std::size_t>& order);

  // The text of the result box: every line followed by CR LF; no lines give "".
  std::u16string JoinedText() const;

 private:
  struct Entry {
    std::size_t offset;
    std::size_t length;
  };
  char16_t* Append(std::size_t length);

  void NoteLineBreaks(const char16_t* line, std::size_t length);

  // A line's offset counts in m_text, then on in m_later_text (the text of lines taken in
  // and of lines added after them).
  dictionary::LargeU16String m_text;
  dictionary::LargeU16String m_later_text;
  dictionary::LargeVector<Entry> m_lines;
  bool m_line_breaks = false;
  bool m_joined = false;  // m_text is closed: lines go on in m_later_text
};

}  // namespace tovanel::search
