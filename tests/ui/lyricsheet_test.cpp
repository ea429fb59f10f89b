// The lyric sheet over a small dictionary: rhyming lines marked as they are typed, the margin
// read as a list by screen readers, an edit recolouring only what it changes, the rhymes of the
// word under the cursor, autosave into the data folder or the sheet's own file and what a failed
// autosave leaves, files in their own encoding, a second window and a change made elsewhere.
#include "ui/lyricsheet.h"

#include "rhyme/query.h"

#include "dictionary/encoding.h"
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/sheeteditor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

using tovanel::ui::Application;
using tovanel::ui::LyricSheet;

namespace {

Application& App() { return *static_cast<Application*>(QCoreApplication::instance()); }

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// QTest types ASCII only; a key event may carry any text. "\n" is the Return key.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return);
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// The text of each run of the sheet's lines drawn in a format `pick` chooses, in order.
QStringList Marked(const LyricSheet& sheet,
                   const std::function<bool(const QTextCharFormat&)>& pick) {
  QStringList marked;
  for (QTextBlock block = sheet.Editor->document()->begin(); block.isValid();
       block = block.next()) {
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (pick(range.format)) marked << block.text().mid(range.start, range.length);
  }
  return marked;
}

// A verse whose lines rhyme in pairs, with internal rhymes.
const QString kVerse = QStringLiteral(
    "夜明け前の街で　君を待っていた\n冷たい風が　そっと頬をなでていた\n"
    "消えそうな光を　胸に抱いて\n届かない想いを　空に描いて\n"
    "涙の数だけ　強くなれるなら\n迷わずに明日へ　走り出すから\n"
    "二人の未来を　ずっと信じてる\n変わらない心で　君を感じてる");

// Rhymes of ラーメン: カーテン and バーゲン share all four morae.
const char16_t kDictionary[] =
    u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,\r\n"
    u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,\r\n"
    u"バーゲン,名詞,一般,*,*,*,*,バーゲン,バーゲン,バーゲン,\r\n"
    u"りんご,名詞,一般,*,*,*,*,りんご,リンゴ,リンゴ,\r\n";

bool MeCabReads() {
  try {
    tovanel::rhyme::AnalyseQuery(u"ラーメン");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The first reading loads MeCab, which a busy machine may take a while for.
constexpr int kFirstReadingMs = 20000;

// RLIMIT_FSIZE makes every write beyond `bytes` fail, for root too, which a read-only
// folder would not; the signal it sends is ignored so that the write just fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_old_handler);
  }
  bool Ok() const { return m_ok; }

 private:
  rlimit m_old{};
  sighandler_t m_old_handler;
  bool m_ok = false;
};

}  // namespace

class LyricSheetTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_data_home;
  std::unique_ptr<LyricSheet> m_sheet;
  QStringList m_errors;
  QStringList m_questions;
  QMessageBox::StandardButton m_answer = QMessageBox::No;

  std::unique_ptr<LyricSheet> NewSheet() {
    auto sheet =
        std::make_unique<LyricSheet>(std::make_shared<const std::u16string>(kDictionary), "");
    sheet->Ask = [this](const QString& text, QMessageBox::StandardButtons) {
      m_questions << text;
      return m_answer;
    };
    return sheet;
  }

  // Types `text` at the end of the sheet.
  static void TypeAtEnd(LyricSheet& sheet, const QString& text) {
    QTextCursor end = sheet.Editor->textCursor();
    end.movePosition(QTextCursor::End);
    sheet.Editor->setTextCursor(end);
    TypeText(sheet.Editor, text);
  }

  QStringList SheetFiles() const {
    return QDir(LyricSheet::SheetsFolder()).entryList(QDir::Files | QDir::Hidden);
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_data_home.isValid());
    qputenv("XDG_DATA_HOME", m_data_home.path().toUtf8());
    // The window's remembered size goes there too, not into the user's settings.
    qputenv("XDG_CONFIG_HOME", m_data_home.path().toUtf8());
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
    tovanel::ui::InstallAccessibility();
    if (!MeCabReads()) QSKIP("MeCab cannot read Japanese text here (mecab-naist-jdic missing)");
  }

  void init() {
    m_errors.clear();
    m_questions.clear();
    m_answer = QMessageBox::No;
    QDir(QFileInfo(LyricSheet::SheetsFolder()).absolutePath()).removeRecursively();
    m_sheet = NewSheet();
    m_sheet->show();
    m_sheet->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_sheet.get()));
    m_sheet->Editor->setFocus();
  }

  void cleanup() {
    // Nothing unsaved may hold the window open.
    m_sheet->Editor->document()->setModified(false);
    m_sheet.reset();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
  }

  void twoRhymingLinesShareAColourAndTheLetterA() {
    TypeText(m_sheet->Editor, QStringLiteral("夜中に食べたラーメン\n朝日が透けるカーテン\nりんご"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(2).letter, QStringLiteral("B"), kFirstReadingMs);
    const LyricSheet::Mark first = m_sheet->LineMark(0);
    const LyricSheet::Mark second = m_sheet->LineMark(1);
    QCOMPARE(first.letter, QStringLiteral("A"));
    QCOMPARE(second.letter, QStringLiteral("A"));
    // The line's own length, then the rhyme's vowels.
    QCOMPARE(first.text, QStringLiteral("11拍 a a e N"));
    QCOMPARE(second.text, QStringLiteral("11拍 a a e N"));
    QVERIFY(first.description.contains(QStringLiteral("脚韻 a a e N (4拍)")));
    // The caret's line is described to screen readers.
    QTRY_COMPARE(m_sheet->Editor->accessibleDescription(), m_sheet->LineMark(2).description);
    QVERIFY(m_sheet->Editor->accessibleDescription().contains(QStringLiteral("3行目: B")));
    QVERIFY(first.colour.isValid());
    QCOMPARE(second.colour, first.colour);
    // りんご rhymes with neither: a letter of its own and no colour.
    QVERIFY(!m_sheet->LineMark(2).colour.isValid());
    // The rhyming morae are drawn in the rhyme's colour.
    const QStringList marked = Marked(*m_sheet, [&](const QTextCharFormat& format) {
      return format.background().color() == first.colour;
    });
    QCOMPARE(marked, (QStringList{QStringLiteral("ラーメン"), QStringLiteral("カーテン")}));
    QVERIFY(m_sheet->Legend->text().contains(QStringLiteral("行末の韻")));

    // An edit that breaks the rhyme takes the marks away.
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Up);
    QTest::keyClick(m_sheet->Editor, Qt::Key_End);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTRY_VERIFY(!m_sheet->LineMark(0).colour.isValid() && m_sheet->LineMark(1).letter == "B");
  }

  void repeatsAndWordsWithoutAReadingAreMarked() {
    TypeText(m_sheet->Editor, QStringLiteral("ラーメン\nYeah カーテン\nラーメン"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(2).letter, QStringLiteral("A↻"), kFirstReadingMs);
    QCOMPARE(m_sheet->LineMark(1).letter, QStringLiteral("A"));
    QVERIFY(m_sheet->LineMark(2).description.contains(QStringLiteral("1行目の繰り返し")));
    QVERIFY(m_sheet->LineMark(1).description.contains(QStringLiteral("読めない語: Yeah")));
    const QStringList dotted = Marked(*m_sheet, [](const QTextCharFormat& format) {
      return format.underlineStyle() == QTextCharFormat::DotLine;
    });
    QCOMPARE(dotted, QStringList{QStringLiteral("Yeah")});
    // Tab leaves the editor; a lyric needs no tab character.
    QTest::keyClick(m_sheet->Editor, Qt::Key_Tab);
    QVERIFY(!m_sheet->Editor->toPlainText().contains(u'\t'));
    QTRY_VERIFY(!m_sheet->Editor->hasFocus());
  }

  // A screen reader reads the margin as a list: an item per line, named by the line's mark,
  // following the text as it is written.
  void theMarginIsAListOfTheLinesMarks() {
    TypeText(m_sheet->Editor,
             QStringLiteral("夜中に食べたラーメン\n朝日が透けるカーテン\n\n夜中に食べたラーメン"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(3).letter, QStringLiteral("A↻"), kFirstReadingMs);
    auto* editor = static_cast<tovanel::ui::SheetEditor*>(m_sheet->Editor);
    QAccessibleInterface* margin = QAccessible::queryAccessibleInterface(editor->Margin());
    QVERIFY(margin != nullptr);
    QCOMPARE(margin->role(), QAccessible::List);
    QCOMPARE(margin->text(QAccessible::Name), QStringLiteral("韻の記号と拍数"));
    QCOMPARE(margin->childCount(), 4);
    QStringList names;
    for (int line = 0; line < margin->childCount(); ++line) {
      QAccessibleInterface* item = margin->child(line);
      QVERIFY(item != nullptr);
      QCOMPARE(item->role(), QAccessible::ListItem);
      QCOMPARE(item->parent(), margin);
      QCOMPARE(margin->indexOfChild(item), line);
      names << item->text(QAccessible::Name);
    }
    QCOMPARE(names[0], QStringLiteral("1行目: A, 11拍, 脚韻 a a e N (4拍)"));
    QCOMPARE(names[1], m_sheet->LineMark(1).description);
    QCOMPARE(names[2], QStringLiteral("3行目"));
    QVERIFY2(names[3].startsWith(QStringLiteral("4行目: A, 11拍, 1行目の繰り返し")),
             qPrintable(names[3]));
    // Pointing at a line's mark finds its item.
    const QRect second = margin->child(1)->rect();
    QVERIFY(!second.isEmpty());
    QCOMPARE(margin->childAt(second.center().x(), second.center().y()), margin->child(1));

    TypeText(m_sheet->Editor, QStringLiteral("\nりんご"));
    QTRY_COMPARE(margin->childCount(), 5);
    QTRY_VERIFY(margin->child(4)->text(QAccessible::Name).startsWith(QStringLiteral("5行目: B")));
  }

  // An edit far from a line leaves that line's formats as they were (not even set again) and
  // the line unpainted, while the lines the edit makes rhyme are coloured.
  void anEditFarAwayLeavesALinesColoursUntouched() {
    QSignalSpy shown(m_sheet.get(), &LyricSheet::AnalysisShown);
    m_sheet->Editor->setPlainText(kVerse);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kFirstReadingMs);
    QTextDocument* document = m_sheet->Editor->document();
    std::vector<QList<QTextLayout::FormatRange>> before;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      before.push_back(block.layout()->formats());
    QVERIFY(!before.front().isEmpty());
    shown.clear();
    TypeAtEnd(*m_sheet, QStringLiteral("\n君と見上げた星空\n遠くに光る夜空"));
    // Typed before the reading can come back: what the layout is told from here on is the
    // recolouring alone.
    QSignalSpy lines_painted(document->documentLayout(), &QAbstractTextDocumentLayout::updateBlock);
    QSignalSpy view_painted(document->documentLayout(), &QAbstractTextDocumentLayout::update);
    const int last = document->blockCount() - 1;
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kFirstReadingMs);
    QVERIFY(m_sheet->LineMark(last).colour.isValid());
    QVERIFY(!document->lastBlock().layout()->formats().isEmpty());
    // Only the new lines are laid out and painted again, not the whole view.
    QCOMPARE(view_painted.count(), 0);
    QList<int> painted;
    for (const QList<QVariant>& block : lines_painted)
      painted << block[0].value<QTextBlock>().blockNumber();
    QVERIFY2(painted.contains(last), qPrintable(QString::number(painted.size())));
    for (const int line : painted)
      QVERIFY2(line >= last - 1, qPrintable(QStringLiteral("line %1 was painted").arg(line + 1)));
    // The very lists the verse's lines had: a recolouring, even to the same formats, would
    // set others. The last of them was edited (a line break typed after it).
    for (int line = 0; line + 1 < static_cast<int>(before.size()); ++line) {
      QVERIFY2(document->findBlockByNumber(line).layout()->formats().isSharedWith(
                   before[static_cast<std::size_t>(line)]),
               qPrintable(QStringLiteral("line %1 was recoloured").arg(line + 1)));
    }
  }

  // Edits, read or not yet read when the next comes, leave the colours a fresh sheet gives
  // the text they end with.
  void coloursAfterEditsAreThoseOfTheFinalText_data() {
    QTest::addColumn<QString>("start");
    // "type TEXT" ("\n" is Return), "go LINE COLUMN" (-1: the line's end), "back N"
    // (Backspace N times), "wait" (for the text's analysis), "internal" (中の韻 toggled).
    QTest::addColumn<QStringList>("edits");
    QTest::newRow("typed, a rhyme broken and mended")
        << QString()
        << QStringList{"type 夜中に食べたラーメン\n朝日が透けるカーテン\nりんご",
                       "wait",
                       "go 1 -1",
                       "back 3",
                       "wait",
                       "type ーテン",
                       "wait",
                       "go 2 -1",
                       "back 3",
                       "type 星空\n夜空"};
    QTest::newRow("a line put above moves every line down")
        << kVerse << QStringList{"wait", "go 0 0",  "type 夜中に食べたラーメン\n",
                                 "wait", "go 4 -1", "type ね"};
    QTest::newRow("lines joined and split again")
        << kVerse
        << QStringList{"wait", "go 2 0", "back 1", "wait", "type \n", "wait", "go 7 0", "back 1"};
    QTest::newRow("internal rhymes hidden while editing")
        << kVerse << QStringList{"wait", "internal", "go 4 -1", "back 2",
                                 "wait", "internal", "go 5 0",  "type 星空"};
    QTest::newRow("edits faster than the reading")
        << kVerse << QStringList{"go 7 -1", "type よ",     "back 1", "go 1 -1",
                                 "back 2",  "type ていた", "go 3 2", "type \n"};
  }

  void coloursAfterEditsAreThoseOfTheFinalText() {
    QFETCH(QString, start);
    QFETCH(QStringList, edits);
    QSignalSpy shown(m_sheet.get(), &LyricSheet::AnalysisShown);
    m_sheet->Editor->setPlainText(start);
    QTextDocument* document = m_sheet->Editor->document();
    for (const QString& edit : edits) {
      const QString command = edit.section(u' ', 0, 0);
      const QString argument = edit.section(u' ', 1);
      if (command == u"wait") {
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kFirstReadingMs);
        continue;
      }
      if (command == u"internal") {
        m_sheet->InternalBox->toggle();
        continue;
      }
      shown.clear();
      if (command == u"type") {
        TypeText(m_sheet->Editor, argument);
      } else if (command == u"back") {
        for (int i = argument.toInt(); i > 0; --i)
          QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
      } else {
        QCOMPARE(command, QStringLiteral("go"));
        const QTextBlock block = document->findBlockByNumber(argument.section(u' ', 0, 0).toInt());
        QVERIFY(block.isValid());
        const int column = argument.section(u' ', 1).toInt();
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + (column < 0 ? block.length() - 1 : column));
        m_sheet->Editor->setTextCursor(cursor);
      }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kFirstReadingMs);

    const std::unique_ptr<LyricSheet> fresh = NewSheet();
    QSignalSpy fresh_shown(fresh.get(), &LyricSheet::AnalysisShown);
    fresh->InternalBox->setChecked(m_sheet->InternalBox->isChecked());
    fresh->Editor->setPlainText(m_sheet->Editor->toPlainText());
    QTRY_VERIFY_WITH_TIMEOUT(!fresh_shown.isEmpty(), kFirstReadingMs);
    QCOMPARE(fresh->Editor->document()->blockCount(), document->blockCount());
    bool coloured = false;
    for (QTextBlock edited = document->begin(), read = fresh->Editor->document()->begin();
         edited.isValid(); edited = edited.next(), read = read.next()) {
      QCOMPARE(edited.layout()->formats(), read.layout()->formats());
      const LyricSheet::Mark mark = m_sheet->LineMark(edited.blockNumber());
      const LyricSheet::Mark fresh_mark = fresh->LineMark(read.blockNumber());
      QCOMPARE(mark.letter, fresh_mark.letter);
      QCOMPARE(mark.colour, fresh_mark.colour);
      coloured = coloured || !edited.layout()->formats().isEmpty();
    }
    QVERIFY2(coloured, qPrintable(document->toPlainText()));
    QCOMPARE(m_sheet->Legend->text(), fresh->Legend->text());
    fresh->Editor->document()->setModified(false);
  }

  void wordUnderTheCursorListsItsRhymesAndOneReplacesIt() {
    TypeText(m_sheet->Editor, QStringLiteral("朝日とラーメン"));
    QTextCursor cursor = m_sheet->Editor->textCursor();
    cursor.setPosition(4);  // inside ラーメン
    m_sheet->Editor->setTextCursor(cursor);
    QTRY_VERIFY_WITH_TIMEOUT(m_sheet->RhymeList->count() >= 2, kFirstReadingMs);
    QVERIFY(m_sheet->WordLabel->text().contains(QStringLiteral("ラーメン")));
    QListWidgetItem* curtain = nullptr;
    for (int i = 0; i < m_sheet->RhymeList->count(); ++i) {
      if (m_sheet->RhymeList->item(i)->data(Qt::UserRole).toString() == QStringLiteral("カーテン"))
        curtain = m_sheet->RhymeList->item(i);
    }
    QVERIFY(curtain != nullptr);
    m_sheet->RhymeList->setCurrentItem(curtain);
    m_sheet->RhymeList->setFocus();
    QTest::keyClick(m_sheet->RhymeList, Qt::Key_Return);
    QCOMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("朝日とカーテン"));
    m_sheet->Editor->undo();
    QCOMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("朝日とラーメン"));
  }

  void autosaveWritesTheSheetIntoTheDataFolder() {
    const QString text = QStringLiteral("夜中に食べたラーメン\n朝日が透けるカーテン");
    TypeText(m_sheet->Editor, text);
    QTRY_VERIFY(!m_sheet->AutosavePath().isEmpty());
    QCOMPARE(QFileInfo(m_sheet->AutosavePath()).absolutePath(),
             QDir(m_data_home.filePath(QStringLiteral("tovanel/sheets"))).absolutePath());
    // With a final line break, as a text file ends.
    QTRY_COMPARE(ReadFile(m_sheet->AutosavePath()), (text + u'\n').toUtf8());
    QVERIFY(!m_sheet->AutosaveFailed());
    QVERIFY(LyricSheet::RecentSheets().contains(m_sheet->AutosavePath()));
  }

  void failedAutosaveKeepsTheLastGoodCopy() {
    TypeText(m_sheet->Editor, QStringLiteral("ラーメン"));
    QTRY_VERIFY(!m_sheet->AutosavePath().isEmpty());
    const QString path = m_sheet->AutosavePath();
    QTRY_COMPARE(ReadFile(path), QStringLiteral("ラーメン\n").toUtf8());
    {
      const FileSizeLimit limit(16);
      QVERIFY(limit.Ok());
      TypeText(m_sheet->Editor, QStringLiteral("\n朝日が透けるカーテン"));
      QTRY_VERIFY(m_sheet->AutosaveFailed());
    }
    QCOMPARE(ReadFile(path), QStringLiteral("ラーメン\n").toUtf8());
    QVERIFY(m_sheet->StatusLabel->text().contains(QStringLiteral("自動保存できません")));
    // No half-written file is left beside it.
    QCOMPARE(SheetFiles(), QStringList{QFileInfo(path).fileName()});
    // The next change is saved again.
    TypeText(m_sheet->Editor, QStringLiteral("!"));
    QTRY_COMPARE(ReadFile(path), QStringLiteral("ラーメン\n朝日が透けるカーテン!\n").toUtf8());
    QVERIFY(!m_sheet->AutosaveFailed());
  }

  void opensAndSavesUtf8Files() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("歌詞.txt"));
    QVERIFY(WriteFile(
        path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("ラーメン\nカーテン\n").toUtf8()));
    m_sheet->OpenFile(path);
    QCOMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("ラーメン\nカーテン"));
    QVERIFY(m_sheet->windowTitle().contains(QStringLiteral("歌詞.txt")));
    QVERIFY(m_sheet->StatusLabel->text().contains(QStringLiteral("UTF-8")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(1).letter, QStringLiteral("A"), kFirstReadingMs);
    TypeText(m_sheet->Editor, QStringLiteral("夜"));
    const QString copy = folder.filePath(QStringLiteral("copy.txt"));
    m_sheet->SaveFile(copy);
    // The mark and the final line break as they were.
    QCOMPARE(ReadFile(copy),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("夜ラーメン\nカーテン\n").toUtf8());
    QCOMPARE(m_sheet->FilePath(), QFileInfo(copy).absoluteFilePath());
    QVERIFY(LyricSheet::RecentSheets().contains(QFileInfo(copy).absoluteFilePath()));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             m_sheet->OpenFile(folder.filePath(QStringLiteral("missing.txt"))));
  }

  // The sheet is its file: an edit reaches it by autosave, closing writes what is pending,
  // and the recent list opens it with the edit.
  void anEditReachesTheFileAndTheRecentListOpensIt() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("yoake.txt"));
    QVERIFY(WriteFile(path, QStringLiteral("夜明け前の街で\n").toUtf8()));
    m_sheet->OpenFile(path);
    TypeAtEnd(*m_sheet, QStringLiteral("\n君を待っていた"));
    QTRY_COMPARE(ReadFile(path), QStringLiteral("夜明け前の街で\n君を待っていた\n").toUtf8());
    // Typed and closed at once, before the autosave's delay.
    TypeAtEnd(*m_sheet, QStringLiteral("\n冷たい風が"));
    QVERIFY(m_sheet->close());
    QCOMPARE(ReadFile(path),
             QStringLiteral("夜明け前の街で\n君を待っていた\n冷たい風が\n").toUtf8());
    QVERIFY(m_questions.isEmpty());
    m_sheet.reset();

    m_sheet = NewSheet();
    m_sheet->show();
    QCOMPARE(LyricSheet::RecentSheets().front(), QFileInfo(path).absoluteFilePath());
    QMenu* menu = m_sheet->RecentButton->menu();
    emit menu->aboutToShow();
    QAction* yoake = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->toolTip() == QFileInfo(path).absoluteFilePath()) yoake = action;
    }
    QVERIFY(yoake != nullptr);
    // Named by its first line and date, not its file name.
    QVERIFY2(yoake->text().startsWith(QStringLiteral("夜明け前の街で — ")),
             qPrintable(yoake->text()));
    yoake->trigger();
    QCOMPARE(m_sheet->Editor->toPlainText(),
             QStringLiteral("夜明け前の街で\n君を待っていた\n冷たい風が"));
    // A sheet that goes with the main window, without a close event, writes its edit too.
    TypeAtEnd(*m_sheet, QStringLiteral("\nそっと"));
    m_sheet.reset();
    QCOMPARE(ReadFile(path),
             QStringLiteral("夜明け前の街で\n君を待っていた\n冷たい風が\nそっと\n").toUtf8());
    m_sheet = NewSheet();
  }

  void filesKeepTheirEncodingAndLineBreaks_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("lines");
    QTest::newRow("Shift-JIS, CR LF") << "windows-31j"
                                      << "Shift_JIS"
                                      << "\r\n";
    QTest::newRow("EUC-JP, LF") << "EUC-JP"
                                << "EUC-JP"
                                << "\n";
    QTest::newRow("UTF-8, CR LF") << "UTF-8"
                                  << "UTF-8"
                                  << "\r\n";
  }

  void filesKeepTheirEncodingAndLineBreaks() {
    QFETCH(QString, encoding);
    QFETCH(QString, shown);
    QFETCH(QString, lines);
    const std::string icu = encoding.toStdString();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sjis.txt"));
    const std::u16string original = u"消えそうな光を　胸に抱いて" + lines.toStdU16String() +
                                    u"届かない想いを～空に描いて" + lines.toStdU16String();
    const std::string bytes = *tovanel::dictionary::TryEncode(original, icu.c_str());
    QVERIFY(WriteFile(path, QByteArray::fromStdString(bytes)));
    m_sheet->OpenFile(path);
    QVERIFY(m_sheet->StatusLabel->text().contains(shown));
    TypeAtEnd(*m_sheet, QStringLiteral("\n涙の数だけ"));
    m_sheet->SaveFile(path);
    const std::optional<std::u16string> saved =
        tovanel::dictionary::TryDecode(ReadFile(path).toStdString(), icu.c_str());
    QVERIFY(saved.has_value());
    QCOMPARE(QString::fromStdU16String(*saved),
             QString::fromStdU16String(original) + QStringLiteral("涙の数だけ") + lines);
    QVERIFY(m_questions.isEmpty());
  }

  void aTextItsEncodingCannotHoldIsWrittenOnlyWhenTheUserSaysSo() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sjis.txt"));
    const QByteArray original =
        QByteArray::fromStdString(*tovanel::dictionary::TryEncode(u"ラーメン\n", "windows-31j"));
    QVERIFY(WriteFile(path, original));
    m_sheet->OpenFile(path);
    // A surrogate pair, which no key event carries as one character.
    m_sheet->Editor->moveCursor(QTextCursor::End);
    m_sheet->Editor->insertPlainText(QStringLiteral("🍜"));
    // Autosave keeps the edit aside and leaves the file as it was.
    QTRY_VERIFY(QFile::exists(m_sheet->RecoveryPath()));
    QCOMPARE(ReadFile(path), original);
    m_answer = QMessageBox::No;
    QVERIFY_THROWS_EXCEPTION(std::exception, m_sheet->SaveFile(path));
    QCOMPARE(ReadFile(path), original);
    m_answer = QMessageBox::Yes;
    m_sheet->SaveFile(path);
    QCOMPARE(ReadFile(path), QStringLiteral("ラーメン🍜\n").toUtf8());
    QCOMPARE(m_sheet->Format().encoding, tovanel::ui::SheetEncoding::kUtf8);
    QVERIFY(!QFile::exists(m_sheet->RecoveryPath()));
  }

  void binaryFilesAreRefused() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("song.mp3"));
    QVERIFY(WriteFile(path, QByteArray("ID3\x04\0\0\0\0\x01\x02", 10)));
    TypeText(m_sheet->Editor, QStringLiteral("ラーメン"));
    try {
      m_sheet->OpenFile(path);
      QFAIL("a binary file opened");
    } catch (const std::exception& e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("バイナリ")), e.what());
    }
    QCOMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("ラーメン"));
    QVERIFY(m_sheet->FilePath().isEmpty());
  }

  // Two windows on one sheet: the second is told, and its edits never overwrite the file.
  void aSecondWindowIsToldAndWritesNothingOverTheFirst() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("yoake.txt"));
    QVERIFY(WriteFile(path, QStringLiteral("夜明け前\n").toUtf8()));
    m_sheet->OpenFile(path);
    QVERIFY(m_questions.isEmpty());
    std::unique_ptr<LyricSheet> second = NewSheet();
    second->OpenFile(path);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_questions.front().contains(QStringLiteral("別のウィンドウ")));
    TypeAtEnd(*second, QStringLiteral("二つ目"));
    QTRY_VERIFY(QFile::exists(second->RecoveryPath()));
    QCOMPARE(ReadFile(path), QStringLiteral("夜明け前\n").toUtf8());
    TypeAtEnd(*m_sheet, QStringLiteral("一つ目"));
    QTRY_COMPARE(ReadFile(path), QStringLiteral("夜明け前一つ目\n").toUtf8());
    second->Editor->document()->setModified(false);
  }

  void exportsThePdf() {
    TypeText(m_sheet->Editor, QStringLiteral("夜中に食べたラーメン\n朝日が透けるカーテン"));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(1).letter, QStringLiteral("A"), kFirstReadingMs);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("歌詞.pdf"));
    m_sheet->ExportPdf(path);
    const QByteArray exported = ReadFile(path);
    QVERIFY(exported.startsWith("%PDF"));
    // Printing draws the same page: here onto a printer that writes a file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("printed.pdf")));
    m_sheet->Print(printer);
    const QByteArray printed = ReadFile(printer.outputFileName());
    QVERIFY(printed.startsWith("%PDF"));
    QCOMPARE(printed.count("/Type /Page\n"), exported.count("/Type /Page\n"));
    QVERIFY(exported.count("/Type /Page\n") >= 1);
  }

  // Closing a sheet that is reading a long song ends its reading at once: the window's
  // destructor (which waits for the worker) returns long before the song could be read.
  void closingStopsAReadingUnderWay() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.txt"));
    QByteArray song;
    // Lines all different, so that each one is read with MeCab: minutes of reading.
    for (int i = 0; song.size() < 5 * 1024 * 1024; ++i)
      song += QStringLiteral("夜明け前の街で君を待っていた%1\n").arg(i).toUtf8();
    QVERIFY(WriteFile(path, song));
    m_sheet->OpenFile(path);
    QVERIFY(m_sheet->Editor->document()->blockCount() > 100000);
    QElapsedTimer closing;
    closing.start();
    QVERIFY(m_sheet->close());
    m_sheet.reset();
    QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
    m_sheet = NewSheet();
  }

  // A change made elsewhere is never written over by autosave; an unedited sheet shows it.
  void aChangeMadeElsewhereIsNoticed() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("yoake.txt"));
    QVERIFY(WriteFile(path, QStringLiteral("夜明け前\n").toUtf8()));
    m_sheet->OpenFile(path);
    QVERIFY(WriteFile(path, QStringLiteral("よそで書いた\n").toUtf8()));
    QTRY_COMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("よそで書いた"));
    TypeAtEnd(*m_sheet, QStringLiteral("!"));
    QTRY_COMPARE(ReadFile(path), QStringLiteral("よそで書いた!\n").toUtf8());
    // Edited here and there before the autosave's delay.
    TypeAtEnd(*m_sheet, QStringLiteral("?"));
    QVERIFY(WriteFile(path, QStringLiteral("また よそで\n").toUtf8()));
    QTRY_VERIFY(QFile::exists(m_sheet->RecoveryPath()));
    QCOMPARE(ReadFile(path), QStringLiteral("また よそで\n").toUtf8());
    QCOMPARE(ReadFile(m_sheet->RecoveryPath()), QStringLiteral("よそで書いた!?").toUtf8());
    QVERIFY(m_sheet->StatusLabel->text().contains(QStringLiteral("外で変更")));
  }
};

int main(int, char* argv[]) {
  Application application(argv[0]);
  LyricSheetTest test;
  return QTest::qExec(&test);
}
#include "lyricsheet_test.moc"
