/*
 * Presents a `ResultBox` to assistive technology as one run of text addressed by integer offsets,
 * while the box itself works in rows and columns. `OffsetOf` and `PositionOf` convert between the
 * two through a table of row starts that is rebuilt when the box's text version changes, and the
 * text, selection, caret and geometry queries go through them. Each row break counts as one
 * character. In the other direction, a notifier object watches the viewport's paint events and
 * announces caret and selection changes. A factory registered by `Install` is what lets Qt obtain
 * the interface for a box.
 */
#include "ui/resultboxaccessible.h"

#include "ui/utf16.h"

#include <QAccessible>
#include <QEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace tovanel::ui {

namespace {

using Position = ResultBox::Position;

const QString kCaretNotifierName = QStringLiteral("tovanel-caret-notifier");

// Tells assistive technology where the caret and the selection went, so that a screen
// reader follows the arrow keys. The box repaints after every change of either, so its
// viewport's paint events are the moment to compare; nothing is computed while no
// assistive technology listens.
class CaretNotifier : public QObject {
 public:
  // The box is the parent, so the notifier is destroyed with it and `m_box` needs no check.
  // Starting from the current caret and anchor means that the first paint announces nothing unless
  // one of them has moved since.
  explicit CaretNotifier(ResultBox* box) : QObject(box), m_box(box) {
    setObjectName(kCaretNotifierName);
    box->viewport()->installEventFilter(this);
    m_cursor = box->CursorPosition();
    m_anchor = box->AnchorPosition();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees the event before the viewport does; the base class's result, false, lets the
    // painting go ahead.
    if (event->type() == QEvent::Paint && QAccessible::isActive()) Compare();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Compare() {
    const Position cursor = m_box->CursorPosition();
    const Position anchor = m_box->AnchorPosition();
    if (cursor == m_cursor && anchor == m_anchor) return;
    // Read before the stored positions are overwritten: a selection that has just been dropped
    // must be announced too, and afterwards nothing would show that there had been one.
    const bool had_selection = m_cursor != m_anchor;
    m_cursor = cursor;
    m_anchor = anchor;
    // Asked anew each time: Qt owns the interface and may replace it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(m_box);
    QAccessibleTextInterface* text = node != nullptr ? node->textInterface() : nullptr;
    if (text == nullptr) return;
    const int offset = text->cursorPosition();
    QAccessibleTextCursorEvent moved(m_box, offset);
    QAccessible::updateAccessibility(&moved);
    // With the selection gone, `start` and `end` both stay at the caret's offset, so the event
    // carries an empty range.
    if (had_selection || cursor != anchor) {
      int start = offset;
      int end = offset;
      if (cursor != anchor) text->selection(0, &start, &end);
      QAccessibleTextSelectionEvent selected(m_box, start, end);
      QAccessible::updateAccessibility(&selected);
    }
  }

  ResultBox* m_box;
  Position m_cursor;
  Position m_anchor;
};

QAccessibleInterface* CreateResultBoxAccessible(const QString&, QObject* object) {
  // ResultBox has no meta-object of its own, so its class name is not the key to look at.
  if (auto* box = dynamic_cast<ResultBox*>(object)) return new ResultBoxAccessible(box);
  // Null means that this factory has nothing for the object, and Qt goes on to look elsewhere.
  return nullptr;
}

// Offsets are summed as `std::size_t` and narrowed last; a text longer than an int can count gives
// INT_MAX instead of wrapping to a negative offset.
int ToInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

}  // namespace

ResultBoxAccessible::ResultBoxAccessible(ResultBox* box)
    : QAccessibleWidget(box, QAccessible::EditableText) {
  // One per box, whichever interface Qt asks for first. Found by name: without a
  // meta-object of its own, findChild<CaretNotifier*> would take any child for one.
  if (box->findChild<QObject*>(kCaretNotifierName, Qt::FindDirectChildrenOnly) == nullptr)
    new CaretNotifier(box);
}

void ResultBoxAccessible::Install() {
  // Installing twice would only ask the same factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(CreateResultBoxAccessible);
    return true;
  }();
  (void)installed;
}

void* ResultBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The caller gets a bare `void*` and reads it as a `QAccessibleTextInterface*`, so the cast has
  // to select that base here; plain `this` could point to a different base subobject.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ResultBoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.editable = true;
  state.selectableText = true;
  return state;
}

// The offset at which each row starts. Building it walks all rows, so it is kept until the text
// version changes; the reference returned is good only until then. Rows "ab", "" and "cde" give 0,
// 3 and 4.
const std::vector<std::size_t>& ResultBoxAccessible::RowStarts() const {
  const ResultBox* box = Box();
  if (m_row_starts_version == box->TextVersion()) return m_row_starts;
  m_row_starts.resize(box->LineCount());
  std::size_t start = 0;
  for (std::size_t line = 0; line < box->LineCount(); ++line) {
    m_row_starts[line] = start;
    start += box->Line(line).size() + 1;
  }
  m_row_starts_version = box->TextVersion();
  return m_row_starts;
}

int ResultBoxAccessible::OffsetOf(Position position) const {
  return ToInt(RowStarts()[position.line] + position.column);
}

// Takes any int: a negative offset becomes 0 and one past the end becomes the end of the last row.
// With row starts 0, 3 and 4, offset 2 is row 0, column 2 (its end), offset 3 is the empty row 1,
// and offset 99 is the end of row 2.
Position ResultBoxAccessible::PositionOf(int offset) const {
  const std::vector<std::size_t>& starts = RowStarts();
  const std::size_t wanted = static_cast<std::size_t>(std::max(0, offset));
  // The last row that starts at or before the offset; a row's end (its line break's place)
  // belongs to the row.
  const auto after = std::upper_bound(starts.begin(), starts.end(), wanted);
  // The first start is 0 and `wanted` is never below it, so `after` is past the beginning and the
  // subtraction cannot wrap.
  const std::size_t line = static_cast<std::size_t>(after - starts.begin()) - 1;
  return {line, std::min(wanted - starts[line], Box()->Line(line).size())};
}

void ResultBoxAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  const ResultBox* box = Box();
  if (selection_index != 0 || !box->HasSelection()) return;
  *start_offset = OffsetOf(box->SelectionStart());
  *end_offset = OffsetOf(box->SelectionEnd());
}

int ResultBoxAccessible::selectionCount() const { return Box()->HasSelection() ? 1 : 0; }

// The box holds one selection, so adding one replaces the one it has.
void ResultBoxAccessible::addSelection(int start_offset, int end_offset) {
  setSelection(0, start_offset, end_offset);
}

void ResultBoxAccessible::removeSelection(int selection_index) {
  if (selection_index != 0) return;
  // Setting the caret where it already is, without keeping the anchor, brings the anchor to it and
  // so empties the selection.
  Box()->SetCursorPosition(Box()->CursorPosition());
}

// The first call places both ends at the start, the second moves only the caret, so the order
// matters. A start after the end leaves the caret before the anchor; `selection` still reports the
// smaller offset first.
void ResultBoxAccessible::setSelection(int selection_index, int start_offset, int end_offset) {
  if (selection_index != 0) return;
  Box()->SetCursorPosition(PositionOf(start_offset));
  Box()->SetCursorPosition(PositionOf(end_offset), true);
}

int ResultBoxAccessible::cursorPosition() const { return OffsetOf(Box()->CursorPosition()); }

void ResultBoxAccessible::setCursorPosition(int position) {
  Box()->SetCursorPosition(PositionOf(position));
}

QString ResultBoxAccessible::text(QAccessible::Text type) const {
  return QAccessibleWidget::text(type);
}

QString ResultBoxAccessible::text(int start_offset, int end_offset) const {
  // A negative end means the end of the text; `PositionOf` brings INT_MAX back to it. The "\n"
  // that `TextBetween` puts between rows is one character, as in the offsets.
  if (end_offset < 0) end_offset = INT_MAX;
  if (start_offset >= end_offset) return {};
  return Box()->TextBetween(PositionOf(start_offset), PositionOf(end_offset));
}

// The unit of text around `offset`, with its range in `start` and `end`. Callers check the offset
// first. Characters, words and sentences are sought within one row and never cross a break; a
// boundary type not named here is treated as a sentence.
QString ResultBoxAccessible::UnitAt(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                    int* end) const {
  const ResultBox* box = Box();
  const int count = characterCount();
  if (boundary == QAccessible::NoBoundary) {
    *start = 0;
    *end = count;
    return text(0, count);
  }
  const Position at = PositionOf(offset);
  const std::u16string_view line = box->Line(at.line);
  const int line_start = offset - ToInt(at.column);
  const bool last_line = at.line + 1 == box->LineCount();
  if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
    *start = line_start;
    *end = line_start + ToInt(line.size()) + (last_line ? 0 : 1);
    return text(*start, *end);
  }
  if (at.column == line.size()) {
    // The line break, as one character of its own; nothing after the text's end.
    *start = offset;
    *end = last_line ? offset : offset + 1;
    return last_line ? QString() : QStringLiteral("\n");
  }
  const QTextBoundaryFinder::BoundaryType type =
      boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
      : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                              : QTextBoundaryFinder::Sentence;
  const QString line_text = ToQString(line);
  QTextBoundaryFinder finder(type, line_text);
  finder.setPosition(static_cast<qsizetype>(at.column));
  // The start of the unit that holds the column, then the next boundary after that start. In "one
  // two", column 5 lies inside "two": the previous boundary is 4 and the next 7. Column 4 is
  // itself a boundary and gives the same word.
  const qsizetype unit_start =
      finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
  finder.setPosition(unit_start);
  qsizetype unit_end = finder.toNextBoundary();
  if (unit_end < 0) unit_end = line_text.size();
  *start = line_start + static_cast<int>(unit_start);
  *end = line_start + static_cast<int>(unit_end);
  return line_text.mid(unit_start, unit_end - unit_start);
}

QString ResultBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = -1;
  // -2 stands for the caret; other negative offsets fail, with both outputs left at -1.
  if (offset == -2) offset = cursorPosition();
  if (offset < 0 || offset > characterCount()) return {};
  return UnitAt(offset, boundary, start_offset, end_offset);
}

QString ResultBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                              int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = -1;
  if (offset == -2) offset = cursorPosition();
  if (offset < 0 || offset > characterCount()) return {};
  int start = 0;
  int end = 0;
  UnitAt(offset, boundary, &start, &end);
  if (start <= 0) return {};
  // The unit that holds the character just before this one's start. For words this may be a space:
  // from offset 5 in "one two" it is the " " at 3 to 4.
  return UnitAt(start - 1, boundary, start_offset, end_offset);
}

QString ResultBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                             int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = -1;
  if (offset == -2) offset = cursorPosition();
  const int count = characterCount();
  if (offset < 0 || offset > count) return {};
  int start = 0;
  int end = 0;
  UnitAt(offset, boundary, &start, &end);
  // Nothing follows the last unit, and a unit that does not reach beyond the offset would give no
  // progress.
  if (end >= count || end <= offset) return {};
  return UnitAt(end, boundary, start_offset, end_offset);
}

// The box always has at least one row, so `last` cannot wrap. The last row has no break after it
// and adds only its own length.
int ResultBoxAccessible::characterCount() const {
  const ResultBox* box = Box();
  const std::size_t last = box->LineCount() - 1;
  return ToInt(RowStarts()[last] + box->Line(last).size());
}

QRect ResultBoxAccessible::characterRect(int offset) const {
  const ResultBox* box = Box();
  const Position at = PositionOf(offset);
  // The caret's rectangle places the text's origin, margins and scrolling included.
  const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const Position cursor = box->CursorPosition();
  const int height = box->LineHeight();
  // Working back from the caret to the text's origin, which may lie off screen. With rows 20
  // pixels high and the caret in row 3 at y 10, `top` is 10 - 60 = -50, and row 5 is at -50 + 100
  // = 50.
  const int left = caret.x() - box->XOfColumn(cursor.line, cursor.column);
  const int top = caret.y() - static_cast<int>(cursor.line) * height;
  const int x = box->XOfColumn(at.line, at.column);
  // At a row's end there is no next character to measure to, so an average width stands in. The
  // rectangle below is at least one pixel wide, even where two columns share an x.
  const int next = at.column < box->Line(at.line).size()
                       ? box->XOfColumn(at.line, at.column + 1)
                       : x + box->fontMetrics().averageCharWidth();
  const QRect rect(left + x, top + static_cast<int>(at.line) * height, std::max(1, next - x),
                   height);
  return QRect(box->mapToGlobal(rect.topLeft()), rect.size());
}

int ResultBoxAccessible::offsetAtPoint(const QPoint& point) const {
  const ResultBox* box = Box();
  const QPoint local = box->viewport()->mapFromGlobal(point);
  if (!box->viewport()->rect().contains(local)) return -1;
  return OffsetOf(box->PositionAt(local));
}

// Scrolls vertically by as little as brings the start's row into view; the end index is ignored.
// The scroll bar counts rows: with 5 visible and row 20 wanted from above, the value becomes 16,
// which shows rows 16 to 20.
void ResultBoxAccessible::scrollToSubstring(int start_index, int) {
  ResultBox* box = Box();
  const int line = static_cast<int>(PositionOf(start_index).line);
  QScrollBar* vertical = box->verticalScrollBar();
  if (line < vertical->value())
    vertical->setValue(line);
  else if (line >= vertical->value() + box->VisibleRows())
    vertical->setValue(line - box->VisibleRows() + 1);
}

QString ResultBoxAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
  // Plain text: one run without attributes over the whole line.
  *start_offset = *end_offset = -1;
  if (offset < 0 || offset > characterCount()) return {};
  // Called for the range alone; the row's text that it returns is dropped.
  UnitAt(offset, QAccessible::LineBoundary, start_offset, end_offset);
  return {};
}

}  // namespace tovanel::ui
