#include "ui/lyricsheet.h"

#include "rhyme/rhymeindex.h"

#include "dictionary/errors.h"
#include "ui/application.h"
#include "ui/rhymesearcher.h"
#include "ui/utf16.h"
#include "ui/verseworker.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tovanel::ui {

namespace {

// Rhymes listed for the word under the cursor.
constexpr std::size_t kRhymeRows = 200;

// The side panel's heading: "「ラーメン」の韻", or "「ラーメン」に似た音" for sounds-alike.
QString PanelCaption(const QString& word, bool like) {
  return like ? QStringLiteral("「%1」に似た音").arg(word) : QStringLiteral("「%1」の韻").arg(word);
}
// The sheet is written to its autosave file this long after the last change.
constexpr int kAutosaveDelayMs = 400;
// The word under the cursor is looked up this long after the cursor stops.
constexpr int kCursorDelayMs = 120;
constexpr int kRecentCount = 10;

// Hues of the rhyme groups, far apart so that neighbouring groups never look alike.
constexpr int kHues[] = {210, 30, 120, 290, 0, 170, 60, 330};

QString Spaced(std::string_view key) {
  QString spaced;
  for (const char letter : key) {
    if (!spaced.isEmpty()) spaced += u' ';
    spaced += QChar(letter);
  }
  return spaced;
}

bool IsDark(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

// The plain-text editor with the rhyme margin on its left.
class SheetEditor : public QPlainTextEdit {
 public:
  using Marks = std::function<LyricSheet::Mark(int line)>;

  SheetEditor(Marks marks, QWidget* parent)
      : QPlainTextEdit(parent), m_marks(std::move(marks)), m_margin(new MarginArea(this)) {
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
      if (dy != 0)
        m_margin->scroll(0, dy);
      else
        m_margin->update(0, rect.y(), m_margin->width(), rect.height());
    });
    setViewportMargins(MarginWidth(), 0, 0, 0);
  }

  int MarginWidth() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("WW a a e N 12拍")) + 16;
  }
  void RepaintMargin() { m_margin->update(); }
  // After a change of font, which sets the margin's width.
  void UpdateMargin() { setViewportMargins(MarginWidth(), 0, 0, 0); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_margin->setGeometry(area.left(), area.top(), MarginWidth(), area.height());
  }

 private:
  class MarginArea : public QWidget {
   public:
    explicit MarginArea(SheetEditor* editor) : QWidget(editor), m_editor(editor) {}

   protected:
    void paintEvent(QPaintEvent* event) override { m_editor->PaintMargin(this, event->rect()); }

   private:
    SheetEditor* m_editor;
  };

  void PaintMargin(QWidget* margin, const QRect& area) {
    QPainter painter(margin);
    painter.fillRect(area, palette().color(QPalette::AlternateBase));
    QFont strong = font();
    strong.setBold(true);
    const int letter_width = QFontMetrics(strong).horizontalAdvance(QStringLiteral("WW"));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= area.bottom()) {
      const int height = qRound(blockBoundingRect(block).height());
      if (block.isVisible() && top + height >= area.top()) {
        const LyricSheet::Mark mark = m_marks(block.blockNumber());
        const int line_height = fontMetrics().height();
        // The letter on its rhyme's colour, so that the lines of one rhyme stand out together.
        if (mark.colour.isValid())
          painter.fillRect(4, top + 1, letter_width + 4, height - 2, mark.colour);
        painter.setFont(strong);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(6, top, letter_width, line_height), Qt::AlignCenter, mark.letter);
        painter.setFont(font());
        painter.setPen(
            palette().color(mark.colour.isValid() ? QPalette::Text : QPalette::PlaceholderText));
        painter.drawText(QRect(14 + letter_width, top, margin->width(), line_height),
                         Qt::AlignVCenter, mark.text);
      }
      block = block.next();
      top += height;
    }
  }

  Marks m_marks;
  MarginArea* m_margin;
};

// Beside the sheets folder, which may not exist yet.
QString RecentListPath() {
  return QDir::cleanPath(LyricSheet::SheetsFolder() + QStringLiteral("/../recent-sheets.txt"));
}

// Writes `bytes` to `path` through a temporary file renamed over it only when every byte is
// on disk: a failed write leaves the file as it was. Gives the error's text, "" when none.
QString WriteAtomically(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // A write cut short (a full disk, a size limit) may not show as an error of its own: the
  // size on disk tells.
  if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
    const QString error = file.error() != QFileDevice::NoError
                              ? file.errorString()
                              : QStringLiteral("not every byte could be written");
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

void RememberRecent(const QString& path) {
  QStringList paths;
  QFile file(RecentListPath());
  if (file.open(QIODevice::ReadOnly))
    paths = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  file.close();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  paths.removeAll(absolute);
  paths.prepend(absolute);
  while (paths.size() > kRecentCount) paths.removeLast();
  // The list is a convenience: a sheet that cannot be listed is still saved.
  WriteAtomically(RecentListPath(), (paths.join(u'\n') + u'\n').toUtf8());
}

// The text as written, line by line.
std::vector<std::u16string> Lines(const QPlainTextEdit& editor) {
  std::vector<std::u16string> lines;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
    lines.push_back(ToU16(block.text()));
  return lines;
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

LyricSheet::LyricSheet(dictionary::SharedText dictionary_text, std::string costs_path,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_dictionary_text(std::move(dictionary_text)),
      m_costs_path(std::move(costs_path)) {
  BuildControls();
  m_autosave_timer.setSingleShot(true);
  m_autosave_timer.setInterval(kAutosaveDelayMs);
  connect(&m_autosave_timer, &QTimer::timeout, this,
          [this] { RunHandler([this] { Autosave(); }); });
  m_cursor_timer.setSingleShot(true);
  m_cursor_timer.setInterval(kCursorDelayMs);
  connect(&m_cursor_timer, &QTimer::timeout, this,
          [this] { RunHandler([this] { FollowCursor(); }); });
  m_worker = std::make_unique<VerseWorker>([this](VerseOutcome outcome) {
    auto shared = std::make_shared<VerseOutcome>(std::move(outcome));
    QMetaObject::invokeMethod(
        this, [this, shared] { RunHandler([&] { ShowVerse(shared); }); }, Qt::QueuedConnection);
  });
  m_searcher = std::make_unique<RhymeSearcher>([this](RhymeOutcome outcome) {
    auto shared = std::make_shared<RhymeOutcome>(std::move(outcome));
    QMetaObject::invokeMethod(
        this, [this, shared] { RunHandler([&] { ShowRhymes(shared); }); }, Qt::QueuedConnection);
  });
  // The index and MeCab are made ready while the user starts writing.
  m_searcher->Prepare(m_dictionary_text, m_costs_path);
  UpdateTitle();
  UpdateStatus();
}

LyricSheet::~LyricSheet() {
  m_worker.reset();
  m_searcher.reset();
}

void LyricSheet::BuildControls() {
  setObjectName(QStringLiteral("LyricSheet"));
  resize(900, 600);
  auto* editor = new SheetEditor([this](int line) { return LineMark(line); }, this);
  Editor = editor;
  QFont text_font = font();
  text_font.setPixelSize(18);
  Editor->setFont(text_font);
  Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  Editor->setPlaceholderText(QStringLiteral("ここに歌詞を書く: 行末の韻に同じ色と記号がつきます"));
  Editor->setAccessibleName(QStringLiteral("歌詞"));
  editor->UpdateMargin();

  auto* open = new QPushButton(QStringLiteral("開く"), this);
  auto* save = new QPushButton(QStringLiteral("保存"), this);
  auto* save_as = new QPushButton(QStringLiteral("名前を付けて保存"), this);
  RecentButton = new QToolButton(this);
  RecentButton->setText(QStringLiteral("最近のシート"));
  RecentButton->setPopupMode(QToolButton::InstantPopup);
  auto* recent = new QMenu(RecentButton);
  RecentButton->setMenu(recent);
  connect(recent, &QMenu::aboutToShow, this, &LyricSheet::FillRecentMenu);
  FindEdit = new QLineEdit(this);
  FindEdit->setPlaceholderText(QStringLiteral("検索 (Ctrl+F)"));
  FindEdit->setAccessibleName(QStringLiteral("歌詞の中を検索"));
  FindEdit->setClearButtonEnabled(true);

  WordLabel = new QLabel(QStringLiteral("カーソルの語の韻"), this);
  WordLabel->setTextFormat(Qt::PlainText);
  RhymeList = new QListWidget(this);
  RhymeList->setAccessibleName(QStringLiteral("カーソルの語の韻"));
  RhymeList->setToolTip(QStringLiteral("ダブルクリックか Enter で語を置き換え (Ctrl+Z で戻す)"));
  Legend = new QLabel(this);
  Legend->setTextFormat(Qt::RichText);
  Legend->setWordWrap(true);
  StatusLabel = new QLabel(this);
  StatusLabel->setTextFormat(Qt::PlainText);

  auto* top = new QHBoxLayout;
  for (QWidget* control : std::initializer_list<QWidget*>{open, save, save_as, RecentButton})
    top->addWidget(control);
  top->addStretch(1);
  top->addWidget(FindEdit);
  auto* side = new QVBoxLayout;
  side->addWidget(WordLabel);
  side->addWidget(RhymeList, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(Editor, 3);
  middle->addLayout(side, 1);
  auto* rows = new QVBoxLayout(this);
  rows->addLayout(top);
  rows->addLayout(middle, 1);
  rows->addWidget(Legend);
  rows->addWidget(StatusLabel);

  auto action = [this](const QKeySequence& keys, void (LyricSheet::*handler)()) {
    auto* shortcut = new QAction(this);
    shortcut->setShortcut(keys);
    shortcut->setShortcutContext(Qt::WindowShortcut);
    addAction(shortcut);
    connect(shortcut, &QAction::triggered, this,
            [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    return shortcut;
  };
  action(QKeySequence::Open, &LyricSheet::Open);
  action(QKeySequence(Qt::CTRL | Qt::Key_S), &LyricSheet::Save);
  action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &LyricSheet::SaveAs);
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  addAction(find);
  connect(find, &QAction::triggered, FindEdit, [this] {
    FindEdit->setFocus();
    FindEdit->selectAll();
  });
  connect(open, &QPushButton::clicked, this, [this] { RunHandler([this] { Open(); }); });
  connect(save, &QPushButton::clicked, this, [this] { RunHandler([this] { Save(); }); });
  connect(save_as, &QPushButton::clicked, this, [this] { RunHandler([this] { SaveAs(); }); });
  connect(FindEdit, &QLineEdit::returnPressed, this, &LyricSheet::FindNext);
  connect(Editor, &QPlainTextEdit::textChanged, this,
          [this] { RunHandler([this] { TextChanged(); }); });
  connect(Editor, &QPlainTextEdit::cursorPositionChanged, &m_cursor_timer,
          qOverload<>(&QTimer::start));
  connect(Editor, &QPlainTextEdit::selectionChanged, &m_cursor_timer, qOverload<>(&QTimer::start));
  connect(Editor->document(), &QTextDocument::modificationChanged, this, &LyricSheet::UpdateTitle);
  connect(RhymeList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { RunHandler([&] { ChooseRhyme(item); }); });
}

QString LyricSheet::SheetsFolder() {
  // The writable data location of an application named "tovanel": $XDG_DATA_HOME/tovanel.
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  const QString base =
      QDir::isAbsolutePath(home) ? home : QDir::home().filePath(QStringLiteral(".local/share"));
  return QDir(base).filePath(QStringLiteral("tovanel/sheets"));
}

QStringList LyricSheet::RecentSheets() {
  QStringList paths;
  QFile file(RecentListPath());
  if (file.open(QIODevice::ReadOnly)) {
    for (const QString& path : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
      if (QFileInfo::exists(path)) paths << path;
  }
  const QFileInfoList autosaves =
      QDir(SheetsFolder()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Time);
  for (const QFileInfo& info : autosaves) {
    if (paths.size() >= kRecentCount) break;
    if (!paths.contains(info.absoluteFilePath())) paths << info.absoluteFilePath();
  }
  return paths;
}

bool LyricSheet::IsCurrent(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= m_verse.lines.size()) return false;
  const QTextBlock block = Editor->document()->findBlockByNumber(line);
  return block.isValid() &&
         block.text() == ToQString(m_verse.lines[static_cast<std::size_t>(line)]->text);
}

QColor LyricSheet::GroupColour(std::size_t group) const {
  const int hue = kHues[group % std::size(kHues)];
  return IsDark(palette()) ? QColor::fromHsv(hue, 150, 120) : QColor::fromHsv(hue, 80, 250);
}

LyricSheet::Mark LyricSheet::LineMark(int line) const {
  if (!IsCurrent(line)) return {};
  const auto index = static_cast<std::size_t>(line);
  const rhyme::LineRhyme& rhyme = m_verse.rhymes[index];
  const rhyme::LineSound& sound = *m_verse.lines[index];
  if (rhyme.letter == 0) return {};
  Mark mark;
  mark.letter = QChar(rhyme.letter);
  if (rhyme.end_group < 0) {
    mark.text = QStringLiteral("%1拍").arg(sound.morae.size());
    return mark;
  }
  const auto group = static_cast<std::size_t>(rhyme.end_group);
  for (const rhyme::RhymePlace& place : m_verse.groups[group].places) {
    if (place.line != index) continue;
    mark.text = Spaced(std::string_view(sound.key).substr(place.first, place.end - place.first)) +
                QStringLiteral(" %1拍").arg(place.end - place.first);
  }
  mark.colour = GroupColour(group);
  return mark;
}

void LyricSheet::TextChanged() {
  ++m_generation;
  m_worker->Post(Lines(*Editor), m_generation);
  m_autosave_timer.start();
  // Marks of changed lines go at once; the new ones follow with the analysis.
  Highlight();
}

void LyricSheet::ShowVerse(const std::shared_ptr<VerseOutcome>& outcome) {
  if (!outcome->message.empty()) {
    m_read_status = QStringLiteral("読めません: %1").arg(QString::fromStdString(outcome->message));
    UpdateStatus();
    return;
  }
  m_verse = std::move(outcome->verse);
  m_read_status = QStringLiteral("%1行 · 読み取り %2 ms")
                      .arg(m_verse.lines.size())
                      .arg(outcome->milliseconds, 0, 'f', 1);
  UpdateStatus();
  Highlight();
  FollowCursor();
  if (outcome->generation == m_generation) emit AnalysisShown();
}

void LyricSheet::Highlight() {
  // Internal rhymes first: where a line's end rhymes both ways, the end rhyme's colour,
  // drawn last, shows.
  QList<QTextEdit::ExtraSelection> selections;
  QList<QTextEdit::ExtraSelection> end_selections;
  QString legend;
  QTextDocument* document = Editor->document();
  for (std::size_t g = 0; g < m_verse.groups.size(); ++g) {
    const rhyme::RhymeGroup& group = m_verse.groups[g];
    const QColor colour = GroupColour(g);
    QTextCharFormat format;
    format.setBackground(colour);
    if (group.kind == rhyme::RhymeKind::End) {
      format.setFontWeight(QFont::Bold);
    } else {
      format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      format.setUnderlineColor(palette().color(QPalette::Text));
    }
    for (const rhyme::RhymePlace& place : group.places) {
      const int line = static_cast<int>(place.line);
      if (!IsCurrent(line)) continue;
      const rhyme::TextSpan span =
          rhyme::SpanOfMorae(*m_verse.lines[place.line], place.first, place.end);
      const int start = document->findBlockByNumber(line).position();
      QTextEdit::ExtraSelection selection;
      selection.cursor = QTextCursor(document);
      selection.cursor.setPosition(start + static_cast<int>(span.begin));
      selection.cursor.setPosition(start + static_cast<int>(span.end), QTextCursor::KeepAnchor);
      selection.format = format;
      (group.kind == rhyme::RhymeKind::End ? end_selections : selections) << selection;
    }
    const bool end = group.kind == rhyme::RhymeKind::End;
    const QString swatch =
        QStringLiteral("<span style=\"background-color:%1;%2\">&nbsp;%3&nbsp;</span>")
            .arg(colour.name(),
                 end ? QStringLiteral("font-weight:bold")
                     : QStringLiteral("text-decoration:underline"),
                 end ? QString(QChar(m_verse.rhymes[group.places.front().line].letter))
                     : QStringLiteral("中"));
    legend += QStringLiteral("%1 %2 %3&nbsp;&nbsp; ")
                  .arg(swatch, end ? QStringLiteral("脚韻") : QStringLiteral("中の韻"),
                       Spaced(group.key));
  }
  Editor->setExtraSelections(selections + end_selections);
  static_cast<SheetEditor*>(Editor)->RepaintMargin();
  Legend->setText(
      legend.isEmpty()
          ? QStringLiteral("色の見方: 行末の最後の2拍の母音が合う行に同じ色 (太字) と記号、"
                           "語末の3拍以上が合う所に下線と色")
          : QStringLiteral("色の見方: ") + legend);
}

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
    for (const std::size_t end : sound.word_ends) {
      const rhyme::TextSpan token = rhyme::SpanOfMorae(sound, first, end);
      // The caret right after a word still means that word.
      if (token.begin <= at && at <= token.end) {
        span = token;
        word = ToQString(std::u16string_view(sound.text).substr(span.begin, span.end - span.begin));
        if (at < token.end) break;
      }
      first = end;
    }
  }
  if (word.isEmpty() || (line == m_word_line && span == m_word_span && word == m_word)) return;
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
}

void LyricSheet::Autosave() {
  const QString text = Editor->toPlainText();
  if (m_autosave.isEmpty()) {
    if (text.isEmpty()) return;
    m_autosave = QDir(SheetsFolder())
                     .filePath(QStringLiteral("歌詞-%1.txt")
                                   .arg(QDateTime::currentDateTime().toString(
                                       QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
  }
  // A failed write leaves the last good copy as it was.
  const QString error = WriteAtomically(m_autosave, text.toUtf8());
  const bool saved = error.isEmpty();
  m_autosave_failed = !saved;
  m_save_status =
      saved ? QStringLiteral("自動保存 %1").arg(QTime::currentTime().toString())
            : QStringLiteral("自動保存できません (%1): 閉じる前に保存してください").arg(error);
  if (saved && m_file.isEmpty()) Editor->document()->setModified(false);
  UpdateStatus();
}

void LyricSheet::OpenFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Error("ファイル " + path.toStdString() +
                " は開けません: " + file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  Editor->setPlainText(QString::fromUtf8(bytes));
  m_file = QFileInfo(path).absoluteFilePath();
  // A sheet opened from the autosave folder goes on saving there.
  if (QFileInfo(m_file).absolutePath() == QDir(SheetsFolder()).absolutePath()) m_autosave = m_file;
  Editor->document()->setModified(false);
  m_autosave_timer.stop();
  RememberRecent(m_file);
  UpdateTitle();
}

void LyricSheet::SaveFile(const QString& path) {
  if (const QString error = WriteAtomically(path, Editor->toPlainText().toUtf8()); !error.isEmpty())
    throw Error("ファイル " + path.toStdString() + " を保存できません: " + error.toStdString());
  m_file = QFileInfo(path).absoluteFilePath();
  Editor->document()->setModified(false);
  RememberRecent(m_file);
  UpdateTitle();
}

void LyricSheet::Open() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("歌詞を開く"), SheetsFolder(),
                                   QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
  if (path.isEmpty()) return;
  OpenHereOrInANewSheet(path);
}

void LyricSheet::OpenHereOrInANewSheet(const QString& path) {
  // An empty sheet takes the file; one with a verse in it is kept as it is.
  if (Editor->document()->isEmpty()) {
    OpenFile(path);
    return;
  }
  auto* sheet = new LyricSheet(m_dictionary_text, m_costs_path);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->OpenFile(path);
  sheet->show();
}

void LyricSheet::Save() {
  if (m_file.isEmpty() || m_file == m_autosave) {
    SaveAs();
    return;
  }
  SaveFile(m_file);
}

void LyricSheet::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("歌詞を保存"),
      m_file.isEmpty() ? QDir::home().filePath(QStringLiteral("歌詞.txt")) : m_file,
      QStringLiteral("テキスト (*.txt);;すべてのファイル (*)"));
  if (!path.isEmpty()) SaveFile(path);
}

void LyricSheet::FillRecentMenu() {
  QMenu* menu = RecentButton->menu();
  menu->clear();
  const QStringList recent = RecentSheets();
  if (recent.isEmpty()) menu->addAction(QStringLiteral("(まだありません)"))->setEnabled(false);
  for (const QString& path : recent) {
    menu->addAction(QFileInfo(path).fileName(), this,
                    [this, path] { RunHandler([&] { OpenHereOrInANewSheet(path); }); });
  }
}

void LyricSheet::FindNext() {
  const QString text = FindEdit->text();
  if (text.isEmpty()) return;
  if (!Editor->find(text)) {
    // From the top again.
    QTextCursor top = Editor->textCursor();
    top.movePosition(QTextCursor::Start);
    Editor->setTextCursor(top);
    Editor->find(text);
  }
}

void LyricSheet::UpdateTitle() {
  const QString name =
      m_file.isEmpty() ? QStringLiteral("新しいシート") : QFileInfo(m_file).fileName();
  setWindowTitle(
      QStringLiteral("歌詞シート — %1%2")
          .arg(name, Editor->document()->isModified() ? QStringLiteral(" *") : QString()));
}

void LyricSheet::UpdateStatus() {
  QStringList parts;
  if (!m_read_status.isEmpty()) parts << m_read_status;
  if (!m_save_status.isEmpty()) parts << m_save_status;
  StatusLabel->setText(parts.join(QStringLiteral("　·　")));
}

void LyricSheet::closeEvent(QCloseEvent* event) {
  // Autosave keeps every change; only when it could not write is anything lost on closing.
  if (m_autosave_failed && Editor->document()->isModified()) {
    const auto answer =
        QMessageBox::question(this, QStringLiteral("歌詞シート"),
                              QStringLiteral("自動保存できなかった変更があります。保存しますか?"),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
      event->ignore();
      return;
    }
    if (answer == QMessageBox::Save) {
      bool saved = false;
      RunHandler([&] {
        SaveAs();
        saved = !Editor->document()->isModified();
      });
      if (!saved) {
        event->ignore();
        return;
      }
    }
  }
  QWidget::closeEvent(event);
}

}  // namespace tovanel::ui
