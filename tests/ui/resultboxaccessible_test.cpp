// The window as a screen reader sees it, offscreen: every text field and the result box
// carry a name, and the result lines can be read through the box's text interface.
#include "ui/resultboxaccessible.h"

#include "dictionary/encoding.h"
#include "ui/application.h"
#include "ui/tform1.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using tovanel::ui::ResultBox;
using tovanel::ui::ResultBoxAccessible;
using tovanel::ui::TForm1;

namespace {

tovanel::search::ResultLines Lines(std::initializer_list<std::u16string_view> lines) {
  tovanel::search::ResultLines result;
  for (const std::u16string_view line : lines) result.Add(line);
  return result;
}

// Every node of the tree under `root`, depth first.
void Collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& nodes) {
  nodes.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* child = node->child(i)) Collect(child, nodes);
  }
}

QAccessibleTextInterface* TextOf(QWidget* widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  return node != nullptr ? node->textInterface() : nullptr;
}

// The box's text: "そうめん 素麺," "ぽけもん ポケモン," and the empty line after the last break.
const QString kLine0 = QStringLiteral("そうめん 素麺,名詞,ソウメン,");
const QString kLine1 = QStringLiteral("ぽけもん ポケモン,名詞,ポケモン,");
const int kLine1Start = static_cast<int>(kLine0.size()) + 1;
const int kCount = kLine1Start + static_cast<int>(kLine1.size()) + 1;

}  // namespace

class ResultBoxAccessibleTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ResultBox> m_box;
  QAccessibleTextInterface* m_text = nullptr;

 private slots:
  void init() {
    m_box = std::make_unique<ResultBox>();
    m_box->SetLines(Lines({u"そうめん 素麺,名詞,ソウメン,", u"ぽけもん ポケモン,名詞,ポケモン,"}));
    m_box->resize(400, 200);
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    m_text = TextOf(m_box.get());
    QVERIFY(m_text != nullptr);
  }

  void cleanup() { m_box.reset(); }

  void theWindowsTreeNamesEveryFieldAndReadsAResultLine() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dic")));
    QFile dictionary(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")));
    QVERIFY(dictionary.open(QIODevice::WriteOnly));
    const std::u16string lines =
        u"素麺,名詞,ソウメン,\r\n光線,名詞,コウセン,\r\n走る,動詞,ハシル,\r\n";
    dictionary.write(QByteArray::fromStdString(tovanel::dictionary::EncodeShiftJis(lines)));
    dictionary.close();
    TForm1 form(folder.path().toStdString() + "/");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.Edit1->setText(QStringLiteral("OUEん"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    std::vector<QAccessibleInterface*> nodes;
    Collect(QAccessible::queryAccessibleInterface(&form), nodes);
    QAccessibleInterface* results = nullptr;
    int text_fields = 0;
    for (QAccessibleInterface* node : nodes) {
      if (node->role() != QAccessible::EditableText) continue;
      ++text_fields;
      QVERIFY2(!node->text(QAccessible::Name).isEmpty(),
               qPrintable(node->object()->objectName() + " has no accessible name"));
      if (node->object() == form.Memo1) results = node;
    }
    // Edit4 and the part-of-speech field, Edit1 to Edit3 on the tab behind, the rhyme tab's
    // field, the result box.
    QCOMPARE(text_fields, 7);
    QVERIFY(results != nullptr);
    QCOMPARE(results->text(QAccessible::Name), QStringLiteral("検索結果"));
    QVERIFY(results->state().multiLine);
    QAccessibleTextInterface* text = results->textInterface();
    QVERIFY(text != nullptr);

    // Sorted: こうせん before そうめん, each read as one line with its break.
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("こうせん 光線,名詞,コウセン,\n"));
    QCOMPARE(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("そうめん 素麺,名詞,ソウメン,\n"));
    QCOMPARE(text->text(start, end - 1), QStringLiteral("そうめん 素麺,名詞,ソウメン,"));
    QCOMPARE(text->characterCount(), static_cast<int>(form.Memo1->Text().size()) - 2);
  }

  void readsByBoundary_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("at_start");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    const int line = QAccessible::LineBoundary;
    QTest::newRow("line at its start")
        << 0 << line << kLine0 + u'\n' << 0 << QString() << kLine1 + u'\n';
    QTest::newRow("line at its break")
        << int(kLine0.size()) << line << kLine0 + u'\n' << 0 << QString() << kLine1 + u'\n';
    QTest::newRow("second line") << kLine1Start + 3 << line << kLine1 + u'\n' << kLine1Start
                                 << kLine0 + u'\n' << QString();
    QTest::newRow("empty last line")
        << kCount << line << QString() << kCount << kLine1 + u'\n' << QString();
    const int character = QAccessible::CharBoundary;
    QTest::newRow("character") << 1 << character << QStringLiteral("う") << 1
                               << QStringLiteral("そ") << QStringLiteral("め");
    QTest::newRow("line break as a character")
        << int(kLine0.size()) << character << QStringLiteral("\n") << int(kLine0.size())
        << QStringLiteral(",") << QStringLiteral("ぽ");
    const int word = QAccessible::WordBoundary;
    const int katakana = static_cast<int>(kLine0.indexOf(QStringLiteral("ソウメン")));
    QTest::newRow("word") << katakana + 2 << word << QStringLiteral("ソウメン") << katakana
                          << QStringLiteral(",") << QStringLiteral(",");
    // Hiragana break into single characters; a word never reaches across a line break.
    QTest::newRow("word stays in its line")
        << kLine1Start << word << QStringLiteral("ぽ") << kLine1Start << QStringLiteral("\n")
        << QStringLiteral("け");
  }

  void readsByBoundary() {
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(int, at_start);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int start = -1;
    int end = -1;
    QCOMPARE(m_text->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(start, at_start);
    QCOMPARE(end - start, static_cast<int>(at.size()));
    QCOMPARE(m_text->text(start, end), at);
    QCOMPARE(m_text->textBeforeOffset(offset, type, &start, &end), before);
    QCOMPARE(m_text->textAfterOffset(offset, type, &start, &end), after);
  }

  void wholeTextAndCount() {
    QCOMPARE(m_text->characterCount(), kCount);
    QCOMPARE(m_text->text(0, kCount), kLine0 + u'\n' + kLine1 + u'\n');
    QCOMPARE(m_text->text(kLine1Start - 3, kLine1Start + 2), QStringLiteral("ン,\nぽけ"));
  }

  void caretAndSelectionBothWays() {
    m_box->SetCursorPosition({1, 5});
    QCOMPARE(m_text->cursorPosition(), kLine1Start + 5);
    QCOMPARE(m_text->selectionCount(), 0);
    m_text->setCursorPosition(3);
    QCOMPARE(m_box->CursorPosition(), (ResultBox::Position{0, 3}));

    m_text->setSelection(0, 2, kLine1Start + 4);
    QCOMPARE(m_box->SelectedText(), QStringLiteral("めん 素麺,名詞,ソウメン,\nぽけもん"));
    int start = -1;
    int end = -1;
    QCOMPARE(m_text->selectionCount(), 1);
    m_text->selection(0, &start, &end);
    QCOMPARE(start, 2);
    QCOMPARE(end, kLine1Start + 4);
    m_text->removeSelection(0);
    QCOMPARE(m_text->selectionCount(), 0);
    QCOMPARE(m_text->cursorPosition(), kLine1Start + 4);
  }

  void caretWatcherIsMadeOncePerBox() {
    // It was once looked up by a class without a meta-object, which took the viewport for
    // it, so no box ever got one and caret moves went unannounced.
    const auto watchers = m_box->findChildren<QObject*>(QStringLiteral("tovanel-caret-notifier"),
                                                        Qt::FindDirectChildrenOnly);
    QCOMPARE(watchers.size(), 1);
    QVERIFY(TextOf(m_box.get()) == m_text);
  }

  // A whole-dictionary result: what a screen reader asks on every caret move costs the same
  // as for a short one. Each figure is the fastest of several tries, so that a busy machine
  // does not decide it; walking the rows would take milliseconds.
  void offsetsOfAHalfMillionRowsCostNoWalk() {
    constexpr int kRows = 500000;
    tovanel::search::ResultLines lines;
    for (int i = 0; i < kRows; ++i) lines.Add(u"そうめん 素麺,名詞,ソウメン,");
    m_box->SetLines(std::move(lines));
    const int row = static_cast<int>(kLine0.size()) + 1;
    const int count = m_text->characterCount();  // the first question makes the table
    QCOMPARE(count, kRows * row);
    const auto fastest = [](const std::function<void()>& step) {
      qint64 best = std::numeric_limits<qint64>::max();
      for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, timer.nsecsElapsed());
      }
      return best;
    };
    constexpr qint64 kMillisecond = 1000000;
    const qint64 counting = fastest([&] { QCOMPARE(m_text->characterCount(), count); });
    int line = kRows - 1;
    const qint64 moving = fastest([&] {
      m_text->setCursorPosition(line * row + 3);
      QCOMPARE(m_text->cursorPosition(), line * row + 3);
      QCOMPARE(m_box->CursorPosition().line, static_cast<std::size_t>(line));
      line -= 7919;
    });
    // What the caret notifier asks after a move that selects: the caret and the selection.
    const qint64 selecting = fastest([&] {
      m_box->SetCursorPosition({static_cast<std::size_t>(line), 5}, true);
      int start = 0;
      int end = 0;
      m_text->selection(0, &start, &end);
      // Upwards: the caret is the selection's start.
      QCOMPARE(m_text->cursorPosition(), start);
      QVERIFY(end > start);
      line -= 7919;
    });
    qInfo(
        "500,000 rows: characterCount %lld ns, caret move and offset %lld ns, selecting "
        "move %lld ns",
        counting, moving, selecting);
    QVERIFY(counting < kMillisecond);
    QVERIFY(moving < kMillisecond);
    QVERIFY(selecting < kMillisecond);
    int start = 0;
    int end = 0;
    QCOMPARE(m_text->textAtOffset((kRows - 2) * row + 1, QAccessible::LineBoundary, &start, &end),
             kLine0 + u'\n');
    QCOMPARE(start, (kRows - 2) * row);
  }

  void pointAndRectangleMeetAtACharacter() {
    const int offset = kLine1Start + 2;
    const QRect rect = m_text->characterRect(offset);
    QVERIFY(rect.isValid());
    QCOMPARE(m_text->offsetAtPoint(rect.center()), offset);
    QVERIFY(m_text->characterRect(offset + 1).left() > rect.left());
    QVERIFY(m_text->characterRect(0).top() < rect.top());
  }
};

int main(int, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  ResultBoxAccessible::Install();
  ResultBoxAccessibleTest test;
  return QTest::qExec(&test);
}

#include "resultboxaccessible_test.moc"
