#include "ui/sheethighlighter.h"

#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace tovanel::ui {

void SheetLayout::documentChanged(int from, int removed, int added) {
  // What the change left is [from, from + added); the text removed is gone, and lines it took
  // with it change the line count, which lays out every line anyway.
  QPlainTextDocumentLayout::documentChanged(from, added > 0 ? 0 : removed, added);
}

SheetHighlighter::SheetHighlighter(Layers layers, QTextDocument* document)
    : QSyntaxHighlighter(document), m_layers(std::move(layers)) {
  // Now rather than at the next event round, which would recolour the whole text again.
  m_recolouring = true;
  rehighlight();
  m_recolouring = false;
}

QList<QTextLayout::FormatRange> SheetHighlighter::Flatten(
    int length, const QList<QTextLayout::FormatRange>& layers) {
  QList<QTextLayout::FormatRange> ranges;
  if (layers.isEmpty() || length <= 0) return ranges;
  std::vector<QTextCharFormat> formats(static_cast<std::size_t>(length));
  for (const QTextLayout::FormatRange& layer : layers) {
    const int begin = std::clamp(layer.start, 0, length);
    const int end = std::clamp(layer.start + layer.length, begin, length);
    for (int i = begin; i < end; ++i) formats[static_cast<std::size_t>(i)].merge(layer.format);
  }
  // As QSyntaxHighlighter stores what highlightBlock sets, so that the two compare equal.
  const QTextCharFormat plain;
  for (int i = 0; i < length;) {
    const QTextCharFormat& format = formats[static_cast<std::size_t>(i)];
    int end = i + 1;
    while (end < length && formats[static_cast<std::size_t>(end)] == format) ++end;
    if (format != plain) ranges.append({i, end - i, format});
    i = end;
  }
  return ranges;
}

void SheetHighlighter::Recolour() {
  QTextDocument* text = document();
  if (text == nullptr) return;
  m_recolouring = true;
  for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
    if (block.layout()->formats() == Flatten(block.length() - 1, m_layers(block))) continue;
    // One block at a time: the layout then lays out and paints that line alone.
    rehighlightBlock(block);
  }
  m_recolouring = false;
}

void SheetHighlighter::highlightBlock(const QString& text) {
  for (const QTextLayout::FormatRange& range :
       Flatten(static_cast<int>(text.size()), m_layers(currentBlock())))
    setFormat(range.start, range.length, range.format);
}

}  // namespace tovanel::ui
