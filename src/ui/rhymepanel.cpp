// The lyric sheet's side panel: the rhymes of the word under the cursor (or the selection),
// and one of them written in the word's place.
#include "ui/lyricsheet.h"
#include "ui/rhymesearcher.h"
#include "ui/utf16.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace tovanel::ui {

namespace {

// Rhymes listed for the word under the cursor.
constexpr std::size_t kRhymeRows = 200;

// The side panel's heading: "「ラーメン」の韻", or "「ラーメン」に似た音" for sounds-alike.
QString PanelCaption(const QString& word, bool like) {
  return like ? QStringLiteral("「%1」に似た音").arg(word) : QStringLiteral("「%1」の韻").arg(word);
}

// The words of a rhyme row, as a query or a replacement: "とうきょう\t東京・トウキョウ\t..."
// ⇒ "東京"; a pair "まま えん\tママ + 円\t..." ⇒ "ママ円".
QString WordOfRow(const QString& row) {
  const QStringList fields = row.split(u'\t');
  if (fields.size() < 2) return {};
  QString words = fields[1];
  if (words.contains(QStringLiteral(" + "))) return words.remove(QStringLiteral(" + "));
  return words.section(u'・', 0, 0);
}

}  // namespace

QString RhymeRowWord(const QString& row) { return WordOfRow(row); }

void LyricSheet::FollowCursor() {
  const QTextCursor cursor = Editor->textCursor();
  int line = cursor.blockNumber();
  rhyme::TextSpan span;
  QString word;
  if (cursor.hasSelection()) {
    QTextCursor start(Editor->document());
    start.setPosition(cursor.selectionStart());
    if (start.blockNumber() != Editor->document()->findBlock(cursor.selectionEnd()).blockNumber())
      return;
    line = start.blockNumber();
    const int base = start.block().position();
    span = {static_cast<std::size_t>(cursor.selectionStart() - base),
            static_cast<std::size_t>(cursor.selectionEnd() - base)};
    word = cursor.selectedText().trimmed();
  } else {
    if (!IsCurrent(line)) return;
    const rhyme::LineSound& sound = *m_verse.lines[static_cast<std::size_t>(line)];
    const auto at = static_cast<std::size_t>(cursor.positionInBlock());
    std::size_t first = 0;
    for (std::size_t t = 0; t < sound.word_ends.size(); ++t) {
      const std::size_t end = sound.word_ends[t];
      const rhyme::TextSpan token = rhyme::SpanOfMorae(sound, first, end);
      first = end;
      if (token.begin > at || at > token.end) continue;
      // The caret right after a word still means that word, not the particle after it.
      if (!word.isEmpty() && at == token.begin && sound.tokens[t].attached) break;
      span = token;
      word = ToQString(std::u16string_view(sound.text).substr(span.begin, span.end - span.begin));
      if (at < token.end) break;
    }
  }
  if (word.isEmpty() || (line == m_word_line && span == m_word_span && word == m_word)) return;
  ListRhymes(line, span, word);
}

void LyricSheet::ListRhymes(int line, rhyme::TextSpan span, const QString& word) {
  m_word_line = line;
  m_word_span = span;
  m_word = word;
  const PanelChoice choice = m_panel_choice ? m_panel_choice() : PanelChoice{};
  m_panel_like = choice.like;
  WordLabel->setText(PanelCaption(word, m_panel_like));
  RhymeList->clear();
  RhymeRequest request;
  request.query = ToU16(word);
  request.search_generation = ++m_search_generation;
  // The side panel's rhyme options.
  request.options = rhyme::ListOptions({}, kRhymeRows);
  request.options.like = choice.like;
  request.words = choice.words;
  request.dictionary_text = m_dictionary_text;
  request.costs_path = m_costs_path;
  m_searcher->SetCurrentSearch(m_search_generation);
  m_searcher->Post(std::move(request));
}

void LyricSheet::ShowRhymes(const std::shared_ptr<RhymeOutcome>& outcome) {
  if (outcome->search_generation != m_search_generation) return;
  RhymeList->clear();
  if (!outcome->message.empty()) {
    auto* item = new QListWidgetItem(ToQString(outcome->message), RhymeList);
    item->setFlags(Qt::NoItemFlags);
    return;
  }
  for (std::size_t i = 0; i < outcome->rows.Count(); ++i) {
    const QString row = ToQString(outcome->rows.Line(i));
    QString shown = row;
    auto* item = new QListWidgetItem(shown.replace(u'\t', QStringLiteral("  ")), RhymeList);
    item->setData(Qt::UserRole, WordOfRow(row));
  }
  WordLabel->setText(PanelCaption(m_word, m_panel_like) +
                     QStringLiteral(" %1 件").arg(outcome->total));
  emit RhymesShown(m_word);
}

void LyricSheet::ChooseRhyme(QListWidgetItem* item) {
  const QString replacement = item != nullptr ? item->data(Qt::UserRole).toString() : QString();
  if (replacement.isEmpty() || m_word_line < 0) return;
  const QTextBlock block = Editor->document()->findBlockByNumber(m_word_line);
  const auto begin = static_cast<int>(m_word_span.begin);
  const auto end = static_cast<int>(m_word_span.end);
  // The text may have moved on since the rhymes were asked for.
  if (!block.isValid() || block.text().mid(begin, end - begin).trimmed() != m_word) return;
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + begin);
  cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
  cursor.insertText(replacement);  // one step of the editor's undo
  Editor->setTextCursor(cursor);
  Editor->setFocus();
  // The panel stays on the word just written: its rhymes are the next choices.
  ListRhymes(m_word_line,
             {m_word_span.begin, m_word_span.begin + static_cast<std::size_t>(replacement.size())},
             replacement);
}

}  // namespace tovanel::ui
