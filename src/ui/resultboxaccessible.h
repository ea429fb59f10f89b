// What a screen reader sees of the result box: an editable multi-line text with its lines,
// caret and selection (QAccessibleTextInterface), and notices of caret and selection moves.
// Offsets count UTF-16 units of the box's lines joined by "\n"; a table of where each row
// starts, made again after the text changes, turns rows into offsets and back without
// walking the rows.
#pragma once

#include "ui/resultbox.h"

#include <QAccessibleWidget>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovanel::ui {

class ResultBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ResultBoxAccessible(ResultBox* box);

  // Makes Qt describe every ResultBox through this class; the program calls it once at
  // start, and again does no harm.
  static void Install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;

  // QAccessibleTextInterface
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  int selectionCount() const override;
  void addSelection(int start_offset, int end_offset) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start_offset, int end_offset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(QAccessible::Text type) const override;
  QString text(int start_offset, int end_offset) const override;
  // Line boundaries include the line's "\n"; word, sentence and character boundaries never
  // reach across a line. These read only the lines concerned, never the whole text.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                           int* end_offset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                          int* end_offset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                       int* end_offset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start_index, int end_index) override;
  QString attributes(int offset, int* start_offset, int* end_offset) const override;

 private:
  ResultBox* Box() const { return static_cast<ResultBox*>(widget()); }
  // Where each row starts, for the box's current text.
  const std::vector<std::size_t>& RowStarts() const;
  int OffsetOf(ResultBox::Position position) const;
  // Offsets past the end give the end of the text.
  ResultBox::Position PositionOf(int offset) const;
  // The unit of `boundary` that holds `offset`, as [start, end) in offsets.
  QString UnitAt(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const;

  mutable std::vector<std::size_t> m_row_starts;
  mutable std::uint64_t m_row_starts_version = ~std::uint64_t{0};
};

}  // namespace tovanel::ui
