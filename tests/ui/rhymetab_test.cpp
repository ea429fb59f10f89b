// What the window adds to its two searches: the rhyme tab over a small dictionary with
// pronunciations (its controls, live search, order, superseded searches, the notebook), and
// saving the result box with Ctrl+S on every tab.
#include "ui/rhymetab.h"

#include "rhyme/mora.h"
#include "rhyme/query.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/commonness.h"
#include "dictionary/dictionaryimage.h"
#include "dictionary/encoding.h"
#include "ui/application.h"
#include "ui/lyricsheet.h"
#include "ui/notebook.h"
#include "ui/resultbox.h"
#include "ui/resultsaver.h"
#include "ui/rhymesearcher.h"
#include "ui/tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <chrono>
#include <functional>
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

// QTest types ASCII only; a key event may carry any text.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Rhymes of ラーメン (aaeN) by how many final morae they share: カーテン and バーゲン all four,
// 下限 three, 全面 and 円 two, 看板 one; カーメン is a proper noun; ママ + 円 a two-word rhyme.
const char16_t kDictionary[] =
    u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,\r\n"
    u"看板,名詞,一般,*,*,*,*,看板,カンバン,カンバン,\r\n"
    u"全面,名詞,一般,*,*,*,*,全面,ゼンメン,ゼンメン,\r\n"
    u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,\r\n"
    u"下限,名詞,一般,*,*,*,*,下限,カゲン,カゲン,\r\n"
    u"バーゲン,名詞,一般,*,*,*,*,バーゲン,バーゲン,バーゲン,\r\n"
    u"カーメン,名詞,固有名詞,人名,名,*,*,カーメン,カーメン,カーメン,\r\n"
    u"ママ,名詞,一般,*,*,*,*,ママ,ママ,ママ,\r\n"
    u"円,名詞,一般,*,*,*,*,円,エン,エン,\r\n";

// How long a test waits for the rhyme worker: long enough for a machine under load.
constexpr int kWorkerMs = 30000;

bool MeCabReads() {
  try {
    tovanel::rhyme::AnalyseQuery(u"ラーメン");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

class RhymeTabTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  QTemporaryDir m_data_home;
  std::unique_ptr<TForm1> m_form;
  QStringList m_errors;
  bool m_mecab = false;

  tovanel::ui::RhymeTab& Tab() { return *m_form->TabSheet3; }

  // Searches at once, as Enter in the field does, and waits for the results.
  void SearchFor(const QString& query) {
    QSignalSpy shown(&Tab(), &tovanel::ui::RhymeTab::ResultsShown);
    m_form->PageControl1->setCurrentWidget(&Tab());
    Tab().RhymeEdit->setText(query);
    QTest::keyClick(Tab().RhymeEdit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
  }

  // Waits until the tab has nothing left under way and its last outcomes are shown: what is
  // checked afterwards can no longer change.
  bool WaitUntilSettled() {
    const bool settled = QTest::qWaitFor([this] { return Tab().Settled(); }, kWorkerMs);
    QCoreApplication::processEvents();
    return settled;
  }

  QString NotebookFile() const {
    return m_data_home.filePath(QStringLiteral("tovanel/notebook.txt"));
  }

  // Why the tests on the full dictionary beside the test cannot run here, or "" when they can.
  QString WhyNoFullDictionary() const {
    if (!QFile::exists(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/dic/naist-jdic_sjis.csv")))
      return QStringLiteral("no full dictionary beside the test (scripts/build-dictionary)");
    if (!m_mecab) return QStringLiteral("MeCab's dictionary is not installed");
    return {};
  }

  // A window on the full dictionary beside the test, its rhyme tab shown.
  static std::unique_ptr<TForm1> FullDictionaryWindow() {
    auto form = std::make_unique<TForm1>(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/");
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    return form;
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_folder.isValid() && m_data_home.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("dic")));
    QVERIFY(WriteFile(m_folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(QString::fromUtf16(kDictionary))));
    m_mecab = MeCabReads();
    qputenv("XDG_DATA_HOME", m_data_home.path().toUtf8());
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
  }

  void init() {
    m_errors.clear();
    QFile::remove(NotebookFile());
    m_form = std::make_unique<TForm1>(QDir(m_folder.path()).path().toStdString() + "/");
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
  }

  void cleanup() { m_form.reset(); }

  void rhymeTabControlsAndDefaults() {
    TForm1& form = *m_form;
    QCOMPARE(form.PageControl1->count(), 3);
    QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("韻検索"));
    QCOMPARE(form.PageControl1->widget(2), static_cast<QWidget*>(&Tab()));
    QCOMPARE(form.PageControl1->height(), 121);
    QCOMPARE(form.size(), QSize(843, 653));
    tovanel::ui::RhymeTab& tab = Tab();
    QVERIFY(tab.RhymeEdit->text().isEmpty() && tab.AnalysisLabel->text().isEmpty());
    QCOMPARE(tab.KindBox->count(), 4);
    QCOMPARE(tab.KindBox->itemText(0), QStringLiteral("脚韻"));
    QCOMPARE(tab.KindBox->itemText(1), QStringLiteral("頭韻"));
    QCOMPARE(tab.KindBox->itemText(2), QStringLiteral("完全一致"));
    QCOMPARE(tab.KindBox->itemText(3), QStringLiteral("似た音"));
    QCOMPARE(tab.WordListButton->text(), QStringLiteral("語リスト"));
    QVERIFY(tab.WordListPath().isEmpty());
    QCOMPARE(tab.KindBox->currentIndex(), 0);
    QCOMPARE(tab.MatchBox->value(), 0);
    QCOMPARE(tab.MatchBox->text(), QStringLiteral("2拍以上"));
    QCOMPARE(tab.OrderBox->count(), 2);
    QCOMPARE(tab.OrderBox->itemText(0), QStringLiteral("おすすめ"));
    QCOMPARE(tab.OrderBox->itemText(1), QStringLiteral("一致の長さ"));
    QCOMPARE(tab.OrderBox->currentIndex(), 0);
    tab.OrderBox->setCurrentIndex(1);
    QCOMPARE(tab.MatchBox->text(), QStringLiteral("全拍一致"));
    tab.OrderBox->setCurrentIndex(0);
    QVERIFY(!tab.VulgarBox->isChecked());
    QCOMPARE(tab.VulgarBox->text(), QStringLiteral("卑語・差別語も"));
    // As the controls start, the list the command line gives without options.
    const tovanel::rhyme::RhymeOptions options = tab.Options();
    const tovanel::rhyme::RhymeOptions cli = tovanel::rhyme::ListOptions({});
    QVERIFY(options.kind == cli.kind && options.morae == cli.morae &&
            options.strict == cli.strict && options.ignore_nq == cli.ignore_nq &&
            options.min_morae == cli.min_morae && options.max_morae == cli.max_morae &&
            options.proper == cli.proper && options.forms == cli.forms &&
            options.vulgar == cli.vulgar && options.pairs == cli.pairs &&
            options.limit == cli.limit && options.written_ei == cli.written_ei);
    QCOMPARE(tab.MinMoraBox->value(), 0);
    QCOMPARE(tab.MaxMoraBox->value(), 0);
    QVERIFY(!tab.IgnoreNqBox->isChecked());
    QCOMPARE(tab.IgnoreNqBox->text(), QStringLiteral("ん・っを無視"));
    QVERIFY(tab.CommonBox->isChecked());
    QCOMPARE(tab.CommonBox->text(), QStringLiteral("よく使う語だけ"));
    QVERIFY(!tab.PairsBox->isChecked());
    QCOMPARE(tab.PairsBox->text(), QStringLiteral("2語の組み合わせ"));
    QVERIFY(tab.LiveBox->isChecked());
    QVERIFY(!tab.GroupBox->isChecked());
    QCOMPARE(tab.GroupBox->text(), QStringLiteral("拍数でまとめる"));
    QCOMPARE(tab.SheetButton->text(), QStringLiteral("歌詞シート"));
    QVERIFY(form.Memo1->actions().contains(tab.AddToNotebookAction));
    // Every control lies inside the tab, none cut off at its bottom.
    form.PageControl1->setCurrentWidget(&tab);
    for (QWidget* control : tab.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      QVERIFY2(tab.rect().contains(control->geometry()), qPrintable(control->objectName()));
  }

  // Ctrl+Tab turns through the three tabs; turning to the rhyme tab, by key or by a click on
  // its tab, puts the focus in its field.
  void showingTheRhymeTabFocusesItsField() {
    TForm1& form = *m_form;
    QTest::keyClick(form.Edit4, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.PageControl1->currentWidget(), static_cast<QWidget*>(&Tab()));
    QCOMPARE(QApplication::focusWidget(), Tab().RhymeEdit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Tab().RhymeEdit);

    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.Edit4->setFocus();
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(form.PageControl1->currentWidget(), static_cast<QWidget*>(&Tab()));
    QCOMPARE(QApplication::focusWidget(), Tab().RhymeEdit);
  }

  void rhymeTabOrderThenTheResultBox() {
    tovanel::ui::RhymeTab& tab = Tab();
    m_form->PageControl1->setCurrentWidget(&tab);
    const QList<QWidget*> expected{
        tab.RhymeEdit,      tab.KindBox,        tab.MatchBox,    tab.OrderBox,   tab.SearchButton,
        tab.NotebookButton, tab.WordListButton, tab.SheetButton, tab.MinMoraBox, tab.MaxMoraBox,
        tab.IgnoreNqBox,    tab.CommonBox,      tab.VulgarBox,   tab.PairsBox,   tab.LiveBox,
        tab.GroupBox,       m_form->Memo1};
    tab.RhymeEdit->setFocus();
    for (qsizetype i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      // A spin box hands the focus to its field.
      if (focus && qobject_cast<QSpinBox*>(focus->parentWidget())) focus = focus->parentWidget();
      QCOMPARE(focus, expected[i]);
    }
  }

  // The four characters come faster than the delay: one search, after the last of them. The
  // query's own word is no rhyme of it.
  void typingRamenShowsItsAnalysisAndListsCurtain() {
    if (!m_mecab) QSKIP("MeCab's dictionary is not installed");
    tovanel::ui::RhymeTab& tab = Tab();
    m_form->PageControl1->setCurrentWidget(&tab);
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    TypeText(tab.RhymeEdit, QStringLiteral("ラーメン"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.AnalysisLabel->text(),
                              QStringLiteral("ラーメン → ラー・メン → a a e N (4拍)"), kWorkerMs);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
    QCOMPARE(shown[0][0].toString(), QStringLiteral("ラーメン"));
    // All four morae agree; カーテン and バーゲン come first, the query itself not at all.
    const QString text = m_form->Memo1->Text();
    QVERIFY2(text.startsWith(QStringLiteral("かーてん\tカーテン\t4拍\t4/4\t72点\r\n"
                                            "ばーげん\tバーゲン\t4拍\t4/4\t72点\r\n")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("らーめん")));
    QCOMPARE(m_form->windowTitle(),
             QStringLiteral("Tovanel %1 items found.").arg(m_form->Memo1->LineCount() - 1));
    QVERIFY(WaitUntilSettled());
    QCOMPARE(shown.count(), 1);
  }

  // The sound split where a syllable starts; a key typed as letters has no morae to show.
  void analysisLine_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("tokens");  // surface, pronunciation, ...
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::newRow("long vowels") << "とうきょう" << QStringList{"とうきょう", "トーキョー"} << ""
                                 << "とうきょう → トー・キョー → o o o o (4拍)";
    QTest::newRow("っ and a small kana") << "チョット" << QStringList{"チョット", "チョット"} << ""
                                         << "チョット → チョッ・ト → o Q o (3拍)";
    QTest::newRow("ン first") << "ンア" << QStringList{"ンア", "ンア"} << ""
                              << "ンア → ン・ア → N a (2拍)";
    QTest::newRow("two tokens") << "東京タワー"
                                << QStringList{"東京", "トーキョー", "タワー", "タワー"} << ""
                                << "東京｜タワー → トー・キョー・タ・ワー → o o o o a a a (7拍)";
    QTest::newRow("a key") << "OUEん" << QStringList{} << "oueN"
                           << "OUEん → o u e N (4拍)";
  }
  void analysisLine() {
    QFETCH(QString, query);
    QFETCH(QStringList, tokens);
    QFETCH(QString, key);
    tovanel::rhyme::QueryAnalysis analysis;
    std::u16string sound;
    for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
      analysis.tokens.push_back({tokens[i].toStdU16String(), tokens[i + 1].toStdU16String()});
      sound += tokens[i + 1].toStdU16String();
    }
    if (!sound.empty()) {
      analysis.morae = tovanel::rhyme::SplitMorae(sound).value();
      analysis.key = tovanel::rhyme::KeyOf(analysis.morae);
    } else {
      analysis.key = key.toStdString();
    }
    QTEST(QString::fromStdU16String(tovanel::ui::AnalysisLine(query.toStdU16String(), analysis)),
          "line");
  }

  // An index the window had to build goes into the dictionary's image in the background, so
  // that the next start takes it from there.
  void aBuiltIndexIsKeptInTheImage() {
    const std::string dictionary =
        Path(m_folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")));
    const std::string image_path = tovanel::dictionary::ImageCache::BesidePath(dictionary);
    const auto index_in_image = [&] {
      const auto source = tovanel::dictionary::IdentifyFile(dictionary);
      const auto image =
          source ? tovanel::dictionary::DictionaryImage::Open(image_path, *source) : std::nullopt;
      return image && tovanel::rhyme::RhymeIndex::FromImage(
                          *image, tovanel::dictionary::CommonnessFilePath(dictionary)) != nullptr;
    };
    // A window that finds no image writes one of the text alone.
    m_form.reset();
    QVERIFY(!QFile::exists(QString::fromStdString(image_path)) ||
            QFile::remove(QString::fromStdString(image_path)));
    m_form = std::make_unique<TForm1>(QDir(m_folder.path()).path().toStdString() + "/");
    m_form->show();
    QVERIFY(QFile::exists(QString::fromStdString(image_path)));
    QVERIFY(!index_in_image());
    SearchFor(QStringLiteral("aaeN"));
    QTRY_VERIFY_WITH_TIMEOUT(index_in_image(), kWorkerMs);
  }

  // After a merge the text is the merged file's: the index built over it goes into that
  // file's image, which the merge wrote without one.
  void aMergedDictionarysIndexIsKeptInItsImage() {
    const QDir folder(m_folder.path());
    QVERIFY(folder.mkpath(QStringLiteral("dic3")));
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("dic3/a.dic")),
                      ShiftJis(QString::fromUtf16(kDictionary))));
    const std::string merged = Path(folder.filePath(QStringLiteral("dic_uni.txt")));
    const auto index_in_image = [&] {
      const auto source = tovanel::dictionary::IdentifyFile(merged);
      const auto image = source ? tovanel::dictionary::DictionaryImage::Open(
                                      tovanel::dictionary::ImageCache::BesidePath(merged), *source)
                                : std::nullopt;
      return image && tovanel::rhyme::RhymeIndex::FromImage(
                          *image, tovanel::dictionary::CommonnessFilePath(merged)) != nullptr;
    };
    m_form->Button4->click();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY(QFile::exists(QString::fromStdString(merged)));
    QVERIFY(!index_in_image());
    SearchFor(QStringLiteral("aaeN"));
    QTRY_VERIFY_WITH_TIMEOUT(index_in_image(), kWorkerMs);
    m_form.reset();
    QVERIFY(QDir(folder.filePath(QStringLiteral("dic3"))).removeRecursively());
    QVERIFY(QFile::remove(QString::fromStdString(merged)));
    QFile::remove(QString::fromStdString(tovanel::dictionary::ImageCache::BesidePath(merged)));
  }

  // Tail 2 of ラーメン: only the last two morae count, so the rows that agree in them, in full or
  // near, come before 下限, whose ゲ only shares メ's vowel.
  void strongestRhymesFirst() {
    Tab().MatchBox->setValue(2);
    SearchFor(QStringLiteral("aaeN"));
    QCOMPARE(Tab().AnalysisLabel->text(), QStringLiteral("aaeN → a a e N (4拍)"));
    QCOMPARE(m_form->Memo1->Text(), QStringLiteral("かーてん\tカーテン\t4拍\t4/4\t24点\r\n"
                                                   "ぜんめん\t全面\t4拍\t2/4\t24点\r\n"
                                                   "ばーげん\tバーゲン\t4拍\t4/4\t24点\r\n"
                                                   "らーめん\tラーメン\t4拍\t4/4\t24点\r\n"
                                                   "かげん\t下限\t3拍\t3/4\t10点\r\n"
                                                   "えん\t円\t2拍\t2/4\t10点\r\n"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 6 items found."));
  }

  // Rows by mora count under headings; within a count, in rank order.
  void groupedByMoraCount() {
    Tab().MatchBox->setValue(2);
    Tab().GroupBox->setChecked(true);
    SearchFor(QStringLiteral("aaeN"));
    QCOMPARE(m_form->Memo1->Text(),
             QStringLiteral("― 2拍 ―\r\nえん\t円\t2拍\t2/4\t10点\r\n"
                            "― 3拍 ―\r\nかげん\t下限\t3拍\t3/4\t10点\r\n"
                            "― 4拍 ―\r\nかーてん\tカーテン\t4拍\t4/4\t24点\r\n"
                            "ぜんめん\t全面\t4拍\t2/4\t24点\r\n"
                            "ばーげん\tバーゲン\t4拍\t4/4\t24点\r\n"
                            "らーめん\tラーメン\t4拍\t4/4\t24点\r\n"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 6 items found."));
  }

  // Rhyme rows are drawn in columns; a search on another tab shows its lines plain again.
  void columnsOnlyForRhymeResults() {
    SearchFor(QStringLiteral("aaeN"));
    QVERIFY(m_form->Memo1->InColumns());
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    m_form->Edit4->setText(QStringLiteral("ん"));
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QTRY_VERIFY(!m_form->Memo1->InColumns());
  }

  void agreeingSpans_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("head");
    QTest::addColumn<int>("from");  // -1: nothing
    QTest::addColumn<int>("to");
    QTest::newRow("tail 2 of 4") << "らーめん\tラーメン\t4拍\t2/4" << false << 2 << 4;
    QTest::newRow("all") << "らーめん\tラーメン\t4拍\t4/4" << false << 0 << 4;
    QTest::newRow("head, a mora of two kana") << "きゃべつ\tキャベツ\t3拍\t1/3" << true << 0 << 2;
    QTest::newRow("a pair, across its space")
        << "まま えん\tママ + 円\t4拍\t3/4" << false << 1 << 5;
    QTest::newRow("no morae agree") << "かげん\t下限\t3拍\t0/4" << false << -1 << -1;
    QTest::newRow("a heading") << "― 4拍 ―" << false << -1 << -1;
  }
  void agreeingSpans() {
    QFETCH(QString, row);
    QFETCH(bool, head);
    QFETCH(int, from);
    QFETCH(int, to);
    const auto spans =
        tovanel::ui::AgreeingSpans(row.toStdU16String(), head ? tovanel::rhyme::MatchKind::Head
                                                              : tovanel::rhyme::MatchKind::Tail);
    if (from < 0) {
      QVERIFY(spans.empty());
      return;
    }
    QCOMPARE(spans.size(), std::size_t{1});
    QCOMPARE(spans[0].first, static_cast<std::size_t>(from));
    QCOMPARE(spans[0].second, static_cast<std::size_t>(to));
  }

  // Enter or a double-click on a row makes its word the query; Alt+Left, Alt+Right and the
  // mouse's back button walk the queries.
  void followingARowAndWalkingBack() {
    if (!m_mecab) QSKIP("MeCab's dictionary is not installed");
    tovanel::ui::RhymeTab& tab = Tab();
    tab.OrderBox->setCurrentIndex(1);
    tab.MatchBox->setValue(2);
    SearchFor(QStringLiteral("aaeN"));
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    auto expect_query = [&](const QString& query) {
      QTRY_VERIFY(!shown.isEmpty() && shown.last()[0].toString() == query);
      QCOMPARE(tab.RhymeEdit->text(), query);
    };
    tovanel::ui::ResultBox* box = m_form->Memo1;
    QCOMPARE(box->Line(3), std::u16string_view(u"かげん\t下限\t3拍\t3/4\t30点"));
    box->setFocus();
    box->SetCursorPosition({3, 2});
    QTest::keyClick(box, Qt::Key_Return);
    expect_query(QStringLiteral("下限"));
    QVERIFY(tab.AnalysisLabel->text().startsWith(QStringLiteral("下限")));
    // The query's own word is not among its rhymes.
    QCOMPARE(box->Line(0), std::u16string_view(u"かーてん\tカーテン\t4拍\t3/3\t49点"));

    QTest::keyClick(box, Qt::Key_Left, Qt::AltModifier);
    expect_query(QStringLiteral("aaeN"));
    QTest::keyClick(box, Qt::Key_Right, Qt::AltModifier);
    expect_query(QStringLiteral("下限"));

    // A double-click on the row of バーゲン.
    std::size_t row = 0;
    while (row < box->LineCount() && !box->Line(row).starts_with(u"ばーげん\t")) ++row;
    QVERIFY(row < box->LineCount());
    const int height = box->fontMetrics().lineSpacing();
    const QPoint point(20, 2 + static_cast<int>(row) * height + height / 2);
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, point);
    expect_query(QStringLiteral("バーゲン"));
    QTest::mouseClick(box->viewport(), Qt::BackButton, {}, point);
    expect_query(QStringLiteral("下限"));
    QTest::keyClick(box, Qt::Key_Left, Qt::AltModifier);
    expect_query(QStringLiteral("aaeN"));
  }

  // Ctrl+L opens a lyric sheet from the rhyme tab only.
  void ctrlLOpensALyricSheetFromTheRhymeTab() {
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    QTest::keyClick(m_form->Edit4, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(m_form->findChildren<tovanel::ui::LyricSheet*>().isEmpty());
    m_form->PageControl1->setCurrentWidget(&Tab());
    QTest::keyClick(Tab().RhymeEdit, Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(m_form->findChildren<tovanel::ui::LyricSheet*>().size(), 1);
    tovanel::ui::LyricSheet* sheet = m_form->findChildren<tovanel::ui::LyricSheet*>().front();
    QVERIFY(sheet->isWindow());
    QTRY_VERIFY(sheet->isVisible());
  }

  void optionsReachTheSearch_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::newRow("proper nouns and forms too")
        << "common"
        << "かーてん\tカーテン\t4拍\t4/4\t49点\r\nかーめん\tカーメン\t4拍\t4/4\t49点\r\n"
           "ばーげん\tバーゲン\t4拍\t4/4\t49点\r\nらーめん\tラーメン\t4拍\t4/4\t49点\r\n";
    // ママ 円 and the like are two nouns glued, no phrase: no pair.
    QTest::newRow("two words") << "pairs"
                               << "";
    QTest::newRow("three morae at most") << "max 3"
                                         << "";
    QTest::newRow("head")
        << "head 1"
        << "かーてん\tカーテン\t4拍\t4/4\t49点\r\nばーげん\tバーゲン\t4拍\t4/4\t49点\r\n"
           "らーめん\tラーメン\t4拍\t4/4\t49点\r\nまま\tママ\t2拍\t2/4\t10点\r\n"
           "かんばん\t看板\t4拍\t1/4\t-10点\r\nかげん\t下限\t3拍\t1/4\t-10点\r\n";
  }
  void optionsReachTheSearch() {
    QFETCH(QString, option);
    tovanel::ui::RhymeTab& tab = Tab();
    tab.OrderBox->setCurrentIndex(1);
    if (option == "common") tab.CommonBox->setChecked(false);
    if (option == "pairs") tab.PairsBox->setChecked(true);
    if (option == "max 3") tab.MaxMoraBox->setValue(3);
    if (option == "head 1") {
      tab.KindBox->setCurrentIndex(1);
      tab.MatchBox->setValue(1);
    }
    SearchFor(QStringLiteral("aaeN"));
    QTEST(m_form->Memo1->Text(), "text");
  }

  // A key press while a search runs makes its result stale: only the newer one is shown.
  void newerSearchSupersedesAnOlderOne() {
    tovanel::ui::RhymeTab& tab = Tab();
    tab.OrderBox->setCurrentIndex(1);
    m_form->PageControl1->setCurrentWidget(&tab);
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    tab.RhymeEdit->setText(QStringLiteral("aaeN"));
    tab.SearchNow();
    TypeText(tab.RhymeEdit, QStringLiteral("N"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
    QCOMPARE(shown[0][0].toString(), QStringLiteral("aaeNN"));
    QVERIFY(WaitUntilSettled());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 0 items found."));
    QCOMPARE(m_form->Memo1->Text(), QString());
  }

  // Without the live option only the button (or Enter) searches; the analysis still follows.
  void withoutLiveOnlyTheButtonSearches() {
    tovanel::ui::RhymeTab& tab = Tab();
    m_form->PageControl1->setCurrentWidget(&tab);
    tab.LiveBox->setChecked(false);
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    TypeText(tab.RhymeEdit, QStringLiteral("eN"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.AnalysisLabel->text(), QStringLiteral("eN → e N (2拍)"),
                              kWorkerMs);
    QVERIFY(WaitUntilSettled());
    QCOMPARE(shown.count(), 0);
    QTest::mouseClick(tab.SearchButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 6 items found."));
    QCOMPARE(m_form->Memo1->Line(0), std::u16string_view(u"えん\t円\t2拍\t2/2\t24点"));
  }

  // While typing, a query that cannot be searched only shows why; Enter shows the error box.
  void badQueryShowsWhyAndEnterReportsIt() {
    tovanel::ui::RhymeTab& tab = Tab();
    m_form->PageControl1->setCurrentWidget(&tab);
    tab.MatchBox->setValue(9);
    TypeText(tab.RhymeEdit, QStringLiteral("aaeN"));
    QTRY_VERIFY_WITH_TIMEOUT(tab.AnalysisLabel->text().contains(QStringLiteral("※")), kWorkerMs);
    QVERIFY(WaitUntilSettled());
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel"));
    QTest::keyClick(tab.RhymeEdit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 1, kWorkerMs);
    QVERIFY(tab.AnalysisLabel->text().endsWith(m_errors[0].chopped(1)));
  }

  // A search made stale while it waits (by the notebook, or by leaving the tab) shows no
  // results, but the reading of its text still reaches the analysis line.
  void analysisFollowsTheFieldWhenItsSearchIsSuperseded_data() {
    QTest::addColumn<bool>("notebook");
    QTest::newRow("notebook") << true;
    QTest::newRow("other tab") << false;
  }
  void analysisFollowsTheFieldWhenItsSearchIsSuperseded() {
    QFETCH(bool, notebook);
    QVERIFY(tovanel::ui::AddToNotebook(Path(NotebookFile()), {u"まま　ママ"}) == 1);
    tovanel::ui::RhymeTab& tab = Tab();
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    // The first showing of the tab sets the worker to build the index: the reading and the
    // search below may wait behind it.
    m_form->PageControl1->setCurrentWidget(&tab);
    TypeText(tab.RhymeEdit, QStringLiteral("aaeN"));
    QTest::keyClick(tab.RhymeEdit, Qt::Key_Return);
    if (notebook)
      QTest::mouseClick(tab.NotebookButton, Qt::LeftButton);
    else
      m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    QTRY_COMPARE_WITH_TIMEOUT(tab.AnalysisLabel->text(), QStringLiteral("aaeN → a a e N (4拍)"),
                              kWorkerMs);
    QCOMPARE(shown.count(), 0);
    if (notebook) QCOMPARE(m_form->Memo1->Text(), QStringLiteral("まま　ママ\r\n"));
    QCOMPARE(m_errors, QStringList());
  }

  // Without a dictionary a rhyme search names the missing file, as the window's start did.
  void missingDictionaryIsNamedByTheSearch() {
    QTemporaryDir empty;
    TForm1 form(QDir(empty.path()).path().toStdString() + "/");
    QCOMPARE(m_errors.size(), 1);
    form.show();
    tovanel::ui::RhymeTab& tab = *form.TabSheet3;
    form.PageControl1->setCurrentWidget(&tab);
    tab.RhymeEdit->setText(QStringLiteral("aaeN"));
    QTest::keyClick(tab.RhymeEdit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 2, kWorkerMs);
    QCOMPARE(m_errors[1], m_errors[0]);
    QVERIFY2(m_errors[0].contains(QStringLiteral("naist-jdic_sjis.csv")), qPrintable(m_errors[0]));
    QVERIFY(tab.AnalysisLabel->text().endsWith(m_errors[0].chopped(1)));
  }

  // The window closed while the worker builds the rhyme index goes at once: the build is
  // stopped, not waited for. A dictionary large enough that its index takes a good while.
  void closingDuringTheIndexBuildReturnsPromptly() {
    static constexpr char16_t kKana[] =
        u"アイウエオカキクケコサシスセソタチツテトナニヌネノマミムメモ";
    std::u16string text;
    for (int i = 0; i < 200000; ++i) {
      std::u16string reading;
      for (int rest = i; rest > 0 || reading.empty(); rest /= 30) reading += kKana[rest % 30];
      text += u"語" + reading + u",名詞,一般,*,*,*,*,語," + reading + u',' + reading + u",\r\n";
    }
    using Clock = std::chrono::steady_clock;
    const auto build_start = Clock::now();
    QVERIFY(tovanel::rhyme::RhymeIndex::Build(std::make_shared<const std::u16string>(text), "")
                ->SoundLineCount() > 0);
    const auto build = Clock::now() - build_start;

    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dic")));
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(QString::fromStdU16String(text))));
    auto form = std::make_unique<TForm1>(QDir(folder.path()).path().toStdString() + "/");
    form->show();
    // The first showing of the tab starts the build.
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    QVERIFY(!form->TabSheet3->Settled());
    const auto close_start = Clock::now();
    form->close();
    form.reset();
    const auto close = Clock::now() - close_start;
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    qInfo("index build %.0f ms; closing during it %.1f ms", ms(build), ms(close));
    QVERIFY2(close < build / 4, qPrintable(QString::number(ms(close))));
    QCOMPARE(m_errors, QStringList());
  }

  // On the full dictionary beside the test, when it has been built: ラーメン lists カーテン and
  // バーゲン, and for each setting the caption counts what `tovanel-cli rhyme` counts.
  void fullDictionaryCountsAsTheCommandLineTool() {
    if (const QString why = WhyNoFullDictionary(); !why.isEmpty()) QSKIP(qPrintable(why));
    const QString bin = QCoreApplication::applicationDirPath();
    const std::unique_ptr<TForm1> window = FullDictionaryWindow();
    TForm1& form = *window;
    tovanel::ui::RhymeTab& tab = *form.TabSheet3;
    struct Case {
      QString query;
      QStringList options;
      std::function<void()> set;
    };
    const Case cases[] = {
        {"ラーメン", {}, [] {}},
        {"ラーメン",
         {"--tail", "2", "--mora", "3-5"},
         [&] {
           tab.MatchBox->setValue(2);
           tab.MinMoraBox->setValue(3);
           tab.MaxMoraBox->setValue(5);
         }},
        {"東京",
         {"--head", "2", "--all"},
         [&] {
           tab.KindBox->setCurrentIndex(1);
           tab.MatchBox->setValue(2);
           tab.CommonBox->setChecked(false);
         }},
        {"心",
         {"--exact", "--ignore-nq"},
         [&] {
           tab.KindBox->setCurrentIndex(2);
           tab.IgnoreNqBox->setChecked(true);
         }},
        {"東京", {"--pairs"}, [&] { tab.PairsBox->setChecked(true); }},
    };
    const QRegularExpression caption(QStringLiteral("Tovanel (\\d+) items found\\."));
    for (const Case& c : cases) {
      tab.KindBox->setCurrentIndex(0);
      tab.OrderBox->setCurrentIndex(1);
      for (QSpinBox* box : {tab.MatchBox, tab.MinMoraBox, tab.MaxMoraBox}) box->setValue(0);
      tab.IgnoreNqBox->setChecked(false);
      tab.CommonBox->setChecked(true);
      tab.PairsBox->setChecked(false);
      c.set();
      QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
      tab.RhymeEdit->setText(c.query);
      QTest::keyClick(tab.RhymeEdit, Qt::Key_Return);
      QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
      QProcess cli;
      cli.start(
          bin + QStringLiteral("/tovanel-cli"),
          QStringList{"rhyme", "--strict", "--format", "tsv"} + c.options + QStringList{c.query});
      QVERIFY(cli.waitForFinished(60000));
      const QRegularExpressionMatch counted =
          caption.match(QString::fromUtf8(cli.readAllStandardError()));
      QVERIFY2(counted.hasMatch(), qPrintable(c.options.join(' ')));
      QCOMPARE(form.windowTitle(), counted.captured(0));
      QVERIFY(counted.captured(1).toInt() > 0);
    }
    tab.KindBox->setCurrentIndex(0);
    tab.PairsBox->setChecked(false);
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    tab.RhymeEdit->setText(QStringLiteral("ラーメン"));
    tab.SearchNow();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
    const QString text = form.Memo1->Text();
    QVERIFY(text.contains(QStringLiteral("\r\nかーてん\tカーテン\t4拍\t4/4\t")));
    QVERIFY(text.contains(QStringLiteral("\r\nばーげん\tバーゲン\t4拍\t4/4\t")));
  }

  // On the full dictionary: typed with the keys, a word, a phrase and a lyric line each give
  // the list `tovanel-cli rhyme` gives without options, row for row (reading, words, morae,
  // agreement, score), with its count in the title.
  void fullDictionaryDefaultListIsTheCommandLinesList_data() {
    QTest::addColumn<QString>("query");
    for (const char* query : {"ラーメン", "こころ", "愛してる", "眠れない夜に君を想う"})
      QTest::newRow(query) << QString::fromUtf8(query);
  }
  void fullDictionaryDefaultListIsTheCommandLinesList() {
    QFETCH(QString, query);
    if (const QString why = WhyNoFullDictionary(); !why.isEmpty()) QSKIP(qPrintable(why));
    const QString bin = QCoreApplication::applicationDirPath();
    const std::unique_ptr<TForm1> window = FullDictionaryWindow();
    TForm1& form = *window;
    tovanel::ui::RhymeTab& tab = *form.TabSheet3;
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    TypeText(tab.RhymeEdit, query);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last()[0].toString() == query, kWorkerMs);
    QTRY_VERIFY_WITH_TIMEOUT(tab.Settled(), kWorkerMs);

    QProcess cli;
    cli.start(bin + QStringLiteral("/tovanel-cli"),
              {"rhyme", "--format", "tsv", "--limit", "100", query});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(form.windowTitle() + u'\n', QString::fromUtf8(cli.readAllStandardError()));
    // tsv: reading, key, morae, matching, surfaces joined by 、, cost, score.
    QStringList expected;
    for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n')) {
      const QStringList f = line.split(u'\t');
      if (f.size() < 7) continue;
      expected << QStringLiteral("%1\t%2\t%3拍\t%4/%5\t%6点")
                      .arg(f[0], QString(f[4]).replace(u'、', u'・'), f[2], f[3],
                           QString::number(
                               tovanel::rhyme::AnalyseQuery(query.toStdU16String()).MoraCount()),
                           f[6]);
    }
    QVERIFY(expected.size() >= 10);
    QStringList rows;
    for (std::size_t i = 0; i < form.Memo1->LineCount(); ++i) {
      if (!form.Memo1->Line(i).empty())
        rows << QString::fromStdU16String(std::u16string(form.Memo1->Line(i)));
    }
    QCOMPARE(rows, expected);
  }

  // 似た音 over a loaded word list: the rows `tovanel-cli rhyme --like --words` prints, in its
  // order; a list that cannot be read is named with its line and leaves the list in use; the
  // list and the recent lists are kept in the settings.
  void soundsLikeFromAWordListAsTheCommandLine() {
    tovanel::ui::RhymeTab& tab = Tab();
    const QString list = m_folder.filePath(QStringLiteral("players.txt"));
    QVERIFY(WriteFile(list, QStringLiteral("# 選手\nアキマル\nタクマル\n\nアニマル\nソーマ\n"
                                           "こうえん\n")
                                .toUtf8()));
    tab.LoadWordList(list);
    QCOMPARE(tab.KindBox->currentIndex(), 3);
    QVERIFY(tab.Options().like);
    QCOMPARE(tab.WordListButton->text(), QStringLiteral("語リスト: players.txt"));
    QVERIFY(!tab.MatchBox->isEnabled() && !tab.PairsBox->isEnabled());
    SearchFor(QStringLiteral("アウマル"));
    const QStringList rows =
        m_form->Memo1->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QStringLiteral("たくまる\tタクマル\t4拍\t4/4\t85点"));

    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tovanel-cli"),
              {"rhyme", "--like", "--words", list, "--format", "tsv", "アウマル"});
    QVERIFY(cli.waitForFinished(60000));
    QStringList words;
    for (const QString& line :
         QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
      words << line.section(u'\t', 4, 4);
    QStringList shown;
    for (const QString& row : rows) shown << row.section(u'\t', 1, 1);
    QCOMPARE(shown, words);

    // The lyric sheet's panel lists the same for the selection while 似た音 is chosen.
    tovanel::ui::LyricSheet* sheet = tab.OpenSheet();
    QVERIFY(sheet != nullptr);
    sheet->Editor->setPlainText(QStringLiteral("アウマル"));
    sheet->Editor->selectAll();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->RhymeList->count() == 5, kWorkerMs);
    QCOMPARE(sheet->RhymeList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("タクマル"));
    QVERIFY(sheet->WordLabel->text().startsWith(QStringLiteral("「アウマル」に似た音")));

    const QString bad = m_folder.filePath(QStringLiteral("bad.txt"));
    QVERIFY(WriteFile(bad, QByteArray("タクマル\n\xff\n")));
    try {
      tab.LoadWordList(bad);
      QFAIL("a list with a line that is no UTF-8 was read");
    } catch (const std::exception& error) {
      QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("bad.txt:2:")),
               error.what());
    }
    QCOMPARE(tab.WordListPath(), list);

    const QString other = m_folder.filePath(QStringLiteral("anime.txt"));
    QVERIFY(WriteFile(other, QStringLiteral("ルフィ\n").toUtf8()));
    tab.LoadWordList(other);
    tab.LoadWordList(list);
    QCOMPARE(tab.RecentWordLists(), (QStringList{list, other}));
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QSettings settings(config.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
    tab.SaveSettings(settings);
    TForm1 second(QDir(m_folder.path()).path().toStdString() + "/");
    second.TabSheet3->RestoreSettings(settings);
    QCOMPARE(second.TabSheet3->WordListPath(), list);
    QCOMPARE(second.TabSheet3->RecentWordLists(), (QStringList{list, other}));
    QCOMPARE(second.TabSheet3->KindBox->currentIndex(), 3);
    tab.ClearWordList();
    QVERIFY(tab.WordListPath().isEmpty());
    QCOMPARE(tab.WordListButton->text(), QStringLiteral("語リスト"));
  }

  // The window keeps the tab shown last, its size and the rhyme tab's options in the user's
  // settings and brings them back; the other tabs start as designed, and a setting out of
  // range or of another kind leaves its control as it starts.
  void settingsAreKeptAndBroughtBack() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const std::string folder = QDir(m_folder.path()).path().toStdString() + "/";
    {
      TForm1 first(folder);
      QVERIFY(!first.RestoreSettings());
      QCOMPARE(first.PageControl1->currentWidget(), first.TabSheet1);
      tovanel::ui::RhymeTab& tab = *first.TabSheet3;
      first.PageControl1->setCurrentWidget(&tab);
      tab.KindBox->setCurrentIndex(1);
      tab.MatchBox->setValue(3);
      tab.OrderBox->setCurrentIndex(1);
      tab.MaxMoraBox->setValue(6);
      tab.CommonBox->setChecked(false);
      tab.VulgarBox->setChecked(true);
      tab.GroupBox->setChecked(true);
      first.Edit4->setText(QStringLiteral("そう"));
      first.CheckBox1->setChecked(!first.CheckBox1->isChecked());
      first.resize(900, 700);
      first.show();
      QVERIFY(QTest::qWaitForWindowExposed(&first));
      QVERIFY(first.close());
    }
    QVERIFY(QFile::exists(config.filePath(QStringLiteral("tovanel/tovanel.conf"))));
    {
      TForm1 second(folder);
      const bool designed_sort = second.CheckBox1->isChecked();
      QVERIFY(second.RestoreSettings());
      QCOMPARE(second.size(), QSize(900, 700));
      tovanel::ui::RhymeTab& tab = *second.TabSheet3;
      QCOMPARE(second.PageControl1->currentWidget(), static_cast<QWidget*>(&tab));
      QCOMPARE(tab.KindBox->currentIndex(), 1);
      QCOMPARE(tab.MatchBox->value(), 3);
      QCOMPARE(tab.OrderBox->currentIndex(), 1);
      QCOMPARE(tab.MaxMoraBox->value(), 6);
      QVERIFY(!tab.CommonBox->isChecked());
      QVERIFY(tab.VulgarBox->isChecked());
      QVERIFY(tab.GroupBox->isChecked());
      const tovanel::rhyme::RhymeOptions options = tab.Options();
      QVERIFY(options.strict && options.vulgar && options.proper && options.forms);
      QCOMPARE(second.Edit4->text(), QString());
      QCOMPARE(second.CheckBox1->isChecked(), designed_sort);
    }
    {
      QSettings settings(QStringLiteral("tovanel"), QStringLiteral("tovanel"));
      settings.setValue(QStringLiteral("rhyme/kind"), 7);
      settings.setValue(QStringLiteral("rhyme/morae"), QStringLiteral("many"));
      settings.setValue(QStringLiteral("window/tab"), -1);
    }
    TForm1 third(folder);
    third.RestoreSettings();
    QCOMPARE(third.TabSheet3->KindBox->currentIndex(), 0);
    QCOMPARE(third.TabSheet3->MatchBox->value(), 0);
    QCOMPARE(third.PageControl1->currentWidget(), third.TabSheet1);
  }

  // Rhyme rows under the headings 読み 語 拍 一致 点, which are no part of the text; a row of
  // many words is cut short on screen, whole in its text, so that the columns after the words
  // stay inside the box at the window's size.
  void columnsHaveHeadingsAndTheWordsGiveWay() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid() && QDir(folder.path()).mkdir(QStringLiteral("dic")));
    QString lines = QString::fromUtf16(kDictionary);
    for (int i = 0; i < 40; ++i) {
      const QString surface = QStringLiteral("窓掛布") + QChar(0x4E00 + i * 7);
      lines += surface + QStringLiteral(",名詞,一般,*,*,*,*,") + surface +
               QStringLiteral(",ターテン,ターテン,\r\n");
    }
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")), ShiftJis(lines)));
    TForm1 form(QDir(folder.path()).path().toStdString() + "/");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    tovanel::ui::RhymeTab& tab = *form.TabSheet3;
    form.PageControl1->setCurrentWidget(&tab);
    QSignalSpy shown(&tab, &tovanel::ui::RhymeTab::ResultsShown);
    tab.RhymeEdit->setText(QStringLiteral("aaeN"));
    tab.SearchNow();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWorkerMs);
    tovanel::ui::ResultBox& box = *form.Memo1;
    QCOMPARE(box.Headings(), (QStringList{"読み", "語", "拍", "一致", "点▼"}));
    QVERIFY(!box.Text().contains(QStringLiteral("読み")));
    std::size_t long_row = box.LineCount();
    for (std::size_t i = 0; i < box.LineCount(); ++i)
      if (box.Line(i).starts_with(u"たーてん\t")) long_row = i;
    QVERIFY2(long_row < box.LineCount(), qPrintable(box.Text()));
    QVERIFY(box.FieldCutShort(long_row, 1));
    QVERIFY(!box.FieldCutShort(long_row, 0));
    // Hovering over the words cut short shows them whole.
    const std::u16string_view row = box.Line(long_row);
    const std::size_t words_start = row.find(u'\t') + 1;
    const QString whole = QString::fromStdU16String(
        std::u16string(row.substr(words_start, row.find(u'\t', words_start) - words_start)));
    const int line_height = box.fontMetrics().lineSpacing();
    const QPoint over_words(box.ColumnEdge(1) + 10,
                            static_cast<int>(long_row) * line_height + line_height / 2);
    QHelpEvent hover(QEvent::ToolTip, over_words, box.viewport()->mapToGlobal(over_words));
    QApplication::sendEvent(box.viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), whole);
    QToolTip::hideText();
    QVERIFY2(
        box.ColumnEdge(5) <= box.viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(box.ColumnEdge(5)).arg(box.viewport()->width())));
    // 一致の長さ marks its column; grouping by mora count, the mora column.
    tab.OrderBox->setCurrentIndex(1);
    tab.GroupBox->setChecked(true);
    tab.SearchNow();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, kWorkerMs);
    QCOMPARE(box.Headings(), (QStringList{"読み", "語", "拍▲", "一致▼", "点"}));
    // Plain lines have none.
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.Edit4->setText(QStringLiteral("ん"));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTRY_VERIFY(box.Headings().isEmpty());
  }

  // Two rows selected, Ctrl+D: the notebook file holds exactly them; the button shows them.
  void notebookAfterAddingTwoRows() {
    Tab().OrderBox->setCurrentIndex(1);
    SearchFor(QStringLiteral("aaeN"));
    tovanel::ui::ResultBox& box = *m_form->Memo1;
    box.setFocus();
    box.SetCursorPosition({0, 2});
    box.SetCursorPosition({1, 1}, true);
    QVERIFY(!QFile::exists(NotebookFile()));
    QTest::keyClick(&box, Qt::Key_D, Qt::ControlModifier);
    const QString rows =
        QStringLiteral("かーてん\tカーテン\t4拍\t4/4\t49点\nばーげん\tバーゲン\t4拍\t4/4\t49点\n");
    QCOMPARE(QString::fromUtf8(ReadFile(NotebookFile())), rows);
    // Rows already kept are not added twice.
    box.SelectAll();
    Tab().AddToNotebookAction->trigger();
    QCOMPARE(QString::fromUtf8(ReadFile(NotebookFile())),
             rows + QStringLiteral("らーめん\tラーメン\t4拍\t4/4\t49点\n"));
    box.SetLines({});
    QTest::mouseClick(Tab().NotebookButton, Qt::LeftButton);
    QCOMPARE(box.Text(), QString(rows + QStringLiteral("らーめん\tラーメン\t4拍\t4/4\t49点\n"))
                             .replace(u'\n', QStringLiteral("\r\n")));
    QCOMPARE(m_errors, QStringList());
  }

  void ctrlSSavesTheResultBoxTextAsUtf8OnEveryTab_data() {
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < 3; ++tab) QTest::addRow("tab %d", tab) << tab;
  }
  void ctrlSSavesTheResultBoxTextAsUtf8OnEveryTab() {
    QFETCH(int, tab);
    TForm1& form = *m_form;
    form.PageControl1->setCurrentIndex(tab);
    form.Edit1->setText(QStringLiteral("AEん"));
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
             QStringLiteral("かげん 下限,名詞,一般,*,*,*,*,下限,カゲン,カゲン,\r\nメモ"));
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
    QCOMPARE(
        m_errors,
        QStringList{QStringLiteral("ファイル %1 を作成できません: Is a directory.").arg(path)});
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"taken"});
  }

  void failedSaveIntoAMissingFolderSaysSo() {
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("missing/out.txt"));
    m_form->Saver->SetFileNameChooser([&] { return path; });
    m_form->Saver->SaveAction->trigger();
    QCOMPARE(m_errors, QStringList{QStringLiteral("ファイル %1 を作成できません: No such file or "
                                                  "directory.")
                                       .arg(path)});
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

  // Regression: closing the window waited for the rhyme index build to end (1.7 s). The
  // searcher's destructor, which the window's close runs, stops the build.
  void closingDuringAnIndexBuildDoesNotWaitForIt() {
    const std::u16string_view letters = u"アカサタナハマヤラワンッイキシチニ";
    std::u16string text;
    for (std::size_t line = 0; line < 500000; ++line) {
      std::u16string sound;
      for (std::size_t n = line; n != 0 || sound.size() < 2; n /= letters.size())
        sound += letters[n % letters.size()];
      text += u"語,名詞,一般,*,*,*,*,語," + sound + u"," + sound + u",\r\n";
    }
    const auto shared = std::make_shared<const std::u16string>(std::move(text));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(tovanel::rhyme::RhymeIndex::Build(shared, "") != nullptr);
    const qint64 whole = timer.elapsed();
    auto searcher = std::make_unique<tovanel::ui::RhymeSearcher>([](tovanel::ui::RhymeOutcome) {});
    searcher->Prepare(shared, "");
    // Not a wait for a result: this places the close in the middle of the build.
    QTest::qSleep(static_cast<int>(whole / 3));
    timer.restart();
    searcher.reset();
    const qint64 closing = timer.elapsed();
    qInfo("whole build %lld ms, closing during it %lld ms", whole, closing);
    QVERIFY2(closing < whole / 4, qPrintable(QString::number(closing)));
  }
};

int main(int, char* argv[]) {
  Application application(argv[0]);
  RhymeTabTest test;
  return QTest::qExec(&test);
}

#include "rhymetab_test.moc"
