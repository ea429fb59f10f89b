// `LineStore`: the rows of the result box. A search's lines stay where the search put them,
// in one text with a table of lines; a row is copied out into a string of its own only when
// the user edits it, so that showing half a million lines costs no allocation per line.
// A line that holds line breaks (CR LF, LF or CR) is several rows, each a piece of it.
#pragma once

#include "search/resultlines.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::ui {

class LineStore {
 public:
  // One empty row.
  LineStore() = default;
  // The rows of the lines of `base`, then one empty row: the text after the last line break.
  //   {"a", "b\r\nc"} ⇒ rows "a", "b", "c", ""
  explicit LineStore(search::ResultLines base);

  // Never 0.
  std::size_t Count() const { return m_edited ? m_refs.size() : m_base.Count() + 1; }
  // Valid until the next change to the store.
  std::u16string_view Line(std::size_t index) const {
    if (!m_edited) return index < m_base.Count() ? m_base.Line(index) : std::u16string_view();
    const std::size_t ref = m_refs[index];
    if (ref & kOwned) return m_owned[ref & kIndex];
    if (ref & kPiece) {
      const Piece& piece = m_pieces[ref & kIndex];
      return m_base.Line(piece.line).substr(piece.offset, piece.length);
    }
    return m_base.Line(ref);
  }

  // Line `index` as a string the caller may change; a line of the search is copied first.
  std::u16string& Edit(std::size_t index);
  // Puts `lines` before line `index` (Count() puts them at the end).
  void Insert(std::size_t index, std::vector<std::u16string> lines);
  // Removes the lines [first, last).
  void Erase(std::size_t first, std::size_t last);

 private:
  // A reference with the first bit set names a string of m_owned, with the second a piece of
  // a line of m_base, with neither a whole line of m_base.
  static constexpr std::size_t kOwned = ~(~std::size_t{0} >> 1);
  static constexpr std::size_t kPiece = kOwned >> 1;
  static constexpr std::size_t kIndex = ~(kOwned | kPiece);

  // A row of a line that holds line breaks.
  struct Piece {
    std::size_t line;
    std::size_t offset;
    std::size_t length;
  };

  // The table of references is made at the first change only: until then line i is line i
  // of the search, and a result shown but never edited costs nothing more.
  void MakeReferences();
  std::size_t Own(std::u16string text);

  search::ResultLines m_base;
  bool m_edited = false;
  std::vector<std::size_t> m_refs;
  std::vector<Piece> m_pieces;
  std::vector<std::u16string> m_owned;
  // Slots of m_owned no line refers to any more, for reuse.
  std::vector<std::size_t> m_free;
};

}  // namespace tovanel::ui
