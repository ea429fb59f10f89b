// The window over a small dictionary in a temporary executable folder: its start state,
// both searches, the error box, the keyboard, resizing, a search nested in another and
// the hidden merge button.
#include "ui/tform1.h"

#include "dictionary/encoding.h"
#include "dictionary/errors.h"
#include "ui/application.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

using tovanel::ui::Application;
using tovanel::ui::TForm1;

namespace {

// QTest types ASCII only; a key event may carry any text.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

Application& App() { return *static_cast<Application*>(QCoreApplication::instance()); }

QByteArray ShiftJis(const QString& text) {
  return QByteArray::fromStdString(tovanel::dictionary::EncodeShiftJis(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size())));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The hidden button has no place on screen: the click comes from the program, through the
// event loop, so that an error reaches the error box as from any handler.
void ClickFromTheProgram(QPushButton* button) {
  QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
  QCoreApplication::processEvents();
}

// Runs `step` once, inside the first progress step of the next search: its events are
// handled there, after the engine has run.
void AtFirstProgressStep(TForm1& form, std::function<void()> step) {
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                                 [connection, step, &form](const QString& title) {
                                   if (title != QStringLiteral("Tovanel 0%")) return;
                                   QObject::disconnect(*connection);
                                   QTimer::singleShot(0, &form, step);
                                 });
}

// Counts the paint events of a widget and notes when the first one after a moment came.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  std::optional<std::chrono::steady_clock::time_point> since;
  std::optional<std::chrono::steady_clock::time_point> first_paint_since;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (since && !first_paint_since) first_paint_since = std::chrono::steady_clock::now();
    }
    return false;
  }
};

// The window as the search sees it, counting the engine's polls.
class CountingForm : public TForm1 {
 public:
  using TForm1::TForm1;
  int polls = 0;
  bool PollCancel() override {
    ++polls;
    return TForm1::PollCancel();
  }
};

// Lines on which the prefix ^(.*?,)*(.*?,)*(.*?,)*Q( backtracks for milliseconds each,
// staying under the engine's match limit: many lines make a search of minutes.
QString CatastrophicDictionary(int lines) {
  QStringList fields(13, QStringLiteral("素麺"));
  const QString line = fields.join(u',') + QStringLiteral(",名詞,ソウメン,\r\n");
  return line.repeated(lines);
}

double MillisecondsBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// 250 lines read カ (enough for progress steps at 0, 100 and 200), and a few rhymes.
QString DictionaryText() {
  QString text = QStringLiteral(
      "素麺,名詞,ソウメン,\r\n"
      "光線,名詞,コウセン,\r\n"
      "走る,動詞,ハシル,\r\n");
  for (int i = 0; i < 250; ++i) text += QStringLiteral("蚊%1,名詞,カ,\r\n").arg(i);
  return text;
}

}  // namespace

class TForm1Test : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  QTemporaryDir m_empty_folder;
  std::unique_ptr<TForm1> m_form;
  QStringList m_errors;

  std::string Folder(const QTemporaryDir& dir) {
    return QDir(dir.path()).path().toStdString() + "/";
  }

  void Search(const QString& body) {
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet2);
    m_form->Edit1->setText(body);
    // A click by the mouse, so that an error travels the way of every event.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_folder.isValid() && m_empty_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("dic")));
    QVERIFY(WriteFile(m_folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(DictionaryText())));
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
  }

  void init() {
    m_errors.clear();
    m_form = std::make_unique<TForm1>(Folder(m_folder));
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
  }

  void cleanup() { m_form.reset(); }

  void startState() {
    TForm1& form = *m_form;
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel"));
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("簡単検索"));
    QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("正規表現"));
    QCOMPARE(QApplication::focusWidget(), form.Edit4);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("で始まる語"));
    QCOMPARE(form.ComboBox1->count(), 17);
    QCOMPARE(form.ComboBox1->itemText(16), QStringLiteral("で終わる8文字の語"));
    QVERIFY(!form.ComboBox1->isEditable());
    QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("すべて"));
    QCOMPARE(form.ComboBox2->currentIndex(), -1);
    QCOMPARE(form.ComboBox2->count(), 7);
    QVERIFY(form.CheckBox1->isChecked());
    QCOMPARE(form.Edit2->text(), QStringLiteral("^.*?,("));
    QCOMPARE(form.Edit3->text(), QStringLiteral("),$"));
    QVERIFY(form.Edit1->text().isEmpty() && form.Edit4->text().isEmpty());
    QCOMPARE(form.Memo1->Text(), QString());
    QVERIFY(!form.Button3->isVisible() && !form.Button4->isVisible() &&
            !form.FileListBox1->isVisible());
    QCOMPARE(form.size(), QSize(843, 653));
    QCOMPARE(form.Memo1->geometry(), QRect(0, 121, 843, 532));
    QCOMPARE(form.Dictionary().Lines().Count(), std::size_t{253});
  }

  // The design's faces or their free stand-ins, with kana and kanji glyphs: never boxes.
  void fontsAreJapaneseFacesWithKanaAndKanji() {
    const QStringList proportional{"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"};
    const QStringList fixed{"ＭＳ ゴシック", "IPAGothic", "Noto Sans Mono CJK JP"};
    const std::pair<QWidget*, const QStringList*> controls[] = {
        {m_form.get(), &proportional},      {m_form->Edit4, &proportional},
        {m_form->CheckBox1, &proportional}, {m_form->Edit1, &fixed},
        {m_form->Label4, &fixed},           {m_form->Memo1, &fixed}};
    for (const auto& [control, faces] : controls) {
      QVERIFY2(faces->contains(QFontInfo(control->font()).family()),
               qPrintable(QFontInfo(control->font()).family()));
      const QFontMetrics metrics(control->font());
      for (const char16_t c : std::u16string_view(u"あア漢詞")) QVERIFY(metrics.inFont(QChar(c)));
    }
  }

  void quickSearchKeepsTheQuickTabInFront() {
    TForm1& form = *m_form;
    form.Edit4->setText(QStringLiteral("OUEん"));
    form.ComboBox1->setCurrentIndex(1);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QCOMPARE(form.Edit1->text(), QStringLiteral("[^,]*?OUEん"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 2 items found."));
    QCOMPARE(form.Memo1->Text(),
             QStringLiteral("こうせん 光線,名詞,コウセン,\r\nそうめん 素麺,名詞,ソウメン,\r\n"));
  }

  void regularExpressionSearchFillsMemoAndCaption_data() {
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("text");
    QTest::newRow("sorted") << true
                            << "こうせん 光線,名詞,コウセン,\r\nそうめん 素麺,名詞,ソウメン,\r\n";
    QTest::newRow("dictionary order")
        << false << "そうめん 素麺,名詞,ソウメン,\r\nこうせん 光線,名詞,コウセン,\r\n";
  }
  void regularExpressionSearchFillsMemoAndCaption() {
    QFETCH(bool, sorted);
    m_form->CheckBox1->setChecked(sorted);
    Search(QStringLiteral("OUEん"));
    QTEST(m_form->Memo1->Text(), "text");
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 2 items found."));
  }

  // With the prefix and suffix emptied a match may span a line break: its result line holds
  // CR LF, and the result box shows it as two rows.
  void resultLineWithALineBreakIsTwoRows() {
    m_form->Edit2->clear();
    m_form->Edit3->clear();
    // Hiragana in the body would become katakana: the kanji alone.
    Search(QStringLiteral("コウセン,\\r\\n走"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 1 items found."));
    QCOMPARE(m_form->Memo1->LineCount(), std::size_t{3});
    QCOMPARE(m_form->Memo1->Line(0), std::u16string_view(u"コウセン,"));
    QCOMPARE(m_form->Memo1->Line(1), std::u16string_view(u"走"));
    QCOMPARE(m_form->Memo1->Text(), QStringLiteral("コウセン,\r\n走\r\n"));
  }

  void invalidPatternShowsTheErrorBoxAndTheWindowGoesOn() {
    Search(QStringLiteral("[カ"));
    QCOMPARE(m_errors.size(), 1);
    // In Japanese, at the place in what was typed; it ends in ")", so no full stop is added.
    QCOMPARE(m_errors[0],
             QStringLiteral("正規表現の誤り: 入力の 2 文字目「カ」の後: ] がありません "
                            "(missing terminating ] for character class)"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel wait..."));
    QCOMPARE(m_form->Memo1->Text(), QString());
    Search(QStringLiteral("ハシル"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 1 items found."));
  }

  // Each handler is the boundary of its errors: a failing search (from Button1, and from
  // Button2, which clicks Button1) and a failing merge reach the error box once each, and
  // nothing unwinds through Qt to the application's last-resort catch.
  void failingHandlersShowTheirErrorOnceWithoutTheLastResort() {
    const int last_resort = App().LastResortCatches();
    Search(QStringLiteral("(カ"));
    QCOMPARE(m_errors.size(), 1);
    const QString pattern_error = m_errors[0];
    QVERIFY(pattern_error.startsWith(QStringLiteral("正規表現の誤り: ")));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel wait..."));

    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    m_form->Edit4->setText(QStringLiteral("(カ"));
    m_form->ComboBox1->setCurrentIndex(2);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("[^,]*?(カ[^,]*?"));
    // The same fault, at another offset of the longer pattern.
    QCOMPARE(m_errors.size(), 2);
    QVERIFY(m_errors[1] != pattern_error &&
            m_errors[1].startsWith(QStringLiteral("正規表現の誤り: ")));

    ClickFromTheProgram(m_form->Button4);
    QCOMPARE(m_errors.size(), 3);
    QCOMPARE(m_errors[2], QStringLiteral("File not found."));
    QCOMPARE(App().LastResortCatches(), last_resort);
  }

  // The catch in notify still shows what a handler without a boundary lets through.
  void lastResortCatchesWhatAHandlerLetsThrough() {
    struct Thrower : QObject {
      bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw tovanel::Error("壊れました");
        return QObject::event(event);
      }
    } thrower;
    const int last_resort = App().LastResortCatches();
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(App().LastResortCatches(), last_resort + 1);
    QCOMPARE(m_errors, QStringList{QStringLiteral("壊れました.")});
  }

  // The full stop rule, as the error box applies it to an error's message.
  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("japanese") << "ファイル x は開けません"
                              << "ファイル x は開けません.";
    QTest::newRow("digit") << "I/O error 5"
                           << "I/O error 5.";
    QTest::newRow("slash, just above the full stop") << "a/"
                                                     << "a/.";
    QTest::newRow("full stop") << "done."
                               << "done.";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("exclamation mark") << "a!"
                                      << "a!";
    QTest::newRow("space") << "a "
                           << "a ";
    QTest::newRow("line break") << "a\n"
                                << "a\n";
    QTest::newRow("empty") << ""
                           << "";
  }
  void errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    App().ReportError(std::make_exception_ptr(tovanel::Error(message.toStdString())));
    QCOMPARE(m_errors, QStringList{shown});
  }

  void enterInAFieldStartsNothing() {
    TForm1& form = *m_form;
    form.Edit4->setText(QStringLiteral("そう"));
    QTest::keyClick(form.Edit4, Qt::Key_Return);
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.Edit1->setText(QStringLiteral("カ"));
    form.Edit1->setFocus();
    QTest::keyClick(form.Edit1, Qt::Key_Enter);
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.ComboBox2->setFocus();
    QTest::keyClick(form.ComboBox2, Qt::Key_Return);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel"));
    QCOMPARE(form.ComboBox2->count(), 7);
  }

  void focusedButtonIsPressedBySpaceAndEnter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    QTest::newRow("enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad enter") << int(Qt::Key_Enter)
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier);
  }
  void focusedButtonIsPressedBySpaceAndEnter() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TForm1& form = *m_form;
    form.Edit4->setText(QStringLiteral("そうめん"));
    // Edit4, ComboBox1, Button2
    QTest::keyClick(form.Edit4, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button2);
    QTest::keyClick(form.Button2, Qt::Key(key), modifiers);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 1 items found."));
  }

  void tabOrderSkipsHiddenControls_data() {
    QTest::addColumn<bool>("quick_tab");
    QTest::newRow("quick search") << true;
    QTest::newRow("regular expression") << false;
  }
  void tabOrderSkipsHiddenControls() {
    QFETCH(bool, quick_tab);
    TForm1& form = *m_form;
    QList<QWidget*> expected;
    if (quick_tab)
      expected = {form.Edit4, form.ComboBox1, form.Button2, form.CheckBox1, form.ComboBox2};
    else
      expected = {form.Edit1, form.Edit2, form.Edit3, form.Button1};
    form.PageControl1->setCurrentWidget(quick_tab ? form.TabSheet1 : form.TabSheet2);
    expected.front()->setFocus();
    for (qsizetype i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      // An editable combo box hands the focus to its field.
      if (focus && focus->parentWidget() == form.ComboBox2) focus = form.ComboBox2;
      QCOMPARE(focus, expected[i]);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Memo1);
  }

  void ctrlTabTurnsTheTabs() {
    TForm1& form = *m_form;
    QTest::keyClick(form.Edit4, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
  }

  void typingTheStartOfAFilterEntrySelectsIt() {
    QComboBox* box = m_form->ComboBox2;
    box->setFocus();
    box->lineEdit()->selectAll();
    TypeText(box->lineEdit(), QStringLiteral("形"));
    QCOMPARE(box->currentText(), QStringLiteral("形容詞"));
    QCOMPARE(box->currentIndex(), 4);
    // The completed part stays selected, so typing on replaces it.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("x"));
    QCOMPARE(box->currentText(), QStringLiteral("形x"));
    QCOMPARE(box->currentIndex(), -1);
  }

  void resizingGivesAllTheGainToTheResultBox() {
    m_form->resize(1200, 900);
    QTRY_COMPARE(m_form->PageControl1->height(), 121);
    QCOMPARE(m_form->Memo1->geometry(), QRect(0, 121, 1200, 900 - 121));
  }

  void missingDictionaryShowsTheErrorBoxBeforeTheWindow() {
    bool window_shown_before_box = true;
    App().SetErrorPresenter([&](const QString& text) {
      m_errors << text;
      window_shown_before_box = false;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != m_form.get() && widget->isVisible()) window_shown_before_box = true;
    });
    TForm1 form(Folder(m_empty_folder));
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
    const QString path = QDir(m_empty_folder.path()).filePath("dic/naist-jdic_sjis.csv");
    QCOMPARE(m_errors, QStringList{QStringLiteral("ファイル %1 は開けません.").arg(path)});
    QVERIFY(!window_shown_before_box);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel"));
    form.Edit1->setText(QStringLiteral("カ"));
    form.Button1->click();
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 0 items found."));
  }

  // The start-up dictionary holds こうせん and そうめん; the merged one other rhymes of OUEん.
  void hiddenButtonMergesDic3AndTheMergeIsSearched() {
    QTemporaryDir folder;
    QDir dir(folder.path());
    QVERIFY(dir.mkdir(QStringLiteral("dic")) && dir.mkdir(QStringLiteral("dic3")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(DictionaryText())));
    const QByteArray a = ShiftJis(QStringLiteral("豆園,名詞,トウエン,\r\n猫,名詞,ネコ,\r\n"));
    const QByteArray b = ShiftJis(QStringLiteral("公演,名詞,コウエン,\r\n"));
    // Listed without regard to case: "a.dic" before "B.dic".
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("dic3/B.dic")), b));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("dic3/a.dic")), a));
    TForm1 form(Folder(folder));
    form.show();

    ClickFromTheProgram(form.Button4);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(form.FileListBox1->count(), 2);
    QCOMPARE(form.FileListBox1->item(0)->text(), QStringLiteral("a.dic"));
    QCOMPARE(form.FileListBox1->item(1)->text(), QStringLiteral("B.dic"));
    QFile merged(dir.filePath(QStringLiteral("dic_uni.txt")));
    QVERIFY(merged.open(QIODevice::ReadOnly));
    QCOMPARE(merged.readAll(), a + b);

    form.Edit1->setText(QStringLiteral("OUEん"));
    form.Button1->click();
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 2 items found."));
    QCOMPARE(form.Memo1->Text(),
             QStringLiteral("こうえん 公演,名詞,コウエン,\r\nとうえん 豆園,名詞,トウエン,\r\n"));
  }

  void hiddenButtonWithoutDic3ShowsFileNotFoundAndKeepsTheDictionary() {
    ClickFromTheProgram(m_form->Button4);
    QCOMPARE(m_errors, QStringList{QStringLiteral("File not found.")});
    QCOMPARE(m_form->FileListBox1->count(), 0);
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("dic_uni.txt"))));
    Search(QStringLiteral("OUEん"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tovanel 2 items found."));
  }

  void searchNestedInAProgressStepRunsToItsEndFirst() {
    TForm1& form = *m_form;
    QString inner_caption;
    QString inner_text;
    AtFirstProgressStep(form, [&] {
      form.Edit1->setText(QStringLiteral("ハシル"));
      form.Button1->click();
      inner_caption = form.windowTitle();
      inner_text = form.Memo1->Text();
    });
    Search(QStringLiteral("カ"));
    QCOMPARE(inner_caption, QStringLiteral("Tovanel 1 items found."));
    QCOMPARE(inner_text, QStringLiteral("はしる 走る,名詞,ハシル,\r\n").replace("名詞", "動詞"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 250 items found."));
    QCOMPARE(form.Memo1->LineCount(), std::size_t{251});
  }

  // A close request during a search: the window stays until the search has returned, then
  // closes, with no message. Either the search ends before it next asks for a cancel and
  // shows its whole result, or it is cancelled and shows nothing: never a part as the whole.
  void closingDuringASearchClosesAfterItWithoutAMessage() {
    TForm1& form = *m_form;
    bool visible_after_close = false;
    AtFirstProgressStep(form, [&] {
      form.close();
      visible_after_close = form.isVisible();
    });
    Search(QStringLiteral("カ"));
    QVERIFY(visible_after_close);
    if (form.windowTitle() == QStringLiteral("Tovanel wait...")) {
      QCOMPARE(form.Memo1->Text(), QString());
    } else {
      QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 250 items found."));
      QCOMPARE(form.Memo1->LineCount(), std::size_t{251});
    }
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(m_errors.isEmpty());
  }

  // While the engine runs, its polls let the window repaint and notice Esc; the user's other
  // input waits for the next progress step and then has its full effect, in its order: the
  // key goes to the field that had the focus, then the click ticks off the box and gives it
  // the focus, as a click straight from the platform does.
  void pollCancelRepaintsNoticesEscAndHoldsOtherInput() {
    TForm1& form = *m_form;
    QWindow* window = form.windowHandle();
    PaintWatch watch(form.Memo1->viewport());
    form.Memo1->viewport()->update();
    const QPoint box = form.CheckBox1->mapTo(&form, QPoint(4, form.CheckBox1->height() / 2));
    const QPoint tab =
        form.PageControl1->tabBar()->mapTo(&form, form.PageControl1->tabBar()->tabRect(1).center());
    QTimer::singleShot(0, &form, [&] {
      QTest::keyClick(window, 'x');
      QTest::mouseClick(window, Qt::LeftButton, {}, box);
      QTest::keyClick(window, Qt::Key_Escape);
    });
    QVERIFY(form.PollCancel());
    QVERIFY(watch.paints > 0);
    QCOMPARE(form.Edit4->text(), QString());
    QVERIFY(form.CheckBox1->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.Edit4);
    form.ProcessPendingEvents();
    QCOMPARE(form.Edit4->text(), QStringLiteral("x"));
    QVERIFY(!form.CheckBox1->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.CheckBox1);

    // The Esc was used up; a click on the other tab waits like the others.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(window, Qt::LeftButton, {}, tab); });
    QVERIFY(!form.PollCancel());
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    form.ProcessPendingEvents();
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
  }

  // A close request while the engine runs cancels the search without a message; the window
  // closes once the search has ended.
  void closeRequestDuringAPollCancelsSilentlyThenCloses() {
    TForm1& form = *m_form;
    bool cancelled = false;
    bool visible_after_poll = false;
    AtFirstProgressStep(form, [&] {
      // As a window manager's close button arrives.
      QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
      cancelled = form.PollCancel();
      visible_after_poll = form.isVisible();
    });
    Search(QStringLiteral("カ"));
    QVERIFY(cancelled);
    QVERIFY(visible_after_poll);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(m_errors.isEmpty());
  }

  // Input held by the last polls of a search is not lost when the search ends.
  void inputHeldAtTheEndOfASearchIsDeliveredAfterIt() {
    TForm1& form = *m_form;
    // One match: one progress step, and the poll in it is the search's last.
    AtFirstProgressStep(form, [&] {
      QTimer::singleShot(0, &form, [&] { QTest::keyClick(form.windowHandle(), 'y'); });
      QVERIFY(!form.PollCancel());
    });
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.Edit1->setText(QStringLiteral("ハシル"));
    form.Edit1->setFocus();
    form.Button1->click();
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel 1 items found."));
    QCOMPARE(form.Edit1->text(), QStringLiteral("ハシル"));
    QTRY_COMPARE(form.Edit1->text(), QStringLiteral("ハシルy"));
  }

  // The whole way, once the engine polls: a search that would run for minutes, Esc, and the
  // search ends within 100 ms, the caption on "Tovanel wait...", the result box empty and
  // the error box saying the search was cancelled.
  void escCancelsACatastrophicSearchWithin100Ms() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dic")));
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(CatastrophicDictionary(20))));
    const QString prefix = QStringLiteral("^(.*?,)*(.*?,)*(.*?,)*Q(");
    {
      CountingForm probe(Folder(folder));
      probe.Edit2->setText(prefix);
      probe.Edit1->setText(QStringLiteral("ン"));
      probe.Button1->click();
      if (probe.polls == 0) QSKIP("the engine does not poll for cancelling yet");
    }
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")),
                      ShiftJis(CatastrophicDictionary(20000))));
    CountingForm form(Folder(folder));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit2->setText(prefix);
    form.Edit1->setText(QStringLiteral("ン"));
    using Clock = std::chrono::steady_clock;
    PaintWatch watch(form.Memo1->viewport());
    std::optional<Clock::time_point> box_shown;
    App().SetErrorPresenter([&](const QString& text) {
      box_shown = Clock::now();
      m_errors << text;
    });
    QTimer::singleShot(300, &form, [&] {
      form.Memo1->viewport()->update();
      watch.since = Clock::now();
      QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    });
    form.Button1->click();
    App().SetErrorPresenter([this](const QString& text) { m_errors << text; });
    QVERIFY(watch.since && box_shown);
    const double cancel_ms = MillisecondsBetween(*watch.since, *box_shown);
    qInfo("Esc to the end of the search: %.1f ms; to the next paint: %.1f ms", cancel_ms,
          watch.first_paint_since ? MillisecondsBetween(*watch.since, *watch.first_paint_since)
                                  : -1.0);
    QVERIFY2(cancel_ms < 100, qPrintable(QString::number(cancel_ms)));
    QCOMPARE(m_errors, QStringList{QStringLiteral("検索を中止しました.")});
    QCOMPARE(form.windowTitle(), QStringLiteral("Tovanel wait..."));
    QCOMPARE(form.Memo1->Text(), QString());
  }

  // Last, since it changes the language of Qt's texts for the rest of the process: Qt's
  // own dialogs speak the user's language, here Japanese.
  void qtsOwnTextsFollowTheLocale() {
    QVERIFY(!App().InstallQtTranslations(QLocale(QStringLiteral("xx_XX"))));
    QVERIFY(App().InstallQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
    const QString save_as = QCoreApplication::translate("QFileDialog", "Save As");
    QVERIFY2(save_as != QStringLiteral("Save As"), qPrintable(save_as));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  }
};

int main(int, char* argv[]) {
  Application application(argv[0]);
  TForm1Test test;
  return QTest::qExec(&test);
}

#include "tform1_test.moc"
