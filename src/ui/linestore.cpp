/*
 * Keeps the rows as a table of tagged numbers over the search's untouched text, so that inserting,
 * erasing or editing a row changes the table and not the text. The constructor (for lines that
 * hold breaks) or the first change builds the table; from then on Line follows a row's number to a
 * whole line, a piece of one or an owned string. Erased rows give their owned slots back through
 * m_free, and Own fills those before it grows m_owned.
 */
#include "ui/linestore.h"

namespace tovanel::ui {

namespace {

bool HoldsLineBreak(std::u16string_view line) {
  return line.find_first_of(u"\r\n") != std::u16string_view::npos;
}

}  // namespace

LineStore::LineStore(search::ResultLines base) : m_base(std::move(base)) {
  if (!m_base.HoldsLineBreaks()) return;
  std::size_t first_broken = 0;
  while (first_broken < m_base.Count() && !HoldsLineBreak(m_base.Line(first_broken)))
    ++first_broken;
  if (first_broken == m_base.Count()) return;
  m_refs.reserve(m_base.Count() + 1);
  for (std::size_t i = 0; i < m_base.Count(); ++i) {
    const std::u16string_view line = m_base.Line(i);
    if (i < first_broken || !HoldsLineBreak(line)) {
      m_refs.push_back(i);
      continue;
    }
    std::size_t start = 0;
    // Runs one step past the end, so that the text after the last break becomes a piece too:
    // "b\r\nc" gives the pieces (0, 1) and (3, 1), and a line that ends in a break gives an empty
    // last piece.
    for (std::size_t at = 0; at <= line.size(); ++at) {
      if (at < line.size() && line[at] != u'\r' && line[at] != u'\n') continue;
      m_refs.push_back(m_pieces.size() | kPiece);
      m_pieces.push_back(Piece{i, start, at - start});
      if (at + 1 < line.size() && line[at] == u'\r' && line[at + 1] == u'\n') ++at;
      start = at + 1;
    }
  }
  m_refs.push_back(Own(std::u16string()));
  m_edited = true;
}

void LineStore::MakeReferences() {
  if (m_edited) return;
  m_refs.resize(m_base.Count());
  for (std::size_t i = 0; i < m_refs.size(); ++i) m_refs[i] = i;
  m_refs.push_back(Own(std::u16string()));
  m_edited = true;
}

std::size_t LineStore::Own(std::u16string text) {
  if (m_free.empty()) {
    m_owned.push_back(std::move(text));
    return (m_owned.size() - 1) | kOwned;
  }
  const std::size_t slot = m_free.back();
  m_free.pop_back();
  m_owned[slot] = std::move(text);
  return slot | kOwned;
}

std::u16string& LineStore::Edit(std::size_t index) {
  MakeReferences();
  std::size_t& ref = m_refs[index];
  // Own may grow m_owned but leaves m_refs alone, so `ref` stays valid across the call.
  if (!(ref & kOwned)) ref = Own(std::u16string(Line(index)));
  return m_owned[ref & kIndex];
}

void LineStore::Insert(std::size_t index, std::vector<std::u16string> lines) {
  MakeReferences();
  std::vector<std::size_t> refs;
  refs.reserve(lines.size());
  for (std::u16string& line : lines) refs.push_back(Own(std::move(line)));
  m_refs.insert(m_refs.begin() + static_cast<std::ptrdiff_t>(index), refs.begin(), refs.end());
}

void LineStore::Erase(std::size_t first, std::size_t last) {
  if (first == last) return;
  MakeReferences();
  for (std::size_t i = first; i < last; ++i) {
    if (!(m_refs[i] & kOwned)) continue;
    const std::size_t slot = m_refs[i] & kIndex;
    // Frees the memory too: a removed line may have been long.
    std::u16string().swap(m_owned[slot]);
    m_free.push_back(slot);
  }
  m_refs.erase(m_refs.begin() + static_cast<std::ptrdiff_t>(first),
               m_refs.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace tovanel::ui
