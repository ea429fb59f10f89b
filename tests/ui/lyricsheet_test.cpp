// The lyric sheet over a small dictionary: rhyming lines marked as they are typed, the
// rhymes of the word under the cursor, autosave into the data folder and what a failed
// autosave leaves, opening and saving files.
#include "ui/lyricsheet.h"

#include "rhyme/query.h"

#include "ui/application.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <signal.h>
#include <sys/resource.h>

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

  QStringList SheetFiles() const {
    return QDir(LyricSheet::SheetsFolder()).entryList(QDir::Files | QDir::Hidden);
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_data_home.isValid());
    qputenv("XDG_DATA_HOME", m_data_home.path().toUtf8());
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
    if (!MeCabReads()) QSKIP("MeCab cannot read Japanese text here (mecab-naist-jdic missing)");
  }

  void init() {
    m_errors.clear();
    QDir(LyricSheet::SheetsFolder()).removeRecursively();
    m_sheet = std::make_unique<LyricSheet>(std::make_shared<const std::u16string>(kDictionary), "");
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
    QCOMPARE(first.text, QStringLiteral("a a e N 4拍"));
    QCOMPARE(second.text, QStringLiteral("a a e N 4拍"));
    QVERIFY(first.colour.isValid());
    QCOMPARE(second.colour, first.colour);
    // りんご rhymes with neither: a letter of its own and no colour.
    QVERIFY(!m_sheet->LineMark(2).colour.isValid());
    // The rhyming morae are drawn in the rhyme's colour.
    QStringList marked;
    for (const QTextEdit::ExtraSelection& selection : m_sheet->Editor->extraSelections()) {
      if (selection.format.background().color() == first.colour)
        marked << selection.cursor.selectedText();
    }
    QCOMPARE(marked, (QStringList{QStringLiteral("ラーメン"), QStringLiteral("カーテン")}));
    QVERIFY(m_sheet->Legend->text().contains(QStringLiteral("a a e N")));

    // An edit that breaks the rhyme takes the marks away.
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Up);
    QTest::keyClick(m_sheet->Editor, Qt::Key_End);
    QTest::keyClick(m_sheet->Editor, Qt::Key_Backspace);
    QTRY_VERIFY(!m_sheet->LineMark(0).colour.isValid() && m_sheet->LineMark(1).letter == "B");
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
    QTRY_COMPARE(ReadFile(m_sheet->AutosavePath()), text.toUtf8());
    QVERIFY(!m_sheet->AutosaveFailed());
    QVERIFY(LyricSheet::RecentSheets().contains(m_sheet->AutosavePath()));
  }

  void failedAutosaveKeepsTheLastGoodCopy() {
    TypeText(m_sheet->Editor, QStringLiteral("ラーメン"));
    QTRY_VERIFY(!m_sheet->AutosavePath().isEmpty());
    const QString path = m_sheet->AutosavePath();
    QTRY_COMPARE(ReadFile(path), QStringLiteral("ラーメン").toUtf8());
    {
      const FileSizeLimit limit(16);
      QVERIFY(limit.Ok());
      TypeText(m_sheet->Editor, QStringLiteral("\n朝日が透けるカーテン"));
      QTRY_VERIFY(m_sheet->AutosaveFailed());
    }
    QCOMPARE(ReadFile(path), QStringLiteral("ラーメン").toUtf8());
    QVERIFY(m_sheet->StatusLabel->text().contains(QStringLiteral("自動保存できません")));
    // No half-written file is left beside it.
    QCOMPARE(SheetFiles(), QStringList{QFileInfo(path).fileName()});
    // The next change is saved again.
    TypeText(m_sheet->Editor, QStringLiteral("!"));
    QTRY_COMPARE(ReadFile(path), QStringLiteral("ラーメン\n朝日が透けるカーテン!").toUtf8());
    QVERIFY(!m_sheet->AutosaveFailed());
  }

  void opensAndSavesUtf8Files() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("歌詞.txt"));
    QVERIFY(WriteFile(
        path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("ラーメン\nカーテン\n").toUtf8()));
    m_sheet->OpenFile(path);
    QCOMPARE(m_sheet->Editor->toPlainText(), QStringLiteral("ラーメン\nカーテン\n"));
    QVERIFY(m_sheet->windowTitle().contains(QStringLiteral("歌詞.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sheet->LineMark(1).letter, QStringLiteral("A"), kFirstReadingMs);
    TypeText(m_sheet->Editor, QStringLiteral("夜"));
    const QString copy = folder.filePath(QStringLiteral("copy.txt"));
    m_sheet->SaveFile(copy);
    QCOMPARE(ReadFile(copy), QStringLiteral("夜ラーメン\nカーテン\n").toUtf8());
    QCOMPARE(m_sheet->FilePath(), QFileInfo(copy).absoluteFilePath());
    QVERIFY(LyricSheet::RecentSheets().contains(QFileInfo(copy).absoluteFilePath()));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             m_sheet->OpenFile(folder.filePath(QStringLiteral("missing.txt"))));
  }
};

int main(int, char* argv[]) {
  Application application(argv[0]);
  LyricSheetTest test;
  return QTest::qExec(&test);
}
#include "lyricsheet_test.moc"
