/*
 * Shows rows of text in a scrolling box where they can be selected, edited and copied, either
 * plain or as tab-separated columns under a row of headings. A place in the text is a row number
 * and a column counted in UTF-16 code units; XOfColumn and ColumnAtX turn columns into pixels and
 * back for painting, the mouse, the caret and input methods. Both build on ColumnRuns for rows
 * laid out in columns and on the cached ChunkEdges for long rows. Edits go through RemoveSelection
 * and InsertText, which call TextChanged to drop that cache; the scroll bars are then updated and
 * MoveCursor places the caret. SetLinesInColumns calls SetLines first, since that clears the
 * columns of the text before.
 */
#include "ui/resultbox.h"

#include "ui/utf16.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <functional>

namespace tovanel::ui {

namespace {

// Pixels left blank at the viewport's edges. Row coordinates start after it, so code going between
// a row's x and the viewport's x adds or takes off both this and the horizontal scroll value.
constexpr int kMargin = 2;
// Code units of a chunk of a long row; a row no longer than this is measured whole.
constexpr std::size_t kChunk = 256;
// Long rows whose chunk edges are kept; more are measured again when drawn.
constexpr std::size_t kKeptRows = 256;
// Rows whose fields set the width of the columns.
constexpr std::size_t kMeasuredColumnRows = 20000;
// Code units around the caret an input method is shown of a row.
constexpr std::size_t kSurrounding = 1024;

// Room between two columns: one and a half ideographic spaces.
int ColumnGap(const QFontMetrics& metrics) { return metrics.horizontalAdvance(u'\u3000') * 3 / 2; }

// True for the second unit of a surrogate pair. A caret or a chunk edge placed right before such a
// unit would split one character in two.
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Characters of one class form a word for double-click and Ctrl+arrow.
int CharClass(char16_t unit) {
  const QChar c(unit);
  if (c.isSpace()) return 0;
  // A lone surrogate has no letter category of its own, so both halves count as word characters; a
  // class boundary thus never falls inside a pair.
  if (c.isLetterOrNumber() || c == u'_' || c.isHighSurrogate() || c.isLowSurrogate()) return 1;
  return 2;
}

// Chunk k of a row starts at k * kChunk, or one later so as not to split a surrogate pair;
// past the end it is the row's end.
std::size_t ChunkStart(std::u16string_view row, std::size_t k) {
  // With row[256] a low surrogate, chunk 1 starts at 257 and chunk 0 holds 257 units; otherwise
  // chunk 1 starts at 256.
  const std::size_t start = k * kChunk;
  if (start >= row.size()) return row.size();
  return IsLowSurrogate(row[start]) ? start + 1 : start;
}

// The chunk that holds `column` (the last for the row's end).
std::size_t ChunkOf(std::u16string_view row, std::size_t column, std::size_t chunks) {
  // The division can be one too high in two cases. A row of 512 units has chunks 0 and 1, and its
  // end, column 512, gives 2, which the minimum brings to 1. Where a pair moved the start of chunk
  // 1 to 257, column 256 gives 1 and the next line steps back to 0.
  std::size_t k = std::min(column / kChunk, chunks - 1);
  if (k > 0 && column < ChunkStart(row, k)) --k;
  return k;
}

// "a\r\nb\rc\nd" ⇒ {"a", "b", "c", "d"}
std::vector<std::u16string> SplitPieces(const QString& text) {
  // Starting with one empty piece keeps the result from ever being empty: "" gives {""} and "a\n"
  // gives {"a", ""}. InsertText relies on there being a front and a back.
  std::vector<std::u16string> pieces(1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit == u'\r' || unit == u'\n') {
      if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      pieces.emplace_back();
    } else {
      pieces.back() += unit;
    }
  }
  return pieces;
}

// The column headings' row: drawn by the box, in step with its columns and scrolling.
class HeadingRow : public QWidget {
 public:
  // The painting is handed in as a function because the box holds the column stops and the scroll
  // position; this widget only supplies the surface.
  HeadingRow(QWidget* parent, std::function<void(QPainter&)> paint)
      : QWidget(parent), m_paint(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_paint(painter);
  }

 private:
  std::function<void(QPainter&)> m_paint;
};

// A narrowed column keeps at least this many ideographic spaces of room.
constexpr int kLeastNarrowedEms = 6;

}  // namespace

ResultBox::ResultBox(QWidget* parent) : QAbstractScrollArea(parent) {
  // Owned by the box as its child. It stays hidden until SetLinesInColumns is given headings.
  m_heading_row = new HeadingRow(this, [this](QPainter& painter) { PaintHeadings(painter); });
  m_heading_row->hide();
  // Bars that are always shown keep the viewport's size independent of the text, so computing
  // their ranges from that size cannot make a bar appear and change it again.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  UpdateScrollBars();
}

void ResultBox::SetLines(search::ResultLines lines) {
  // Empty stops make ColumnRuns return nothing, which puts measuring and drawing back on the plain
  // path before the new rows arrive.
  m_stops.clear();
  m_widths.clear();
  m_highlight = nullptr;
  if (!m_columns.headings.isEmpty()) {
    setViewportMargins(0, 0, 0, 0);
    m_heading_row->hide();
  }
  m_columns = {};
  // Assistive technology hears that the text was replaced; nothing is copied while none
  // listens.
  const bool tell = QAccessible::isActive();
  // Taken before m_lines is replaced, as the old text is gone afterwards.
  const QString removed = tell ? AccessibleExcerpt() : QString();
  m_lines = LineStore(std::move(lines));
  TextChanged();
  // The old positions may lie beyond the new text, so caret and anchor go to its start before
  // anything is measured or painted from them.
  m_cursor = m_anchor = Position{};
  m_goal_x = -1;
  MeasureContentWidth();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (tell) {
    QAccessibleTextUpdateEvent replaced(this, 0, removed, AccessibleExcerpt());
    QAccessible::updateAccessibility(&replaced);
  }
}

QString ResultBox::AccessibleExcerpt() const {
  // A whole-dictionary result is tens of megabytes; a screen reader speaks the start and
  // reads the rest through the text interface.
  constexpr std::size_t kMost = 65536;
  // Whole rows are counted with one unit for each line break until the next would reach the limit,
  // then part of that row fills what is left. Two rows of 40000 units: the first takes 40001, so
  // the end falls in the second at column 65536 - 40001 = 25535.
  Position end{0, 0};
  std::size_t length = 0;
  for (; end.line + 1 < m_lines.Count(); ++end.line) {
    const std::size_t row = m_lines.Line(end.line).size();
    if (length + row >= kMost) break;
    length += row + 1;
  }
  end.column = std::min(m_lines.Line(end.line).size(), kMost - std::min(length, kMost));
  return TextBetween(Position{}, end);
}

void ResultBox::SetLinesInColumns(search::ResultLines lines, Highlighter highlight,
                                  Columns columns) {
  // Must come first: it clears the stops, widths, headings and highlighter that are set below.
  SetLines(std::move(lines));
  // Each column as wide as its widest field among the first rows: enough to align what the
  // eye takes in, at a bounded cost for a result of every dictionary line.
  std::vector<int> widths;
  const std::size_t rows = std::min<std::size_t>(m_lines.Count(), kMeasuredColumnRows);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::u16string_view row = m_lines.Line(i);
    // ColumnRuns does not lay out rows this long in columns, so their fields have no say in the
    // widths.
    if (row.size() > kChunk) continue;
    std::size_t field = 0;
    std::size_t start = 0;
    // Runs one past the last unit so that the row's end closes the last field as a tab would:
    // "ab\tc" gives the fields 0 to 2 and 3 to 4.
    for (std::size_t at = 0; at <= row.size(); ++at) {
      if (at < row.size() && row[at] != u'\t') continue;
      if (widths.size() <= field) widths.push_back(0);
      widths[field] = std::max(widths[field], EstimatedWidth(row.substr(start, at - start)));
      ++field;
      start = at + 1;
    }
  }
  // A heading wider than its fields widens the column, and a heading without any fields under it
  // gets a column of its own.
  for (qsizetype i = 0; i < columns.headings.size(); ++i) {
    if (widths.size() <= static_cast<std::size_t>(i)) widths.push_back(0);
    widths[static_cast<std::size_t>(i)] =
        std::max(widths[static_cast<std::size_t>(i)], EstimatedWidth(ToU16(columns.headings[i])));
  }
  m_widths = std::move(widths);
  m_columns = std::move(columns);
  if (!m_columns.headings.isEmpty()) {
    // Opens a strip above the viewport for the headings; its height must match the one
    // PlaceHeadings gives the heading row.
    setViewportMargins(0, LineHeight() + 2 * kMargin, 0, 0);
    m_heading_row->setAccessibleName(m_columns.headings.join(u'、'));
    m_heading_row->show();
  }
  m_highlight = std::move(highlight);
  LayOutColumns();
}

// Turns the column widths into stops, giving the narrowed column the room the others leave. Widths
// 100, 400 and 50 with the second narrowed, an ideographic space of 16 (so a gap of 24) and a
// viewport of 404: the others take 198, the room is 404 - 4 - 198 - 24 = 178, above the least of
// 96, and the stops become 0, 124, 326 and 400. It works from m_widths alone, so it can run again
// on each resize.
void ResultBox::LayOutColumns() {
  const int gap = ColumnGap(fontMetrics());
  const auto narrowed = static_cast<std::size_t>(m_columns.narrowed);
  // Zero means that no column is narrowed; ColumnRuns and the stops below test for it.
  m_narrowed_width = 0;
  if (m_columns.narrowed >= 0 && narrowed < m_widths.size()) {
    int others = 0;
    for (std::size_t i = 0; i < m_widths.size(); ++i)
      if (i != narrowed) others += m_widths[i] + gap;
    const int least = fontMetrics().horizontalAdvance(u'\u3000') * kLeastNarrowedEms;
    const int room = viewport()->width() - 2 * kMargin - others - gap;
    // Never wider than its widest measured field, and never squeezed below the least width: in a
    // small window the columns then reach past the edge and are scrolled to.
    m_narrowed_width = std::min(m_widths[narrowed], std::max(least, room));
  }
  // There is one stop more than there are widths; the last is the end of all columns, gap
  // included, and serves as the content width.
  m_stops.assign(1, 0);
  for (std::size_t i = 0; i < m_widths.size(); ++i) {
    const int width = i == narrowed && m_narrowed_width > 0 ? m_narrowed_width : m_widths[i];
    m_stops.push_back(m_stops.back() + width + gap);
  }
  // Rows cut short are as wide as the columns; others may reach beyond them.
  m_content_width =
      m_narrowed_width > 0 ? m_stops.back() : std::max(m_content_width, m_stops.back());
  PlaceHeadings();
  UpdateScrollBars();
  viewport()->update();
}

void ResultBox::PlaceHeadings() {
  if (m_columns.headings.isEmpty()) return;
  // The viewport's geometry is in the box's coordinates, as is the heading row's. Sharing its x
  // and width keeps the headings in line with the columns below.
  const QRect area = viewport()->geometry();
  const int height = LineHeight() + 2 * kMargin;
  m_heading_row->setGeometry(area.x(), area.y() - height, area.width(), height);
  m_heading_row->update();
}

void ResultBox::PaintHeadings(QPainter& painter) const {
  const QRect area = m_heading_row->rect();
  painter.fillRect(area, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.setPen(palette().color(QPalette::ButtonText));
  QFont strong = StrongFont();
  painter.setFont(strong);
  // The same offset as in paintEvent, so that headings move with their columns when scrolled
  // sideways.
  const int left = kMargin - horizontalScrollBar()->value();
  const int baseline = kMargin + fontMetrics().ascent();
  for (qsizetype i = 0; i < m_columns.headings.size(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (at >= m_stops.size()) break;
    painter.drawText(left + m_stops[at], baseline, m_columns.headings[i]);
  }
}

// Looks for the run that ColumnRuns marked as cut and compares its field number with the one asked
// for. Rows not laid out in columns have no runs and give false.
bool ResultBox::FieldCutShort(std::size_t line, std::size_t field) const {
  for (const Run& run : ColumnRuns(line)) {
    if (!run.cut) continue;
    // The run's field: how many tabs lie before it.
    const std::u16string_view row = m_lines.Line(line);
    const auto tabs = static_cast<std::size_t>(
        std::count(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(run.begin), u'\t'));
    if (tabs == field) return true;
  }
  return false;
}

QFont ResultBox::StrongFont() const {
  QFont strong = font();
  strong.setBold(true);
  return strong;
}

// Splits a row into the pieces that are drawn at one x in one font; the tabs between fields belong
// to no run. An empty result means the row is not laid out in columns, and callers then take the
// plain path. XOfColumn and DrawRow both use these runs, which keeps the caret and the selection
// on the drawn text.
std::vector<ResultBox::Run> ResultBox::ColumnRuns(std::size_t line) const {
  const std::u16string_view row = m_lines.Line(line);
  if (m_stops.empty() || row.size() > kChunk) return {};
  std::vector<std::pair<std::size_t, std::size_t>> strong;
  // The pairs are read as half-open ranges of code units within this row: from is highlighted, to
  // is not.
  if (m_highlight) strong = m_highlight(row);
  const QFontMetricsF plain(font());
  const QFontMetricsF bold(StrongFont());
  const int gap = ColumnGap(fontMetrics());
  std::vector<Run> runs;
  int x = 0;
  std::size_t field = 0;
  std::size_t at = 0;
  bool after_cut = false;
  // The bound includes the row's size so that a tab at the very end still yields an empty last
  // field. After the last field, at becomes size + 1 and the loop ends.
  while (at <= row.size()) {
    std::size_t end = row.find(u'\t', at);
    if (end == std::u16string_view::npos) end = row.size();
    // A field wider than its column pushes the rest to the right, never over each other; a
    // field cut short ends at its column's edge.
    if (field > 0) {
      const int stop = field < m_stops.size() ? m_stops[field] : 0;
      // With the stop at 124 and a gap of 24, a field ending at 100 leaves the next one at 124,
      // while one ending at 150 pushes it to 162. A field beyond the known stops gets stop 0 and
      // so simply follows the one before it.
      x = after_cut ? stop : std::max(stop, x + gap / 2);
    }
    after_cut = false;
    if (m_narrowed_width > 0 && field == static_cast<std::size_t>(m_columns.narrowed)) {
      const int width = qRound(plain.horizontalAdvance(ToQString(row.substr(at, end - at))));
      if (width > m_narrowed_width) {
        // A field cut short is one plain run over its whole text, without its highlights; DrawRow
        // shortens it to the column's width.
        runs.push_back({at, end, x, false, true});
        x += m_narrowed_width;
        after_cut = true;
        ++field;
        at = end + 1;
        continue;
      }
    }
    std::size_t piece = at;
    // The second condition lets an empty field through once, giving it an empty run where the
    // caret can stand; the break below then ends the loop. It also means that a row laid out in
    // columns has at least one run, even when the row is empty.
    while (piece < end || (piece == at && at == end)) {
      // Up to the next highlight edge within the field.
      std::size_t next = end;
      bool is_strong = false;
      // A field of units 0 to 10 with a highlight from 3 to 5 comes out as the runs 0 to 3, 3 to 5
      // (strong) and 5 to 10.
      for (const auto& [from, to] : strong) {
        if (from <= piece && piece < to) {
          is_strong = true;
          next = std::min(next, to);
        } else if (from > piece) {
          next = std::min(next, from);
        }
      }
      runs.push_back({piece, next, x, is_strong});
      const QString text = ToQString(row.substr(piece, next - piece));
      // Rounded for each run in the run's own font. XOfColumn measures the same way, so a run's
      // end there agrees with the start of the next.
      x += qRound((is_strong ? bold : plain).horizontalAdvance(text));
      if (next == piece) break;
      piece = next;
    }
    ++field;
    at = end + 1;
  }
  return runs;
}

// Rows are joined with "\r\n" here, whereas SelectedText joins them with "\n"; the last row gets
// no break.
QString ResultBox::Text() const {
  QString text;
  for (std::size_t i = 0; i < m_lines.Count(); ++i) {
    if (i > 0) text += QStringLiteral("\r\n");
    text += ToQString(m_lines.Line(i));
  }
  return text;
}

QString ResultBox::LineText(std::size_t line) const { return ToQString(m_lines.Line(line)); }

void ResultBox::SetCursorPosition(Position position, bool keep_anchor) {
  // Needs at least one row in the store, as the other uses of Count() - 1 do.
  position.line = std::min(position.line, m_lines.Count() - 1);
  position.column = std::min(position.column, m_lines.Line(position.line).size());
  MoveCursor(position, keep_anchor);
}

// Places the caret at a position that must already lie within the text, and off the middle of a
// surrogate pair. Without keep_anchor the anchor follows and the selection is gone. It leaves
// m_goal_x alone; resetting that is up to the callers.
void ResultBox::MoveCursor(Position position, bool keep_anchor) {
  const std::u16string_view line = m_lines.Line(position.line);
  if (position.column > 0 && position.column < line.size() && IsLowSurrogate(line[position.column]))
    --position.column;
  m_cursor = position;
  if (!keep_anchor) m_anchor = position;
  // Comes after m_cursor is set, since it scrolls to that position.
  EnsureCursorVisible();
  RestartCaret();
  viewport()->update();
}

QString ResultBox::SelectedText() const { return TextBetween(SelectionStart(), SelectionEnd()); }

// start must not lie after end. The first row gives its tail, the rows between are taken whole and
// the last gives its head, so a selection ending at column 0 ends with a line break.
QString ResultBox::TextBetween(Position start, Position end) const {
  if (start.line == end.line)
    return ToQString(m_lines.Line(start.line).substr(start.column, end.column - start.column));
  QString text = ToQString(m_lines.Line(start.line).substr(start.column));
  for (std::size_t i = start.line + 1; i < end.line; ++i) text += u'\n' + LineText(i);
  text += u'\n' + ToQString(m_lines.Line(end.line).substr(0, end.column));
  return text;
}

void ResultBox::SelectAll() {
  // Set directly and not through MoveCursor, so the view stays where the user is reading and does
  // not jump to the last row.
  m_anchor = Position{};
  m_cursor = Position{m_lines.Count() - 1, m_lines.Line(m_lines.Count() - 1).size()};
  viewport()->update();
}

// Joins what stands before the selection to what stands after it: rows "abcd" and "efgh", selected
// from (0, 2) to (1, 3), leave "abh". Caret and anchor end at the join. Scroll bars, scrolling and
// repainting are left to the caller.
void ResultBox::RemoveSelection() {
  if (!HasSelection()) return;
  const Position start = SelectionStart();
  const Position end = SelectionEnd();
  // A copy, not a view: when the selection lies in one row, the erase below changes the very units
  // a view would point at.
  const std::u16string tail(m_lines.Line(end.line).substr(end.column));
  std::u16string& first = m_lines.Edit(start.line);
  first.erase(start.column);
  first += tail;
  // For a selection within one row this range is empty and no row goes.
  m_lines.Erase(start.line + 1, end.line + 1);
  TextChanged();
  m_cursor = m_anchor = start;
}

// Replaces the selection, or inserts at the caret when there is none. "x\ny" put after "ab" in
// "abcd" gives the rows "abx" and "ycd", with the caret between "y" and "cd".
void ResultBox::InsertText(const QString& text) {
  RemoveSelection();
  std::vector<std::u16string> pieces = SplitPieces(text);
  std::u16string& line = m_lines.Edit(m_cursor.line);
  const std::u16string tail = line.substr(m_cursor.column);
  line.erase(m_cursor.column);
  line += pieces.front();
  // Taken before the tail is put back, so the caret lands right after the inserted text.
  Position end{m_cursor.line, line.size()};
  if (pieces.size() > 1) {
    end = Position{m_cursor.line + pieces.size() - 1, pieces.back().size()};
    // The first piece is already part of the caret's row; the rest become rows of their own.
    pieces.erase(pieces.begin());
    m_lines.Insert(m_cursor.line + 1, std::move(pieces));
  }
  // Looked up anew, because with several pieces the tail belongs to the last inserted row and no
  // longer to the caret's.
  m_lines.Edit(end.line) += tail;
  TextChanged();
  // Only the rows touched are measured, so typing costs the same in a short and a huge text. The
  // width can only grow here.
  for (std::size_t i = m_cursor.line; i <= end.line; ++i) WidenToLine(i);
  m_goal_x = -1;
  UpdateScrollBars();
  MoveCursor(end, false);
}

void ResultBox::Copy() const {
  // Without a selection the clipboard keeps what it holds.
  if (!HasSelection()) return;
  QApplication::clipboard()->setText(SelectedText());
}

void ResultBox::Cut() {
  if (!HasSelection()) return;
  Copy();
  // Leaves the caret at the start of the gap; the next two lines bring the scroll range and the
  // view up to date with the shorter text.
  RemoveSelection();
  UpdateScrollBars();
  MoveCursor(m_cursor, false);
}

void ResultBox::Paste() {
  const QString text = QApplication::clipboard()->text();
  // A clipboard without text must not reach InsertText, which would remove the selection and put
  // nothing in its place.
  if (!text.isEmpty()) InsertText(text);
}

// At least 1, because it is a divisor in VisibleRows, PositionAt and paintEvent.
int ResultBox::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int ResultBox::VisibleRows() const {
  // Counts rows that fit whole, and at least one, so that paging moves and scrolling to the caret
  // work in a very low window.
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

// Must follow every change to the rows. Chunk edges are kept by row number, so an inserted or
// removed row would otherwise leave the rows after it with another row's edges.
void ResultBox::TextChanged() {
  m_chunk_edges.clear();
  ++m_text_version;
}

// The x of each chunk's left edge, the first being 0; a row of 600 units has chunks at 0, 256 and
// 512 and so three edges. They are summed from the estimated widths of single units. The reference
// lasts until the cache is next cleared, by TextChanged or by a call for another row when the
// cache is full.
const std::vector<int>& ResultBox::ChunkEdges(std::size_t line) const {
  const auto found = m_chunk_edges.find(line);
  if (found != m_chunk_edges.end()) return found->second;
  if (m_chunk_edges.size() >= kKeptRows) m_chunk_edges.clear();
  const std::u16string_view row = m_lines.Line(line);
  std::vector<int> edges{0};
  for (std::size_t k = 1; ChunkStart(row, k) < row.size(); ++k) {
    const std::size_t start = ChunkStart(row, k - 1);
    edges.push_back(edges.back() + EstimatedWidth(row.substr(start, ChunkStart(row, k) - start)));
  }
  return m_chunk_edges.emplace(line, std::move(edges)).first->second;
}

// Gives the x of a column from the row's start, without margin or scrolling, in one of three ways:
// by runs for a row in columns, by measuring the text before it for a short row, or from the
// nearest chunk edge for a long one.
int ResultBox::XOfColumn(std::size_t line, std::size_t column) const {
  const std::u16string_view row = m_lines.Line(line);
  const QFontMetricsF metrics(font());
  if (const std::vector<Run> runs = ColumnRuns(line); !runs.empty()) {
    // A tab sits at the end of the field before it.
    int x = 0;
    for (const Run& run : runs) {
      if (column < run.begin) return x;
      const QFontMetricsF run_metrics(run.strong ? StrongFont() : font());
      // Within a field cut short, places beyond its edge lie at the edge.
      const auto advance = [&](std::size_t to) {
        const int width =
            qRound(run_metrics.horizontalAdvance(ToQString(row.substr(run.begin, to - run.begin))));
        return run.cut ? std::min(width, m_narrowed_width) : width;
      };
      // In "ab\tcd", column 2 is the end of the first run and gives the end of "ab"; column 3
      // falls to the second run and gives the start of its column.
      if (column <= run.end) return run.x + advance(column);
      x = run.x + advance(run.end);
    }
    return x;
  }
  if (row.size() <= kChunk)
    return qRound(metrics.horizontalAdvance(ToQString(row.substr(0, column))));
  const std::vector<int>& edges = ChunkEdges(line);
  const std::size_t k = ChunkOf(row, column, edges.size());
  const std::size_t start = ChunkStart(row, k);
  // Only the part within the chunk is measured as text, so the cost does not grow with the length
  // of the row.
  return edges[k] + qRound(metrics.horizontalAdvance(ToQString(row.substr(start, column - start))));
}

// Adds up the advances of single units, each measured once per font, which is fast but ignores how
// neighbouring characters affect each other.
int ResultBox::EstimatedWidth(std::u16string_view line) const {
  if (m_advances.empty()) m_advances.assign(0x10000, 0);
  int width = 0;
  for (const char16_t unit : line) {
    std::uint16_t& advance = m_advances[unit];
    // Stored one higher than measured, so that 0 can mean not measured yet: an advance of 16 is
    // kept as 17. The clamp leaves room for that one within 16 bits. A low surrogate counts as 0,
    // its pair being counted by the first unit.
    if (advance == 0) {
      const int measured = IsLowSurrogate(unit) ? 0 : fontMetrics().horizontalAdvance(QChar(unit));
      advance = static_cast<std::uint16_t>(std::clamp(measured, 0, 0xFFFE) + 1);
    }
    width += advance - 1;
  }
  return width;
}

void ResultBox::WidenToLine(std::size_t line) {
  m_content_width = std::max(m_content_width, EstimatedWidth(m_lines.Line(line)));
}

void ResultBox::MeasureContentWidth() {
  // A line of n code units is at most n widest advances wide, so once the longest line is
  // measured only the lines long enough to beat it need measuring: a few thousand of half a
  // million, which spares reading the whole text and, on a first search, measuring thousands
  // of characters. (A fallback glyph wider than the font's widest could make the range a
  // little short; moving the caret there widens it.)
  m_content_width = 0;
  const std::size_t count = m_lines.Count();
  std::size_t longest = 0;
  for (std::size_t i = 1; i < count; ++i)
    if (m_lines.Line(i).size() > m_lines.Line(longest).size()) longest = i;
  WidenToLine(longest);
  // If the longest row measures 300 and the widest advance is 20, rows of up to 15 units are
  // passed over, as 15 * 20 is not above 300. The bar rises with each wider row found.
  const auto widest = static_cast<std::size_t>(std::max(1, fontMetrics().maxWidth()));
  for (std::size_t i = 0; i < count; ++i)
    if (m_lines.Line(i).size() * widest > static_cast<std::size_t>(m_content_width)) WidenToLine(i);
  UpdateScrollBars();
}

std::size_t ResultBox::ColumnAtX(std::size_t line, int x) const {
  // Within the chunk under x: the first column whose left edge lies at or beyond x, then the
  // nearer of it and the one before.
  const std::u16string_view row = m_lines.Line(line);
  std::size_t low = 0;
  std::size_t high = row.size();
  if (row.size() > kChunk) {
    const std::vector<int>& edges = ChunkEdges(line);
    // The last edge at or before x names the chunk: with edges 0, 2000 and 4100, x = 2500 gives
    // chunk 1. An x left of the row gives -1, which is raised to 0.
    const auto k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(
        0, std::upper_bound(edges.begin(), edges.end(), x) - edges.begin() - 1));
    low = ChunkStart(row, k);
    high = ChunkStart(row, k + 1);
  }
  // A binary search, which relies on x not falling as the column rises. When no column reaches x,
  // it ends at high, the end of the row or chunk.
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (XOfColumn(line, middle) < x)
      low = middle + 1;
    else
      high = middle;
  }
  // With columns at 10 and 20, x = 14 goes back to the first, while x = 15, just halfway, stays at
  // the second. The result may fall inside a surrogate pair; MoveCursor steps off it.
  if (low > 0 && x - XOfColumn(line, low - 1) < XOfColumn(line, low) - x) --low;
  return low;
}

ResultBox::Position ResultBox::PositionAt(QPoint point) const {
  // A point above the viewport counts as its top row and one below the text as the last row, so a
  // drag may leave the box. The vertical bar counts rows, the horizontal one pixels.
  const int row = std::max(0, (point.y() - kMargin) / LineHeight());
  const std::size_t line =
      std::min(m_lines.Count() - 1, static_cast<std::size_t>(verticalScrollBar()->value() + row));
  return Position{line, ColumnAtX(line, point.x() - kMargin + horizontalScrollBar()->value())};
}

// Scrolls no further than needed: with ten rows visible from row 0, a caret on row 10 moves the
// top to row 1.
void ResultBox::EnsureCursorVisible() {
  QScrollBar* vertical = verticalScrollBar();
  const int line = static_cast<int>(m_cursor.line);
  if (line < vertical->value())
    vertical->setValue(line);
  else if (line >= vertical->value() + VisibleRows())
    vertical->setValue(line - VisibleRows() + 1);
  QScrollBar* horizontal = horizontalScrollBar();
  const int x = XOfColumn(m_cursor.line, m_cursor.column);
  const int width = viewport()->width() - 2 * kMargin;
  if (x < horizontal->value())
    horizontal->setValue(x);
  else if (x > horizontal->value() + width) {
    // The measured x can lie beyond the estimated width. The range has to grow before the value is
    // set, because a scroll bar limits its value to its range.
    m_content_width = std::max(m_content_width, x);
    UpdateScrollBars();
    horizontal->setValue(x - width);
  }
}

void ResultBox::UpdateScrollBars() {
  const int rows = VisibleRows();
  // Limited before the cast, as the scroll bar works in int.
  const int lines = static_cast<int>(std::min<std::size_t>(m_lines.Count(), INT32_MAX));
  // The top row can go no further than where the last row is still at the bottom: 100 rows with 10
  // visible give 0 to 90.
  verticalScrollBar()->setRange(0, std::max(0, lines - rows));
  verticalScrollBar()->setPageStep(rows);
  verticalScrollBar()->setSingleStep(1);
  const int width = viewport()->width();
  const int space = fontMetrics().horizontalAdvance(u' ');
  // One space more than the content leaves room after the widest row for the caret and for the
  // mark of a selected line break.
  horizontalScrollBar()->setRange(0, std::max(0, m_content_width + space + 2 * kMargin - width));
  horizontalScrollBar()->setPageStep(width);
  horizontalScrollBar()->setSingleStep(std::max(1, space));
}

void ResultBox::RestartCaret() {
  m_caret_on = true;
  // The flash time covers one whole cycle of on and off, so the timer runs at half of it. At zero
  // or below the caret does not blink and stays on, as set above.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    m_caret_timer.start(flash / 2, this);
  else
    m_caret_timer.stop();
}

// from and to are measured from the row's start and spare drawing the far parts of a long row;
// other rows are drawn whole. selected tells it to keep the painter's pen, so that highlights stay
// readable on the selection's background.
void ResultBox::DrawRow(QPainter& painter, std::size_t line, int left, int baseline, int from,
                        int to, bool selected) const {
  const std::u16string_view row = m_lines.Line(line);
  if (const std::vector<Run> runs = ColumnRuns(line); !runs.empty()) {
    const QPen pen = painter.pen();
    for (const Run& run : runs) {
      // An empty field has a run for the caret's sake but nothing to draw.
      if (run.begin == run.end) continue;
      if (run.cut) {
        painter.drawText(
            left + run.x, baseline,
            fontMetrics().elidedText(ToQString(row.substr(run.begin, run.end - run.begin)),
                                     Qt::ElideRight, m_narrowed_width));
        continue;
      }
      if (run.strong) {
        painter.setFont(StrongFont());
        // The link colour of the palette stays readable on its base in dark and high-contrast
        // themes too.
        if (!selected) painter.setPen(palette().color(QPalette::Link));
      }
      painter.drawText(left + run.x, baseline,
                       ToQString(row.substr(run.begin, run.end - run.begin)));
      if (run.strong) {
        painter.setFont(font());
        painter.setPen(pen);
      }
    }
    return;
  }
  if (row.size() <= kChunk) {
    painter.drawText(left, baseline, ToQString(row));
    return;
  }
  // From the chunk before the first one in view, for a glyph that reaches beyond its chunk.
  const std::vector<int>& edges = ChunkEdges(line);
  // This is the first edge beyond from, so the chunk in view is first - 1 and the one before it
  // first - 2. With edges 0, 2000 and 4100 and from = 4200, first is 3 and drawing starts at chunk
  // 1.
  const auto first = std::upper_bound(edges.begin(), edges.end(), from) - edges.begin();
  for (auto k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, first - 2));
       k < edges.size() && edges[k] <= to; ++k) {
    const std::size_t start = ChunkStart(row, k);
    painter.drawText(left + edges[k], baseline,
                     ToQString(row.substr(start, ChunkStart(row, k + 1) - start)));
  }
}

// In viewport coordinates, and outside the viewport when the caret is scrolled out of view. While
// an input method is composing, the caret stands after the composed text.
QRect ResultBox::CaretRect() const {
  const int row = static_cast<int>(m_cursor.line) - verticalScrollBar()->value();
  int x = kMargin - horizontalScrollBar()->value() + XOfColumn(m_cursor.line, m_cursor.column);
  if (!m_preedit.isEmpty()) x += fontMetrics().horizontalAdvance(m_preedit);
  return QRect(x, kMargin + row * LineHeight(), 1, LineHeight());
}

void ResultBox::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const QPalette& colours = palette();
  painter.setPen(colours.color(QPalette::Text));
  const QFontMetrics metrics = fontMetrics();
  const int height = LineHeight();
  const int left = kMargin - horizontalScrollBar()->value();
  const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
  const Position start = SelectionStart();
  const Position end = SelectionEnd();
  const int break_width = metrics.horizontalAdvance(u' ');
  // Only the rows and the part of each that the area to paint holds (the caret's blink
  // repaints the caret alone).
  const int first_row = std::max(0, (area.top() - kMargin) / height);
  // VisibleRows counts whole rows, so with ten of them index 10 is the row cut off at the bottom
  // edge, which must be painted too.
  const int last_row = std::min(VisibleRows(), (area.bottom() - kMargin) / height);
  // Brings the painted area into the row's own coordinates, as DrawRow expects.
  const int from = area.left() - left;
  const int to = area.right() + 1 - left;
  for (int row = first_row;
       row <= last_row && first + static_cast<std::size_t>(row) < m_lines.Count(); ++row) {
    const std::size_t line = first + static_cast<std::size_t>(row);
    const int top = kMargin + row * height;
    const int baseline = top + metrics.ascent();
    DrawRow(painter, line, left, baseline, from, to);
    // A selected row is drawn twice: first in the normal colours, then again over the filled band
    // and clipped to it. A glyph lying across the selection's edge thus shows each part in its
    // proper colour. Rows whose line break is selected get a space's width more, which makes
    // selected empty rows visible.
    if (HasSelection() && line >= start.line && line <= end.line) {
      const int x0 = line == start.line ? XOfColumn(line, start.column) : 0;
      const int x1 = line == end.line ? XOfColumn(line, end.column)
                                      : XOfColumn(line, m_lines.Line(line).size()) + break_width;
      const QRect band = QRect(left + x0, top, x1 - x0, height).intersected(area);
      if (!band.isEmpty()) {
        painter.fillRect(band, colours.brush(QPalette::Highlight));
        // The clip and the pen hold for this band only; kept on, they would cut off the rows after
        // it.
        painter.save();
        painter.setClipRect(band);
        painter.setPen(colours.color(QPalette::HighlightedText));
        DrawRow(painter, line, left, baseline, band.left() - left, band.right() + 1 - left, true);
        painter.restore();
      }
    }
    if (line == m_cursor.line && hasFocus()) {
      // Text being composed is painted over the row and underlined. It is not in m_lines until the
      // input method commits it.
      if (!m_preedit.isEmpty()) {
        const int x = left + XOfColumn(line, m_cursor.column);
        const int preedit_width = metrics.horizontalAdvance(m_preedit);
        painter.fillRect(x, top, preedit_width, height, colours.brush(QPalette::Base));
        painter.drawText(x, baseline, m_preedit);
        painter.drawLine(x, top + height - 1, x + preedit_width, top + height - 1);
      }
      if (m_caret_on) painter.fillRect(CaretRect(), colours.color(QPalette::Text));
    }
  }
}

void ResultBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A narrowed column takes what room the new width gives it.
  if (InColumns() && m_columns.narrowed >= 0) {
    // Also places the headings and updates the scroll bars, which the other branch does by itself.
    LayOutColumns();
  } else {
    PlaceHeadings();
    UpdateScrollBars();
  }
}

void ResultBox::scrollContentsBy(int, int) {
  // Repaints the whole viewport instead of shifting its pixels. The heading row is a separate
  // widget and has to be told as well.
  viewport()->update();
  if (!m_columns.headings.isEmpty()) m_heading_row->update();
}

bool ResultBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && InColumns()) {
    // A field cut short shows whole in a tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event was sent to the viewport, so its position is already in the coordinates PositionAt
    // expects.
    const Position at = PositionAt(help->pos());
    const std::u16string_view row = m_lines.Line(at.line);
    const auto field = static_cast<std::size_t>(
        std::count(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(at.column), u'\t'));
    if (m_columns.narrowed >= 0 && field == static_cast<std::size_t>(m_columns.narrowed) &&
        FieldCutShort(at.line, field)) {
      std::size_t start = 0;
      // Moves to just after each tab in turn: in "a\tbb\tc", field 1 starts at 2 and ends at 4.
      // The tabs are there, as field was counted from them; only the closing one may be missing,
      // and then the row's end is taken.
      for (std::size_t f = 0; f < field; ++f) start = row.find(u'\t', start) + 1;
      const std::size_t end = std::min(row.find(u'\t', start), row.size());
      QToolTip::showText(help->globalPos(), ToQString(row.substr(start, end - start)), viewport());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    // Handled in either case, so the base class puts up no tooltip of its own.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ResultBox::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const std::u16string_view line = m_lines.Line(m_cursor.line);
  Position target = m_cursor;
  bool vertical = false;
  // One character back, taking both units of a surrogate pair; from a row's start it goes to the
  // end of the row above. At the very start of the text it returns the same position.
  auto step_left = [&](Position p) {
    if (p.column > 0) {
      --p.column;
      if (p.column > 0 && IsLowSurrogate(m_lines.Line(p.line)[p.column])) --p.column;
    } else if (p.line > 0) {
      --p.line;
      p.column = m_lines.Line(p.line).size();
    }
    return p;
  };
  auto step_right = [&](Position p) {
    const std::u16string_view text = m_lines.Line(p.line);
    if (p.column < text.size()) {
      ++p.column;
      if (p.column < text.size() && IsLowSurrogate(text[p.column])) ++p.column;
    } else if (p.line + 1 < m_lines.Count()) {
      ++p.line;
      p.column = 0;
    }
    return p;
  };
  // Skips the spaces before the caret, then the run of one class before them: in "foo  bar" from 8
  // to 5, then from 5 to 0. At a row's start it only crosses the line break.
  auto word_left = [&](Position p) {
    const std::u16string_view text = m_lines.Line(p.line);
    if (p.column == 0) return step_left(p);
    while (p.column > 0 && CharClass(text[p.column - 1]) == 0) --p.column;
    const int kind = p.column > 0 ? CharClass(text[p.column - 1]) : 0;
    while (p.column > 0 && CharClass(text[p.column - 1]) == kind) --p.column;
    return p;
  };
  // Skips the rest of the current run, then the spaces after it, and so stops where the next word
  // begins: in "foo  bar" from 0 to 5.
  auto word_right = [&](Position p) {
    const std::u16string_view text = m_lines.Line(p.line);
    if (p.column == text.size()) return step_right(p);
    const int kind = CharClass(text[p.column]);
    while (p.column < text.size() && CharClass(text[p.column]) == kind) ++p.column;
    while (p.column < text.size() && CharClass(text[p.column]) == 0) ++p.column;
    return p;
  };
  auto by_lines = [&](long delta) {
    // The x aimed for is taken at the first of a series of vertical moves and kept for the rest,
    // so the caret returns to it after passing through a shorter row.
    if (m_goal_x < 0) m_goal_x = XOfColumn(m_cursor.line, m_cursor.column);
    const long last = static_cast<long>(m_lines.Count()) - 1;
    const auto row =
        static_cast<std::size_t>(std::clamp(static_cast<long>(m_cursor.line) + delta, 0L, last));
    vertical = true;
    return Position{row, ColumnAtX(row, m_goal_x)};
  };
  using K = QKeySequence;
  if (event->matches(K::Copy)) {
    Copy();
  } else if (event->matches(K::Cut)) {
    Cut();
  } else if (event->matches(K::Paste)) {
    Paste();
  } else if (event->matches(K::SelectAll)) {
    SelectAll();
  } else if (event->matches(K::MoveToPreviousChar) || event->matches(K::SelectPreviousChar)) {
    // The move and select forms of a key share a branch; Shift alone decides whether the anchor
    // stays. A plain move starts from the caret even when there is a selection.
    MoveCursor(step_left(m_cursor), shift);
  } else if (event->matches(K::MoveToNextChar) || event->matches(K::SelectNextChar)) {
    MoveCursor(step_right(m_cursor), shift);
  } else if (event->matches(K::MoveToPreviousWord) || event->matches(K::SelectPreviousWord)) {
    MoveCursor(word_left(m_cursor), shift);
  } else if (event->matches(K::MoveToNextWord) || event->matches(K::SelectNextWord)) {
    MoveCursor(word_right(m_cursor), shift);
  } else if (event->matches(K::MoveToStartOfLine) || event->matches(K::SelectStartOfLine)) {
    MoveCursor(Position{m_cursor.line, 0}, shift);
  } else if (event->matches(K::MoveToEndOfLine) || event->matches(K::SelectEndOfLine)) {
    MoveCursor(Position{m_cursor.line, line.size()}, shift);
  } else if (event->matches(K::MoveToStartOfDocument) || event->matches(K::SelectStartOfDocument)) {
    MoveCursor(Position{}, shift);
  } else if (event->matches(K::MoveToEndOfDocument) || event->matches(K::SelectEndOfDocument)) {
    MoveCursor(Position{m_lines.Count() - 1, m_lines.Line(m_lines.Count() - 1).size()}, shift);
  } else if (event->matches(K::MoveToPreviousLine) || event->matches(K::SelectPreviousLine)) {
    target = by_lines(-1);
  } else if (event->matches(K::MoveToNextLine) || event->matches(K::SelectNextLine)) {
    target = by_lines(1);
  } else if (event->matches(K::MoveToPreviousPage) || event->matches(K::SelectPreviousPage)) {
    target = by_lines(-VisibleRows());
  } else if (event->matches(K::MoveToNextPage) || event->matches(K::SelectNextPage)) {
    target = by_lines(VisibleRows());
  } else if (event->key() == Qt::Key_Backspace) {
    // Without a selection, the character before the caret is selected and then removed. At column
    // 0 that is the line break, so the row joins the one above.
    if (!HasSelection()) m_anchor = step_left(m_cursor);
    RemoveSelection();
    UpdateScrollBars();
    MoveCursor(m_cursor, false);
  } else if (event->matches(K::Delete) || event->key() == Qt::Key_Delete) {
    if (!HasSelection()) m_anchor = step_right(m_cursor);
    RemoveSelection();
    UpdateScrollBars();
    MoveCursor(m_cursor, false);
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    InsertText(QStringLiteral("\n"));
  } else if (!event->text().isEmpty() && event->text().front().isPrint() &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    InsertText(event->text());
  } else {
    // Passed on to the parent. Returning here also leaves the goal x as it was, so a key the box
    // does not use does not disturb a series of vertical moves.
    event->ignore();
    return;
  }
  if (vertical) {
    const int goal = m_goal_x;
    MoveCursor(target, shift);
    m_goal_x = goal;
  } else {
    // Any other handled key ends the series; the next vertical move takes its goal from wherever
    // the caret then is.
    m_goal_x = -1;
  }
  event->accept();
}

void ResultBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_goal_x = -1;
  MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ResultBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // The anchor stays where the press put it, so a drag extends the selection from there.
  MoveCursor(PositionAt(event->position().toPoint()), true);
}

void ResultBox::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QApplication::clipboard();
  // Fills the separate selection clipboard that some window systems paste from with the middle
  // button; the ordinary clipboard is untouched.
  if (event->button() == Qt::LeftButton && HasSelection() && clipboard->supportsSelection())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void ResultBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Position at = PositionAt(event->position().toPoint());
  const std::u16string_view text = m_lines.Line(at.line);
  if (text.empty()) return;
  // A click beyond the row's last character takes that character, so text[middle] is always within
  // the row. In "foo bar", a click at column 5 selects 4 to 7.
  const std::size_t middle = std::min(at.column, text.size() - 1);
  const int kind = CharClass(text[middle]);
  std::size_t from = middle;
  std::size_t to = middle;
  while (from > 0 && CharClass(text[from - 1]) == kind) --from;
  while (to < text.size() && CharClass(text[to]) == kind) ++to;
  // The first move sets the anchor at the word's start, the second takes the caret to its end and
  // keeps that anchor.
  MoveCursor(Position{at.line, from}, false);
  MoveCursor(Position{at.line, to}, true);
}

void ResultBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool selected = HasSelection();
  menu.addAction(QStringLiteral("切り取り"), this, &ResultBox::Cut)->setEnabled(selected);
  menu.addAction(QStringLiteral("コピー"), this, &ResultBox::Copy)->setEnabled(selected);
  menu.addAction(QStringLiteral("貼り付け"), this, &ResultBox::Paste)
      ->setEnabled(!QApplication::clipboard()->text().isEmpty());
  menu.addAction(QStringLiteral("削除"), this,
                 [this] {
                   // The same steps as for the Delete key with a selection.
                   RemoveSelection();
                   UpdateScrollBars();
                   MoveCursor(m_cursor, false);
                 })
      ->setEnabled(selected);
  menu.addSeparator();
  menu.addAction(QStringLiteral("すべて選択"), this, &ResultBox::SelectAll);
  // The window's own commands on the rows, added to the box as actions.
  if (!actions().isEmpty()) {
    menu.addSeparator();
    menu.addActions(actions());
  }
  menu.exec(event->globalPos());
}

void ResultBox::inputMethodEvent(QInputMethodEvent* event) {
  // The committed text goes in before the new composed text is stored, as one event can carry
  // both. An event without composed text clears the old one.
  if (!event->commitString().isEmpty()) InsertText(event->commitString());
  m_preedit = event->preeditString();
  viewport()->update();
  event->accept();
}

QVariant ResultBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImFont:
      return font();
    case Qt::ImCursorRectangle: {
      // Unlike CaretRect, this leaves out the width of the composed text and so marks where
      // composing began. It is moved by the viewport's position because the query is answered in
      // the box's coordinates.
      const int row = static_cast<int>(m_cursor.line) - verticalScrollBar()->value();
      const QRect caret(
          kMargin - horizontalScrollBar()->value() + XOfColumn(m_cursor.line, m_cursor.column),
          kMargin + row * LineHeight(), 1, LineHeight());
      return caret.translated(viewport()->pos());
    }
    case Qt::ImSurroundingText: {
      const std::size_t start = SurroundingStart();
      return ToQString(m_lines.Line(m_cursor.line).substr(start, 2 * kSurrounding));
    }
    case Qt::ImCursorPosition:
      // Counted from the start of the excerpt given as surrounding text, not from the row's: a
      // caret at column 5000 has its excerpt start at 3976 and reports 1024.
      return static_cast<int>(m_cursor.column - SurroundingStart());
    case Qt::ImAnchorPosition: {
      // An anchor in another row cannot be expressed within this row's excerpt, so it is reported
      // at the caret, as if nothing were selected.
      const std::size_t anchor = m_anchor.line == m_cursor.line ? m_anchor.column : m_cursor.column;
      const std::size_t start = SurroundingStart();
      return static_cast<int>(std::clamp(anchor, start, start + 2 * kSurrounding) - start);
    }
    case Qt::ImCurrentSelection:
      return SelectedText();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

std::size_t ResultBox::SurroundingStart() const {
  // Tested before subtracting, since the column is unsigned and would wrap round near the row's
  // start.
  return m_cursor.column > kSurrounding ? m_cursor.column - kSurrounding : 0;
}

void ResultBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartCaret();
  viewport()->update();
}

void ResultBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  m_caret_timer.stop();
  viewport()->update();
}

void ResultBox::timerEvent(QTimerEvent* event) {
  // The base class may run timers of its own; those events are passed on to it.
  if (event->timerId() != m_caret_timer.timerId()) return QAbstractScrollArea::timerEvent(event);
  m_caret_on = !m_caret_on;
  viewport()->update(CaretRect());
}

void ResultBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Advances and chunk edges were measured in the old font. Both have to go before the content
    // width is measured again, or it would be built from the old advances.
    m_advances.clear();
    TextChanged();
    MeasureContentWidth();
  }
}

}  // namespace tovanel::ui
