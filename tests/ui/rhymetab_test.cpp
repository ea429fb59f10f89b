// What the window adds to its two searches: saving the result box with Ctrl+S on every tab,
// and the notebook file.
#include "dictionary/encoding.h"
#include "ui/application.h"
#include "ui/notebook.h"
#include "ui/resultsaver.h"
#include "ui/tform1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using tovanel::ui::Application;
using tovanel::ui::TForm1;

namespace {

Application& App() { return *static_cast<Application*>(QCoreApplication::instance()); }

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ShiftJis(const QString& text) {
  return QByteArray::fromStdString(tovanel::dictionary::EncodeShiftJis(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size())));
}

std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

class RhymeTabTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  QTemporaryDir m_data_home;
  std::unique_ptr<TForm1> m_form;
  QStringList m_errors;

 private slots:
  void initTestCase() {
    QVERIFY(m_folder.isValid() && m_data_home.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("dic")));
    QVERIFY(
        WriteFile(m_folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                  ShiftJis(QStringLiteral("素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\n"
                                          "公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,\r\n"))));
    qputenv("XDG_DATA_HOME", m_data_home.path().toUtf8());
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
  }

  void init() {
    m_errors.clear();
    m_form = std::make_unique<TForm1>(QDir(m_folder.path()).path().toStdString() + "/");
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
  }

  void cleanup() { m_form.reset(); }

  void ctrlSSavesTheResultBoxTextAsUtf8OnEveryTab_data() {
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < 2; ++tab) QTest::addRow("tab %d", tab) << tab;
  }
  void ctrlSSavesTheResultBoxTextAsUtf8OnEveryTab() {
    QFETCH(int, tab);
    TForm1& form = *m_form;
    form.PageControl1->setCurrentIndex(tab);
    form.Edit1->setText(QStringLiteral("OUEん"));
    form.Button1->click();
    // An edit by the user is saved as well: the text as it stands.
    form.Memo1->SetCursorPosition({2, 0});
    form.Memo1->InsertText(QStringLiteral("メモ"));
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("結果.txt"));
    int asked = 0;
    form.Saver->SetFileNameChooser([&] {
      ++asked;
      return path;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(QString::fromUtf8(ReadFile(path)),
             QStringLiteral("こうえん 公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,\r\n"
                            "そうめん 素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,\r\nメモ"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"結果.txt"});
  }

  void saveCancelledWritesNothing() {
    m_form->Saver->SetFileNameChooser([] { return QString(); });
    m_form->Saver->SaveAction->trigger();
    QCOMPARE(m_errors, QStringList());
  }

  // The bytes are written to a temporary file first, which cannot take the place of a folder
  // of the chosen name: the error says so, and the temporary file is gone.
  void failedSaveSaysSoAndLeavesNoHalfFile() {
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("taken")));
    const QString path = target.filePath(QStringLiteral("taken"));
    m_form->Memo1->InsertText(QStringLiteral("new text"));
    m_form->Saver->SetFileNameChooser([&] { return path; });
    m_form->Saver->SaveAction->trigger();
    QCOMPARE(m_errors, QStringList{QStringLiteral("ファイル %1 を作成できません.").arg(path)});
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"taken"});
  }

  void failedSaveIntoAMissingFolderSaysSo() {
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("missing/out.txt"));
    m_form->Saver->SetFileNameChooser([&] { return path; });
    m_form->Saver->SaveAction->trigger();
    QCOMPARE(m_errors, QStringList{QStringLiteral("ファイル %1 を作成できません.").arg(path)});
    QVERIFY(!QFile::exists(path));
  }

  void notebookPath_data() {
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("path");
    QTest::newRow("data home") << QByteArray("/x/data") << QByteArray("/home/u")
                               << "/x/data/tovanel/notebook.txt";
    QTest::newRow("no data home") << QByteArray() << QByteArray("/home/u")
                                  << "/home/u/.local/share/tovanel/notebook.txt";
    QTest::newRow("relative data home, ignored") << QByteArray("data") << QByteArray("/home/u")
                                                 << "/home/u/.local/share/tovanel/notebook.txt";
    QTest::newRow("neither") << QByteArray() << QByteArray() << "";
  }
  void notebookPath() {
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    const std::string path = tovanel::ui::NotebookPath(xdg.isNull() ? nullptr : xdg.constData(),
                                                       home.isNull() ? nullptr : home.constData());
    QTEST(QString::fromStdString(path), "path");
  }

  // The folder is made on the first addition; a row already kept, or empty, is not added.
  void notebookKeepsEachRowOnce() {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("tovanel/notebook.txt"));
    QCOMPARE(tovanel::ui::ReadNotebook(Path(path)), std::vector<std::u16string>());
    QCOMPARE(tovanel::ui::AddToNotebook(Path(path), {}), std::size_t{0});
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("tovanel"))));
    QCOMPARE(
        tovanel::ui::AddToNotebook(Path(path), {u"らーめん　ラーメン", u"", u"かーてん　カーテン"}),
        std::size_t{2});
    QCOMPARE(tovanel::ui::AddToNotebook(Path(path), {u"かーてん　カーテン", u"ばーげん　バーゲン"}),
             std::size_t{1});
    QCOMPARE(QString::fromUtf8(ReadFile(path)),
             QStringLiteral("らーめん　ラーメン\nかーてん　カーテン\nばーげん　バーゲン\n"));
    QCOMPARE(tovanel::ui::ReadNotebook(Path(path)),
             (std::vector<std::u16string>{u"らーめん　ラーメン", u"かーてん　カーテン",
                                          u"ばーげん　バーゲン"}));
  }
};

int main(int, char* argv[]) {
  Application application(argv[0]);
  RhymeTabTest test;
  return QTest::qExec(&test);
}

#include "rhymetab_test.moc"
