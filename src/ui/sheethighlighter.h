// `SheetHighlighter`: the lyric sheet's colours, kept in each line's own formats as a syntax
// highlighter keeps them, so that an edit recolours only what it changes: the edited line at
// once (its colours go until it is read again), and, when the analysis comes, only the lines
// whose wanted formats differ from those they have. Every other line keeps its formats and
// is neither laid out nor painted again.
#pragma once

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

namespace tovanel::ui {

// The sheet's text laid out as plain text, where a change lays out and paints again only the
// lines it reaches. Qt's own layout takes a change of n characters' formats as n removed and
// n added, which reaches into the next line and so paints the whole view again.
class SheetLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
  void documentChanged(int from, int removed, int added) override;
};

class SheetHighlighter : public QSyntaxHighlighter {
 public:
  // The formats a line should have now, as layers over its text in any order and overlap: a
  // later layer's properties are drawn over an earlier one's where they meet.
  using Layers = std::function<QList<QTextLayout::FormatRange>(const QTextBlock& block)>;

  SheetHighlighter(Layers layers, QTextDocument* document);

  // Gives each line whose formats differ from its layers' the formats of its layers.
  void Recolour();
  // True while Recolour works: the document then reports changes (textChanged) that are
  // formats only.
  bool Recolouring() const { return m_recolouring; }

  // Layers flattened into the ranges a line's layout holds: ascending, apart, each with the
  // merged format of the layers over it, equal neighbours joined, plain text left out.
  //   "ラーメン" with bold 0-4 and red 2-4 ⇒ {0-2 bold, 2-4 bold red}
  static QList<QTextLayout::FormatRange> Flatten(int length,
                                                 const QList<QTextLayout::FormatRange>& layers);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  Layers m_layers;
  bool m_recolouring = false;
};

}  // namespace tovanel::ui
