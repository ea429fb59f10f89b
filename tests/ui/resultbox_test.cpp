// The result box keeps its text as lines; these pin the editing that works on them.
#include "ui/resultbox.h"

#include "ui/application.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <initializer_list>
#include <string_view>

using tovanel::ui::ResultBox;
using Position = ResultBox::Position;

Q_DECLARE_METATYPE(Position)

namespace {

tovanel::search::ResultLines Lines(std::initializer_list<std::u16string_view> lines) {
  tovanel::search::ResultLines result;
  for (const std::u16string_view line : lines) result.Add(line);
  return result;
}

}  // namespace

class ResultBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void setLinesEndsEveryLineWithABreak() {
    ResultBox box;
    box.SetLines(Lines({u"あ a", u"い"}));
    QCOMPARE(box.Text(), QStringLiteral("あ a\r\nい\r\n"));
    box.SetLines({});
    QCOMPARE(box.Text(), QString());
  }

  // A sorted result lies in its text out of order; edits copy out the lines they change,
  // and lines removed and added again must not clobber those still shown.
  void editsOfASortedResultKeepTheOtherLines() {
    tovanel::search::ResultLines lines = Lines({u"c", u"a", u"b"});
    lines.Reorder({1, 2, 0});
    ResultBox box;
    box.SetLines(std::move(lines));
    box.SetCursorPosition(Position{1, 1});
    box.InsertText(QStringLiteral("x\ny"));
    QCOMPARE(box.Text(), QStringLiteral("a\r\nbx\r\ny\r\nc\r\n"));
    box.SetCursorPosition(Position{1, 0});
    box.SetCursorPosition(Position{3, 0}, true);
    box.Cut();
    QCOMPARE(box.Text(), QStringLiteral("a\r\nc\r\n"));
    box.Paste();
    box.Paste();
    QCOMPARE(box.Text(), QStringLiteral("a\r\nbx\r\ny\r\nbx\r\ny\r\nc\r\n"));
    QCOMPARE(box.LineCount(), std::size_t{7});
  }

  void insertText_data() {
    QTest::addColumn<Position>("at");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Position>("cursor");
    QTest::newRow("in a line") << Position{0, 1} << "x"
                               << "axb\r\ncd\r\n"
                               << Position{0, 2};
    QTest::newRow("breaks split the line") << Position{0, 1} << "x\r\ny\rz\n"
                                           << "ax\r\ny\r\nz\r\nb\r\ncd\r\n"
                                           << Position{3, 0};
    QTest::newRow("at the very end") << Position{2, 0} << "e"
                                     << "ab\r\ncd\r\ne" << Position{2, 1};
  }
  void insertText() {
    QFETCH(Position, at);
    QFETCH(QString, typed);
    ResultBox box;
    box.SetLines(Lines({u"ab", u"cd"}));
    box.SetCursorPosition(at);
    box.InsertText(typed);
    QTEST(box.Text(), "text");
    QTEST(box.CursorPosition(), "cursor");
  }

  void keysEditAcrossLines_data() {
    QTest::addColumn<Position>("at");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("backspace at a line start joins")
        << Position{1, 0} << int(Qt::Key_Backspace) << "abcd\r\n";
    QTest::newRow("delete at a line end joins")
        << Position{0, 2} << int(Qt::Key_Delete) << "abcd\r\n";
    QTest::newRow("return breaks the line")
        << Position{0, 1} << int(Qt::Key_Return) << "a\r\nb\r\ncd\r\n";
  }
  void keysEditAcrossLines() {
    QFETCH(Position, at);
    QFETCH(int, key);
    ResultBox box;
    box.SetLines(Lines({u"ab", u"cd"}));
    box.SetCursorPosition(at);
    QTest::keyClick(&box, Qt::Key(key));
    QTEST(box.Text(), "text");
  }

  // A character outside the BMP is one character: its two code units go together.
  void surrogatePairsMoveAndDeleteAsOne() {
    ResultBox box;
    box.SetLines(Lines({u"a\U0001F3B5b"}));
    box.SetCursorPosition(Position{0, 3});
    QTest::keyClick(&box, Qt::Key_Left);
    QCOMPARE(box.CursorPosition(), (Position{0, 1}));
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.Text(), QStringLiteral("ab\r\n"));
  }

  void selectionAcrossLinesCopiesAndCuts() {
    ResultBox box;
    box.SetLines(Lines({u"そうめん 素麺,", u"こうせん 光線,", u"x"}));
    box.SetCursorPosition(Position{0, 5});
    QTest::keyClick(&box, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(box.SelectedText(), QStringLiteral("素麺,\nこうせん "));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("素麺,\nこうせん "));
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box.Text(), QStringLiteral("そうめん 光線,\r\nx\r\n"));
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.Text(), QStringLiteral("そうめん 光線,\r\nx\r\n素麺,\r\nこうせん "));
  }

  void selectAllThenTypingReplacesEverything() {
    ResultBox box;
    box.SetLines(Lines({u"a", u"b"}));
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ん"));
    QApplication::sendEvent(&box, &typed);
    QCOMPARE(box.Text(), QStringLiteral("ん"));
  }

  void upAndDownKeepTheColumnWithinShortLines() {
    ResultBox box;
    box.SetLines(Lines({u"abcdef", u"ab", u"abcdef"}));
    box.SetCursorPosition(Position{0, 5});
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.CursorPosition(), (Position{1, 2}));
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.CursorPosition(), (Position{2, 5}));
  }

  void tabLeavesTheBox() {
    QWidget window;
    auto* box = new ResultBox(&window);
    auto* next = new QWidget(&window);
    next->setFocusPolicy(Qt::TabFocus);
    window.show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->Text(), QString());
  }
};

int main(int, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  ResultBoxTest test;
  return QTest::qExec(&test);
}

#include "resultbox_test.moc"
