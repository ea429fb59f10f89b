// The lyric sheet's editor: plain text with the rhyme margin on its left, where each line
// shows its scheme letter on its rhyme's colour and its mora count, never over the text.
// Tab and Shift+Tab move the focus (a lyric needs no tab character); each line's mark is
// its tooltip, and screen readers read the margin as a list of the lines' marks
// (sheetmarginaccessible.cpp).
#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace tovanel::ui {

struct MarginMark {
  QString letter;       // "A", "A↻" for a repeat
  QString text;         // "12拍 · aeN"
  QColor colour;        // invalid: no rhyme
  QString description;  // the whole mark in words
};

class SheetEditor : public QPlainTextEdit {
 public:
  using Marks = std::function<MarginMark(int line)>;
  // What the line's words say beyond its mark: the words no sound was read for.
  using Notes = std::function<QString(int line, int column)>;

  SheetEditor(Marks marks, Notes notes, QWidget* parent);

  int MarginWidth() const;
  void RepaintMargin();
  // After a change of font, which sets the margin's width.
  void UpdateMargin();
  QWidget* Margin() const;
  MarginMark Mark(int line) const { return m_marks(line); }
  // Where line `line` is drawn in the margin; empty when it is scrolled out of sight.
  QRect MarginLineRect(int line) const;
  // The line at `y` of the viewport (and the margin), -1 below the last.
  int LineAt(int y) const;

  // Makes Qt describe every sheet's margin as a list of its lines' marks; the program calls
  // it once at start (InstallAccessibility), and again does no harm.
  static void InstallAccessible();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class MarginArea;
  void PaintMargin(QWidget* margin, const QRect& area);
  QString MarginTip(int y) const;

  Marks m_marks;
  Notes m_notes;
  MarginArea* m_margin;
};

}  // namespace tovanel::ui
