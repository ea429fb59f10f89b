// `ResultBox`: the result box `Memo1`. A plain-text editor that keeps its text as rows and
// lays out only the rows on screen, and of a long row only the part on screen, so that a
// result of every dictionary line, or one of millions of characters, appears at once and
// costs no more to draw. Both scroll bars, no wrapping; the user may select, copy and edit.
#pragma once

#include "search/resultlines.h"
#include "ui/linestore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

namespace tovanel::ui {

// How a ResultBox shows columns: their headings, drawn in a row of their own above the rows
// (no part of the text), and the column that gives way (-1: none): where the rows are wider
// than the box, its fields are cut short with "…" and shown whole in a tooltip, so that the
// columns after it stay in view.
struct ResultColumns {
  QStringList headings;
  int narrowed = -1;
};

class ResultBox : public QAbstractScrollArea {
 public:
  // A place in the text: a line and a UTF-16 offset within it.
  struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  explicit ResultBox(QWidget* parent = nullptr);

  // The text becomes these lines, each followed by a line break; none give the empty text.
  // The lines are taken over as they are, not copied line by line. A line break inside a
  // line (CR LF, LF or CR) starts a new row.
  void SetLines(search::ResultLines lines);

  // Parts of a row to draw strong (UTF-16 offsets, end exclusive), for SetLinesInColumns.
  using Highlighter =
      std::function<std::vector<std::pair<std::size_t, std::size_t>>(std::u16string_view row)>;
  using Columns = ResultColumns;
  // SetLines, with each row's tab-separated fields drawn in aligned columns and the parts
  // `highlight` gives drawn strong. Only the drawing changes: the text keeps its tabs, as
  // copied, saved and read. The next SetLines draws plain rows again.
  void SetLinesInColumns(search::ResultLines lines, Highlighter highlight, Columns columns = {});
  // The headings shown, empty when none are.
  QStringList Headings() const { return m_columns.headings; }
  // The left edge of column `field` in pixels from the text's left edge (0 for rows drawn
  // plain); column count() is the right edge of the last.
  int ColumnEdge(std::size_t field) const {
    return field < m_stops.size() ? m_stops[field] : (m_stops.empty() ? 0 : m_stops.back());
  }
  // Whether field `field` of row `line` is cut short on screen.
  bool FieldCutShort(std::size_t line, std::size_t field) const;
  bool InColumns() const { return !m_stops.empty(); }

  // The whole text, rows joined by CR LF.
  QString Text() const;
  // Changes whenever the text does, so that what was derived from the text can tell it is stale.
  std::uint64_t TextVersion() const { return m_text_version; }
  // Rows, not result lines: "Line" is a row, as in a plain-text editor.
  std::size_t LineCount() const { return m_lines.Count(); }
  // Valid until the text changes.
  std::u16string_view Line(std::size_t index) const { return m_lines.Line(index); }

  Position CursorPosition() const { return m_cursor; }
  // The other end of the selection; the cursor's own position when nothing is selected.
  Position AnchorPosition() const { return m_anchor; }
  void SetCursorPosition(Position position, bool keep_anchor = false);
  QString SelectedText() const;
  // The text from `start` to `end` (start <= end), rows joined by "\n".
  QString TextBetween(Position start, Position end) const;
  void SelectAll();
  // Replaces the selection, as typing or pasting does; "\r\n", "\r" and "\n" break lines.
  void InsertText(const QString& text);
  void Copy() const;
  void Cut();
  void Paste();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Reads the layout (rows, columns, scrolling) that screen readers ask about.
  friend class ResultBoxAccessible;

  QString LineText(std::size_t line) const;
  bool HasSelection() const { return m_anchor != m_cursor; }
  Position SelectionStart() const { return std::min(m_anchor, m_cursor); }
  Position SelectionEnd() const { return std::max(m_anchor, m_cursor); }
  void RemoveSelection();
  void MoveCursor(Position position, bool keep_anchor);

  int LineHeight() const;
  int VisibleRows() const;
  // A row longer than a chunk is measured and drawn a chunk at a time: each chunk's left edge
  // comes from the advance table, the places within it from the font. A short row is one
  // chunk, measured exactly.
  const std::vector<int>& ChunkEdges(std::size_t line) const;
  int XOfColumn(std::size_t line, std::size_t column) const;
  // Draws the part of a row that lies between x `from` and `to`, counted from its left edge.
  // `selected`: inside the selection, whose colours win over a highlight's.
  void DrawRow(QPainter& painter, std::size_t line, int left, int baseline, int from, int to,
               bool selected = false) const;
  // A row in columns: its runs between tabs and highlight edges, each with its left edge.
  struct Run {
    std::size_t begin;
    std::size_t end;
    int x;
    bool strong;
    bool cut = false;  // a field of the narrowed column, wider than it: drawn cut short
  };
  // The column stops from the measured widths, the narrowed column as wide as the box lets
  // it be; and the heading row's place and size.
  void LayOutColumns();
  void PlaceHeadings();
  void PaintHeadings(QPainter& painter) const;
  // Empty unless the box is in columns and the row short enough to be measured whole.
  std::vector<Run> ColumnRuns(std::size_t line) const;
  QFont StrongFont() const;
  QRect CaretRect() const;
  // Where the text given to an input method around the caret starts: a window, not the
  // whole of a long row.
  std::size_t SurroundingStart() const;
  // Forgets what was measured of rows that may have changed.
  void TextChanged();
  // The start of the text, at most a screen reader's share of it, rows joined by "\n".
  QString AccessibleExcerpt() const;
  // Width of a whole line from a table of character advances: cheap enough for every line.
  int EstimatedWidth(std::u16string_view line) const;
  std::size_t ColumnAtX(std::size_t line, int x) const;
  Position PositionAt(QPoint viewport_point) const;
  void EnsureCursorVisible();
  void WidenToLine(std::size_t line);
  // Sets the width of the widest line for the horizontal scroll bar.
  void MeasureContentWidth();
  void UpdateScrollBars();
  void RestartCaret();

  // Never empty: an empty text is one empty line, and a text that ends with a line break
  // ends with an empty line.
  LineStore m_lines;
  std::uint64_t m_text_version = 0;
  Position m_cursor;
  Position m_anchor;
  // Where up and down keep the caret, in pixels from the text's left edge.
  int m_goal_x = -1;
  // Widest line seen, in pixels, for the horizontal scroll bar.
  int m_content_width = 0;
  QString m_preedit;
  bool m_caret_on = false;
  QBasicTimer m_caret_timer;
  // Left edges of the columns, in pixels; empty when rows are drawn plain.
  std::vector<int> m_stops;
  // Each column's widest field among the first rows (or its heading), as measured.
  std::vector<int> m_widths;
  Columns m_columns;
  int m_narrowed_width = 0;  // what the narrowed column may take
  QWidget* m_heading_row = nullptr;
  Highlighter m_highlight;
  // Advance of each BMP character plus one; 0 while not yet measured.
  mutable std::vector<std::uint16_t> m_advances;
  // Chunk edges of the long rows drawn lately, by row.
  mutable std::unordered_map<std::size_t, std::vector<int>> m_chunk_edges;
};

}  // namespace tovanel::ui
