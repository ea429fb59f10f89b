/*
 * Builds the sheet's window, wires its events to their handlers, and carries the text to a worker
 * and the results back. An edit takes a new generation number, goes whole to m_worker and restarts
 * the autosave timer; the outcome returns by a queued call to ShowVerse, which replaces m_verse
 * and then refreshes the status, the colours, the caret's description and, once the cursor rests,
 * the rhyme panel. Until then m_verse describes an older text, which is why IsCurrent compares a
 * line's text before its reading is used. Closing or destroying the window first writes pending
 * edits through Autosave.
 */
#include "ui/lyricsheet.h"

#include "ui/application.h"
#include "ui/rhymesearcher.h"
#include "ui/sheethighlighter.h"
#include "ui/utf16.h"
#include "ui/verseworker.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovanel::ui {

namespace {

// The sheet is written this long after the last change.
constexpr int kAutosaveDelayMs = 400;
// The word under the cursor is looked up this long after the cursor stops.
constexpr int kCursorDelayMs = 120;

// The text as written, line by line.
std::vector<std::u16string> Lines(const QPlainTextEdit& editor) {
  // One entry per text block, empty ones included, so an index here is the block number that
  // IsCurrent later looks up.
  std::vector<std::u16string> lines;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
    lines.push_back(ToU16(block.text()));
  return lines;
}

const QString kGeometryKey = QStringLiteral("LyricSheet/geometry");

// $XDG_CONFIG_HOME/tovanel/tovanel.conf.
QSettings Settings() { return QSettings(QStringLiteral("tovanel"), QStringLiteral("tovanel")); }

}  // namespace

LyricSheet::LyricSheet(dictionary::SharedText dictionary_text, std::string costs_path,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_dictionary_text(std::move(dictionary_text)),
      m_costs_path(std::move(costs_path)) {
  Ask = [this](const QString& text, QMessageBox::StandardButtons buttons) {
    return QMessageBox::question(this, QStringLiteral("歌詞シート"), text, buttons);
  };
  // This connects TextChanged, which posts to m_worker, so the text must not change until the
  // worker is made below.
  BuildControls();
  m_autosave_timer.setSingleShot(true);
  m_autosave_timer.setInterval(kAutosaveDelayMs);
  connect(&m_autosave_timer, &QTimer::timeout, this,
          [this] { RunHandler([this] { Autosave(); }); });
  m_cursor_timer.setSingleShot(true);
  m_cursor_timer.setInterval(kCursorDelayMs);
  connect(&m_cursor_timer, &QTimer::timeout, this,
          [this] { RunHandler([this] { FollowCursor(); }); });
  connect(&m_watcher, &QFileSystemWatcher::fileChanged, this,
          [this] { RunHandler([this] { FileChangedElsewhere(); }); });
  // The queued call runs ShowVerse from the event loop of the sheet's own thread, whichever thread
  // calls back here, and Qt drops it if the sheet is destroyed first. The outcome sits behind a
  // shared pointer, so copying the lambda does not copy the analysis.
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
  // A sheet that goes with its main window gets no close event: what is pending is written
  // now, into its file or recovery copy, as closing would.
  if (Editor->document()->isModified()) {
    // A destructor is noexcept: an exception that left it would end the program.
    try {
      Autosave();
    } catch (...) {
      // Nowhere to report it while the window goes; the recovery copy is the last resort.
    }
  }
  // The workers stop first: a reading that is under way ends within a piece of a line.
  m_worker.reset();
  m_searcher.reset();
}

void LyricSheet::BuildControls() {
  setObjectName(QStringLiteral("LyricSheet"));
  setAccessibleName(QStringLiteral("歌詞シート"));
  // The size for a sheet with no stored geometry; what closeEvent stored last replaces it just
  // below.
  resize(900, 600);
  if (const QByteArray geometry = Settings().value(kGeometryKey).toByteArray(); !geometry.isEmpty())
    restoreGeometry(geometry);
  auto* editor = new SheetEditor([this](int line) { return LineMark(line); },
                                 [this](int line, int column) {
                                   // Guards the index and the spans below: they belong to the text
                                   // the worker read, and would point at the wrong characters in a
                                   // line edited since.
                                   if (!IsCurrent(line)) return QString();
                                   const auto& sound =
                                       *m_verse.lines[static_cast<std::size_t>(line)];
                                   // Both ends count, so that a position just behind the word
                                   // still gets the hint: a span from 2 to 4 answers for columns
                                   // 2, 3 and 4.
                                   for (const rhyme::TextSpan& span : sound.unread) {
                                     if (span.begin <= static_cast<std::size_t>(column) &&
                                         static_cast<std::size_t>(column) <= span.end)
                                       return QStringLiteral("読めない語: 韻に数えていません");
                                   }
                                   return QString();
                                 },
                                 this);
  Editor = editor;
  QFont text_font = font();
  text_font.setPixelSize(18);
  Editor->setFont(text_font);
  Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  Editor->setPlaceholderText(QStringLiteral("ここに歌詞を書く: 行末の韻に同じ色と記号がつきます"));
  Editor->setAccessibleName(QStringLiteral("歌詞"));
  editor->UpdateMargin();
  m_highlighter = new SheetHighlighter(
      [this](const QTextBlock& block) { return LineLayers(block); }, Editor->document());

  auto* new_sheet = new QPushButton(QStringLiteral("新規"), this);
  auto* open = new QPushButton(QStringLiteral("開く"), this);
  auto* save = new QPushButton(QStringLiteral("保存"), this);
  auto* save_as = new QPushButton(QStringLiteral("名前を付けて保存"), this);
  auto* pdf = new QPushButton(QStringLiteral("PDF"), this);
  pdf->setToolTip(QStringLiteral("色と記号と拍数のついた歌詞を PDF に書き出す"));
  pdf->setAccessibleName(QStringLiteral("PDF に書き出す"));
  auto* print = new QPushButton(QStringLiteral("印刷"), this);
  print->setToolTip(QStringLiteral("色と記号と拍数のついた歌詞を印刷する"));
  print->setAccessibleName(QStringLiteral("印刷する"));
  RecentButton = new QToolButton(this);
  RecentButton->setText(QStringLiteral("最近のシート"));
  RecentButton->setAccessibleName(QStringLiteral("最近のシート"));
  RecentButton->setPopupMode(QToolButton::InstantPopup);
  auto* recent = new QMenu(RecentButton);
  RecentButton->setMenu(recent);
  // Filled each time it opens, so that sheets written since the last time are listed.
  connect(recent, &QMenu::aboutToShow, this, &LyricSheet::FillRecentMenu);
  InternalBox = new QCheckBox(QStringLiteral("中の韻"), this);
  InternalBox->setToolTip(QStringLiteral("行の中で韻を踏む語に下線を引く"));
  // Set before the connection below, so that building the window does not call Highlight while
  // Legend has yet to be made.
  InternalBox->setChecked(true);
  connect(InternalBox, &QCheckBox::toggled, this, [this] { Highlight(); });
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
  // The status can quote the text searched for (FindNext); as plain text, a search for "<b>" shows
  // as typed and is not read as markup.
  StatusLabel->setTextFormat(Qt::PlainText);

  auto* top = new QHBoxLayout;
  for (QWidget* control : std::initializer_list<QWidget*>{new_sheet, open, save, save_as, pdf,
                                                          print, RecentButton, InternalBox})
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

  // Adds a window shortcut that runs a member function. The triggered handler captures `slot` by
  // value because it outlives this call.
  const auto action = [this](const QKeySequence& keys, void (LyricSheet::*slot)()) {
    auto* shortcut = new QAction(this);
    shortcut->setShortcut(keys);
    addAction(shortcut);
    connect(shortcut, &QAction::triggered, this,
            [this, slot] { RunHandler([&] { (this->*slot)(); }); });
  };
  action(QKeySequence::New, &LyricSheet::NewSheet);
  action(QKeySequence::Open, &LyricSheet::Open);
  action(QKeySequence::Save, &LyricSheet::Save);
  action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &LyricSheet::SaveAs);
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  addAction(find);
  connect(find, &QAction::triggered, FindEdit, [this] {
    // With the old search selected, typing replaces it.
    FindEdit->setFocus();
    FindEdit->selectAll();
  });
  connect(new_sheet, &QPushButton::clicked, this, [this] { RunHandler([this] { NewSheet(); }); });
  connect(open, &QPushButton::clicked, this, [this] { RunHandler([this] { Open(); }); });
  connect(save, &QPushButton::clicked, this, [this] { RunHandler([this] { Save(); }); });
  connect(save_as, &QPushButton::clicked, this, [this] { RunHandler([this] { SaveAs(); }); });
  connect(pdf, &QPushButton::clicked, this, [this] { RunHandler([this] { ExportPdfAs(); }); });
  connect(print, &QPushButton::clicked, this,
          [this] { RunHandler([this] { PrintWithDialog(); }); });
  connect(FindEdit, &QLineEdit::returnPressed, this, &LyricSheet::FindNext);
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { UpdateStatus(); });
  connect(Editor, &QPlainTextEdit::textChanged, this,
          [this] { RunHandler([this] { TextChanged(); }); });
  // Starting a running timer begins its delay anew, so FollowCursor runs once after a burst of
  // moves: with moves at 0 and 100 ms it runs at about 220 ms. qOverload picks the start() that
  // takes no interval.
  connect(Editor, &QPlainTextEdit::cursorPositionChanged, &m_cursor_timer,
          qOverload<>(&QTimer::start));
  // A screen reader hears the caret line's mark (letter, repeat, mora count, rhyme) as the
  // editor's description.
  connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &LyricSheet::DescribeCaretLine);
  connect(Editor, &QPlainTextEdit::selectionChanged, &m_cursor_timer, qOverload<>(&QTimer::start));
  connect(Editor->document(), &QTextDocument::modificationChanged, this, &LyricSheet::UpdateTitle);
  connect(RhymeList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { RunHandler([&] { ChooseRhyme(item); }); });
}

// Compares texts and not generations, so that after an edit the untouched lines keep their marks
// while the worker reads. A line inserted above shifts the ones below: each is then compared with
// the reading now at its number, and fails unless the two texts are equal, in which case that
// reading fits it anyway. Negative numbers and lines beyond the analysis give false.
bool LyricSheet::IsCurrent(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= m_verse.lines.size()) return false;
  const QTextBlock block = Editor->document()->findBlockByNumber(line);
  return block.isValid() &&
         block.text() == ToQString(m_verse.lines[static_cast<std::size_t>(line)]->text);
}

void LyricSheet::TextChanged() {
  // Colours alone changed.
  if (m_highlighter->Recolouring()) return;
  // The number travels with the text and comes back in the outcome, where ShowVerse compares it
  // with the newest one.
  ++m_generation;
  m_worker->Post(Lines(*Editor), m_generation);
  // Restarts the delay, so the sheet is written once typing has paused and not at every key.
  m_autosave_timer.start();
  // The colours of the edited lines went with the edit (the highlighter); the new ones, and
  // those of the lines that rhyme with them, follow with the analysis.
}

void LyricSheet::ShowVerse(const std::shared_ptr<VerseOutcome>& outcome) {
  // A failed reading leaves m_verse and its colours as they were and emits no AnalysisShown; only
  // the status tells of it.
  if (!outcome->message.empty()) {
    m_read_status = QStringLiteral("読めません: %1").arg(QString::fromStdString(outcome->message));
    UpdateStatus();
    return;
  }
  // Comes before all that follows: the line count, the colours and the caret's description are
  // taken from m_verse. The outcome's verse is moved from here on, while its time and generation
  // can still be read.
  m_verse = std::move(outcome->verse);
  m_read_status = QStringLiteral("%1行 · 読み取り %2 ms")
                      .arg(m_verse.lines.size())
                      .arg(outcome->milliseconds, 0, 'f', 1);
  UpdateStatus();
  Highlight();
  DescribeCaretLine();
  // While keys come, the cursor's timer looks the word up once they pause: a lookup per key
  // would take the processor from the echo.
  if (!m_cursor_timer.isActive()) FollowCursor();
  // An outcome that a later edit has overtaken is still shown, for the lines it fits, but not
  // announced: with m_generation at 8, the outcome of 7 emits nothing and that of 8 does.
  if (outcome->generation == m_generation) emit AnalysisShown();
}

void LyricSheet::DescribeCaretLine() {
  const QString description = LineMark(Editor->textCursor().blockNumber()).description;
  // Set only when it differs, so that moving along one line does not set the same description at
  // every step.
  if (Editor->accessibleDescription() != description) Editor->setAccessibleDescription(description);
}

void LyricSheet::FindNext() {
  const QString text = FindEdit->text();
  if (text.isEmpty()) return;
  // Searches from the cursor or the current selection onward, so that pressing Enter again goes to
  // the next match. Behind the last match this fails, and the search is tried once more from the
  // start of the text.
  if (!Editor->find(text)) {
    // From the top again.
    QTextCursor top = Editor->textCursor();
    // Moves the anchor too, which drops the selection, so the second search covers the whole text.
    top.movePosition(QTextCursor::Start);
    Editor->setTextCursor(top);
    if (!Editor->find(text)) {
      m_save_status = QStringLiteral("「%1」は見つかりません").arg(text);
      UpdateStatus();
      return;
    }
  }
  // The found text stands out from the rhyme colours as the editor's own selection.
  Editor->setFocus();
}

void LyricSheet::UpdateTitle() {
  const QString name =
      m_file.isEmpty() ? QStringLiteral("新しいシート") : QFileInfo(m_file).fileName();
  // Both values go into one arg call, which fills the places in a single pass: a file named
  // "100%2.txt" keeps its "%2", where chained calls would put the star there.
  setWindowTitle(
      QStringLiteral("歌詞シート — %1%2")
          .arg(name, Editor->document()->isModified() ? QStringLiteral(" *") : QString()));
}

// Builds the whole label anew from m_format and the two status strings, so code that changes one
// of them has to call this for it to show. An empty string leaves out its part and the separator.
void LyricSheet::UpdateStatus() {
  QStringList parts;
  parts << QString::fromLatin1(EncodingName(m_format.encoding)) +
               (m_format.crlf ? QStringLiteral(" · CR LF") : QStringLiteral(" · LF"));
  if (!m_read_status.isEmpty()) parts << m_read_status;
  if (!m_save_status.isEmpty()) parts << m_save_status;
  StatusLabel->setText(parts.join(QStringLiteral("　·　")));
}

void LyricSheet::closeEvent(QCloseEvent* event) {
  // Every edit is written before the window goes: into the file, or its recovery copy.
  bool safe = true;
  // A running timer means an edit newer than the last autosave, the modified flag a text not yet
  // in its file, and the failure flag an earlier write to try again.
  if (m_autosave_timer.isActive() || Editor->document()->isModified() || m_autosave_failed) {
    m_autosave_timer.stop();
    RunHandler([&] { safe = Autosave(); });
  }
  // Asks only when the text could be written neither into the file nor into a recovery copy; an
  // empty sheet closes without a question.
  if (!safe && !Editor->document()->isEmpty()) {
    const auto answer = Ask(QStringLiteral("保存できなかった変更があります。保存しますか?"),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Ignoring the event keeps the window open, with its text and its stored geometry untouched.
    if (answer == QMessageBox::Cancel) {
      event->ignore();
      return;
    }
    if (answer == QMessageBox::Save) {
      // SaveAs returns nothing, so the document's modified flag tells whether it wrote. When it
      // throws, the assignment is skipped and `saved` stays false; either way an unsaved sheet
      // stays open.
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
  // Reached only when the window really closes, after a save, a discard or nothing to ask; the
  // next sheet built starts with this geometry.
  Settings().setValue(kGeometryKey, saveGeometry());
  QWidget::closeEvent(event);
}

}  // namespace tovanel::ui
