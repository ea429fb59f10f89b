/*
 * Paints the strip beside the lyric text and answers tooltips over both. Marks and notes come from
 * two callbacks asked again at each paint or tooltip, so no verse data is kept here and a repaint
 * is enough to show new marks. Scrolling and edits reach the strip through updateRequest, changes
 * of size through resizeEvent() and UpdateMargin(). The strip and the viewport share the same top,
 * so one y means the same line in both.
 */
#include "ui/sheeteditor.h"

#include "ui/sheethighlighter.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>

namespace tovanel::ui {

// A child of the editor, not of the viewport, so it can sit in the space the viewport margins
// free. It hands painting and tips back to the editor, whose block geometry they need.
class SheetEditor::MarginArea : public QWidget {
 public:
  explicit MarginArea(SheetEditor* editor) : QWidget(editor), m_editor(editor) {
    setObjectName(QStringLiteral("SheetMargin"));
    setAccessibleName(QStringLiteral("韻の記号と拍数"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override { m_editor->PaintMargin(this, event->rect()); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString tip = m_editor->MarginTip(help->pos().y());
      if (tip.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), tip, this);
      // Handled even without a tip, or Qt would offer the event to the parent, the editor, which
      // would add a word's note.
      return true;
    }
    return QWidget::event(event);
  }

 private:
  SheetEditor* m_editor;
};

SheetEditor::SheetEditor(Marks marks, Notes notes, QWidget* parent)
    : QPlainTextEdit(parent),
      m_marks(std::move(marks)),
      m_notes(std::move(notes)),
      m_margin(new MarginArea(this)) {
  auto* text = new QTextDocument(this);
  // QPlainTextEdit accepts only a document whose layout is a QPlainTextDocumentLayout, so it is
  // set before setDocument().
  text->setDocumentLayout(new SheetLayout(text));
  setDocument(text);
  setTabChangesFocus(true);
  // A nonzero dy is a scroll, and the strip's pixels move along with the text. Otherwise only the
  // rows of rect are repainted; its x and width belong to the viewport.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0)
      m_margin->scroll(0, dy);
    else
      m_margin->update(0, rect.y(), m_margin->width(), rect.height());
  });
  setViewportMargins(MarginWidth(), 0, 0, 0);
}

int SheetEditor::MarginWidth() const {
  // The widest mark: two letters and a repeat sign, the mora count, four vowels.
  QFont strong = font();
  strong.setBold(true);
  return QFontMetrics(strong).horizontalAdvance(QStringLiteral("WW↻")) +
         fontMetrics().horizontalAdvance(QStringLiteral("99拍 a a e N…")) + 24;
}

void SheetEditor::RepaintMargin() { m_margin->update(); }

// The viewport margin frees the space and the geometry fills it, so both take the same width; with
// one left behind, the strip would cover text or leave a gap.
void SheetEditor::UpdateMargin() {
  setViewportMargins(MarginWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  m_margin->setGeometry(area.left(), area.top(), MarginWidth(), area.height());
}

QWidget* SheetEditor::Margin() const { return m_margin; }

void SheetEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  m_margin->setGeometry(area.left(), area.top(), MarginWidth(), area.height());
}

bool SheetEditor::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The event's position is in the editor's coordinates, while cursorForPosition() and LineAt()
    // count from the viewport's corner.
    const QPoint at = viewport()->mapFrom(this, help->pos());
    const QTextCursor cursor = cursorForPosition(at);
    const QString note = m_notes(cursor.blockNumber(), cursor.positionInBlock());
    const QString tip = MarginTip(at.y());
    const QString shown = note.isEmpty() ? tip : note + u'\n' + tip;
    if (shown.trimmed().isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), shown, this);
    return true;
  }
  return QPlainTextEdit::event(event);
}

// Adds up rounded block heights from the first visible block, as PaintMargin() does, so a tip
// matches the mark drawn there. With rows of 20 from top 0, y = 45 falls in the third visible
// block, and y = 20 belongs to the second alone.
int SheetEditor::LineAt(int y) const {
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (y >= top && y < top + height) return block.blockNumber();
    top += height;
    block = block.next();
  }
  return -1;
}

QRect SheetEditor::MarginLineRect(int line) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid() || !block.isVisible()) return {};
  const QRect area = blockBoundingGeometry(block)
                         .translated(contentOffset())
                         .toAlignedRect()
                         .intersected(QRect(0, 0, m_margin->width(), viewport()->height()));
  return area.isEmpty() ? QRect() : QRect(0, area.top(), m_margin->width(), area.height());
}

QString SheetEditor::MarginTip(int y) const {
  const int line = LineAt(y);
  return line < 0 ? QString() : m_marks(line).description;
}

void SheetEditor::PaintMargin(QWidget* margin, const QRect& area) {
  QPainter painter(margin);
  painter.fillRect(area, palette().color(QPalette::AlternateBase));
  QFont strong = font();
  strong.setBold(true);
  // MarginWidth()'s 24 spare pixels are spent here: 4 widen the letter's box, 16 are gaps (4
  // before it, 6 after it, 6 after the text) and 4 are left to the text.
  const int letter_width = QFontMetrics(strong).horizontalAdvance(QStringLiteral("WW↻")) + 4;
  // The text of the mark stops short of the editor's text.
  const int text_width = margin->width() - letter_width - 16;
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  const int line_height = fontMetrics().height();
  while (block.isValid() && top <= area.bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= area.top()) {
      const MarginMark mark = m_marks(block.blockNumber());
      // The letter on its rhyme's colour, so that the lines of one rhyme stand out together.
      if (mark.colour.isValid())
        painter.fillRect(4, top + 1, letter_width, height - 2, mark.colour);
      painter.setFont(strong);
      painter.setPen(palette().color(QPalette::Text));
      // One row high, not the block's height: a wrapped line has its mark beside its first row,
      // though the colour runs down all of them.
      painter.drawText(QRect(4, top, letter_width, line_height), Qt::AlignCenter, mark.letter);
      painter.setFont(font());
      painter.setPen(
          palette().color(mark.colour.isValid() ? QPalette::Text : QPalette::PlaceholderText));
      painter.drawText(QRect(letter_width + 10, top, text_width, line_height), Qt::AlignVCenter,
                       fontMetrics().elidedText(mark.text, Qt::ElideRight, text_width));
    }
    block = block.next();
    top += height;
  }
}

}  // namespace tovanel::ui
