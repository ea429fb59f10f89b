// The lyric sheet's colours: end rhymes on a background in the margin and at the line's
// end, internal rhymes underlined in a palette of their own, words without a reading dotted,
// and a legend of one line.
#include "ui/lyricsheet.h"
#include "ui/sheethighlighter.h"
#include "ui/utf16.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace tovanel::ui {

namespace {

// Hues of the end rhymes, far apart so that neighbouring groups never look alike; the
// internal rhymes' underlines take hues between them, darker, so the two never mix.
constexpr int kHues[] = {210, 30, 120, 290, 0, 170, 60, 330};
constexpr int kInternalHues[] = {15, 250, 95, 320, 185, 45};
// The rhyme's vowels the margin shows; the tooltip has them all.
constexpr std::size_t kMarginVowels = 4;

QString Spaced(std::string_view key) {
  QString spaced;
  for (const char letter : key) {
    if (!spaced.isEmpty()) spaced += u' ';
    spaced += QChar(letter);
  }
  return spaced;
}

bool IsDark(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

}  // namespace

QColor LyricSheet::GroupColour(std::size_t group) const {
  const int hue = kHues[group % std::size(kHues)];
  return IsDark(palette()) ? QColor::fromHsv(hue, 150, 120) : QColor::fromHsv(hue, 80, 250);
}

QColor LyricSheet::InternalColour(std::size_t group) const {
  const int hue = kInternalHues[group % std::size(kInternalHues)];
  return IsDark(palette()) ? QColor::fromHsv(hue, 120, 255) : QColor::fromHsv(hue, 255, 170);
}

LyricSheet::Mark LyricSheet::LineMark(int line) const {
  if (!IsCurrent(line)) return {};
  const auto index = static_cast<std::size_t>(line);
  const rhyme::LineRhyme& rhyme = m_verse.rhymes[index];
  const rhyme::LineSound& sound = *m_verse.lines[index];
  if (rhyme.letter == 0) return {};
  Mark mark;
  mark.letter = QChar(rhyme.letter);
  // The line's own length, always: the number a writer fits to the melody.
  mark.text = QStringLiteral("%1拍").arg(sound.morae.size());
  mark.description =
      QStringLiteral("%1行目: %2, %3拍").arg(line + 1).arg(mark.letter).arg(sound.morae.size());
  if (rhyme.repeat_of >= 0) {
    mark.letter += QStringLiteral("↻");
    mark.description += QStringLiteral(", %1行目の繰り返し").arg(rhyme.repeat_of + 1);
  }
  if (!sound.unread.empty()) {
    QStringList words;
    for (const rhyme::TextSpan& span : sound.unread)
      words << ToQString(std::u16string_view(sound.text).substr(span.begin, span.end - span.begin));
    mark.description += QStringLiteral(", 読めない語: %1").arg(words.join(QStringLiteral("、")));
  }
  if (rhyme.end_group < 0) return mark;
  const auto group = static_cast<std::size_t>(rhyme.end_group);
  for (const rhyme::RhymePlace& place : m_verse.groups[group].places) {
    if (place.line != index) continue;
    const std::string_view vowels =
        std::string_view(sound.key).substr(place.first, place.end - place.first);
    const std::string_view shown =
        vowels.size() > kMarginVowels ? vowels.substr(vowels.size() - kMarginVowels) : vowels;
    mark.text += QStringLiteral(" ") +
                 (shown.size() < vowels.size() ? QStringLiteral("…") : QString()) + Spaced(shown);
    mark.description += QStringLiteral(", 脚韻 %1 (%2拍)").arg(Spaced(vowels)).arg(vowels.size());
  }
  mark.colour = GroupColour(group);
  return mark;
}

QList<QTextLayout::FormatRange> LyricSheet::LineLayers(const QTextBlock& block) const {
  const int line = block.blockNumber();
  if (line < 0 || static_cast<std::size_t>(line) >= m_line_layers.size()) return {};
  const auto index = static_cast<std::size_t>(line);
  if (QStringView(m_verse.lines[index]->text) != block.text()) return {};
  return m_line_layers[index];
}

void LyricSheet::Highlight() {
  m_line_layers.assign(m_verse.lines.size(), {});
  const auto layer = [&](std::size_t line, rhyme::TextSpan span, const QTextCharFormat& format) {
    m_line_layers[line].append(
        {static_cast<int>(span.begin), static_cast<int>(span.end - span.begin), format});
  };
  // Words without a reading, dotted, so no rhyme seems to rest on them unseen.
  QTextCharFormat unread;
  unread.setUnderlineStyle(QTextCharFormat::DotLine);
  unread.setUnderlineColor(palette().color(QPalette::PlaceholderText));
  for (std::size_t line = 0; line < m_verse.lines.size(); ++line) {
    for (const rhyme::TextSpan& span : m_verse.lines[line]->unread) layer(line, span, unread);
  }
  std::size_t end_groups = 0;
  std::size_t internal_groups = 0;
  QStringList internal_keys;
  for (std::size_t g = 0; g < m_verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = m_verse.groups[g];
    const bool end = group.kind == rhyme::RhymeKind::End;
    QTextCharFormat format;
    if (end) {
      format.setBackground(GroupColour(g));
      format.setFontWeight(QFont::Bold);
      ++end_groups;
    } else {
      if (!InternalBox->isChecked()) continue;
      const QColor colour = InternalColour(internal_groups++);
      format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      format.setUnderlineColor(colour);
      format.setForeground(colour);
      internal_keys << QStringLiteral(
                           "<span style=\"color:%1;text-decoration:underline\">%2</span>")
                           .arg(colour.name(), Spaced(group.key));
    }
    for (const rhyme::RhymePlace& place : group.places)
      layer(place.line, rhyme::SpanOfMorae(*m_verse.lines[place.line], place.first, place.end),
            format);
  }
  // Only the lines whose formats change are laid out and painted again.
  m_highlighter->Recolour();
  static_cast<SheetEditor*>(Editor)->RepaintMargin();
  // One line, however long the song: counts, and the internal rhymes' keys in their colours.
  QString legend = QStringLiteral("色の見方: <b>記号と背景色</b> 行末の韻 (最後の2拍の母音) %1組")
                       .arg(end_groups);
  if (InternalBox->isChecked()) {
    legend += QStringLiteral(" · 下線 中の韻 %1組").arg(internal_groups);
    if (!internal_keys.isEmpty()) legend += QStringLiteral(" (") + internal_keys.join(u' ') + u')';
  }
  legend += QStringLiteral(" · ↻ 繰り返し · 点線 読めない語");
  Legend->setText(legend);
}

}  // namespace tovanel::ui
