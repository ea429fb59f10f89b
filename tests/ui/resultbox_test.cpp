// The result box keeps its text as rows; these pin the editing that works on them, the rows of
// a line with breaks inside, the cost of drawing a long row, and the mouse, input method and
// context menu.
#include "ui/resultbox.h"

#include "ui/application.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using tovanel::ui::ResultBox;
using Position = ResultBox::Position;

Q_DECLARE_METATYPE(Position)

namespace {

std::u16string Repeated(std::u16string_view piece, std::size_t length) {
  std::u16string text;
  text.reserve(length + piece.size());
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

// The point in the box's viewport at the end of `prefix` in row `row` (the box's text starts
// 2 pixels in and has not been scrolled).
QPoint PointOf(const ResultBox& box, int row, std::u16string_view prefix) {
  const QFontMetrics metrics(box.font());
  return QPoint(2 + metrics.horizontalAdvance(QString::fromStdU16String(std::u16string(prefix))),
                2 + row * metrics.lineSpacing() + metrics.lineSpacing() / 2);
}

// As an input method asks, through the widget.
QVariant Query(const ResultBox& box, Qt::InputMethodQuery query) {
  return static_cast<const QWidget&>(box).inputMethodQuery(query);
}

// Calls `seen` for each event of `type` that `object` receives.
class EventWatch : public QObject {
 public:
  EventWatch(QObject* object, QEvent::Type type, std::function<void(QEvent*)> seen)
      : m_type(type), m_seen(std::move(seen)) {
    object->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == m_type) m_seen(event);
    return false;
  }

 private:
  QEvent::Type m_type;
  std::function<void(QEvent*)> m_seen;
};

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

  // Fields between tabs start at one x on every row, strong parts included, and a click
  // finds the place drawn there; the text keeps its tabs.
  void columnsAlignFieldsAndKeepTheTabs() {
    ResultBox box;
    box.resize(600, 200);
    box.SetLinesInColumns(Lines({u"あ\tか\t1", u"あああ\tかかかか\t3"}), [](std::u16string_view) {
      return std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}};
    });
    QVERIFY(box.InColumns());
    QCOMPARE(box.Text(), QStringLiteral("あ\tか\t1\r\nあああ\tかかかか\t3\r\n"));
    auto x_at = [&](Position position) {
      box.SetCursorPosition(position);
      return Query(box, Qt::ImCursorRectangle).toRect().x();
    };
    QCOMPARE(x_at({0, 2}), x_at({1, 4}));
    QCOMPARE(x_at({0, 4}), x_at({1, 9}));
    QVERIFY(x_at({1, 4}) > x_at({1, 3}));
    QVERIFY(x_at({1, 9}) > x_at({1, 8}));
    const QPoint field_two(x_at({0, 4}) + 1, 2 + box.fontMetrics().lineSpacing() / 2);
    box.SetCursorPosition({1, 0});
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, field_two);
    QCOMPARE(box.CursorPosition(), (Position{0, 4}));
    box.SelectAll();
    QCOMPARE(box.SelectedText(), QStringLiteral("あ\tか\t1\nあああ\tかかかか\t3\n"));
    box.SetLines(Lines({u"あ\tか"}));
    QVERIFY(!box.InColumns());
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

  // Tab moves the focus on, as in every other control, and types nothing.
  void tabLeavesTheBox() {
    QWidget window;
    auto* box = new ResultBox(&window);
    auto* next = new QWidget(&window);
    next->setFocusPolicy(Qt::TabFocus);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(box->Text(), QString());
  }

  // A result line that holds line breaks is several rows, as the text says: the count, the
  // rows, the caret and the selection follow the breaks.
  void rowsFollowTheLineBreaksInsideALine_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("CR LF") << QStringList{"a\r\nb", "c"} << QStringList{"a", "b", "c", ""};
    QTest::newRow("LF and CR") << QStringList{"x\ny\rz"} << QStringList{"x", "y", "z", ""};
    QTest::newRow("at the start, as a match across lines gives")
        << QStringList{"\r\nソウメン"} << QStringList{"", "ソウメン", ""};
    QTest::newRow("at the end") << QStringList{"a\r\n", "b"} << QStringList{"a", "", "b", ""};
    QTest::newRow("CR then LF of the next")
        << QStringList{"a\r", "\nb"} << QStringList{"a", "", "", "b", ""};
    // Breaks are looked for four code units at a time: at every place of a group.
    QTest::newRow("deep in a line")
        << QStringList{"0123456\n89a\rbc\r\nd"} << QStringList{"0123456", "89a", "bc", "d", ""};
    QTest::newRow("units that only share a byte with a break")
        << QStringList{QStringLiteral("上上上上上上\u0A0D\u0D0A\u0D00\u0A00")}
        << QStringList{QStringLiteral("上上上上上上\u0A0D\u0D0A\u0D00\u0A00"), ""};
  }
  void rowsFollowTheLineBreaksInsideALine() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    tovanel::search::ResultLines result;
    for (const QString& line : lines)
      result.Add(std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()),
                                     static_cast<std::size_t>(line.size())));
    ResultBox box;
    box.SetLines(std::move(result));
    QCOMPARE(box.LineCount(), static_cast<std::size_t>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
      QCOMPARE(QString::fromStdU16String(std::u16string(box.Line(static_cast<std::size_t>(i)))),
               rows[i]);
    QCOMPARE(box.Text(), rows.join(QStringLiteral("\r\n")));
    // From the end of the first row, right goes to the start of the second, and shift+end
    // selects that row alone.
    box.SetCursorPosition(Position{0, static_cast<std::size_t>(rows[0].size())});
    QTest::keyClick(&box, Qt::Key_Right);
    QCOMPARE(box.CursorPosition(), (Position{1, 0}));
    QTest::keyClick(&box, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(box.SelectedText(), rows[1]);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.CursorPosition().line, std::min<std::size_t>(2, box.LineCount() - 1));
  }

  // A frame with a row of six million characters, at its start and scrolled to its end, costs
  // about what a frame with short rows costs: only the part in view is drawn and measured.
  // The frames take turns and the fastest of each counts, so that other work on the machine
  // weighs on none of them more than on the others.
  void paintingALongRowCostsNoMoreThanAShortOne() {
    const std::u16string long_row = Repeated(u"そうめん 素麺,名詞,ソウメン,", 6'000'000);
    const std::u16string short_row = long_row.substr(0, 80);
    // A screenful of rows each, the first one long in the others.
    auto rows = [&short_row](std::u16string_view first) {
      tovanel::search::ResultLines lines;
      lines.Add(first);
      for (int i = 0; i < 40; ++i) lines.Add(short_row);
      return lines;
    };
    ResultBox short_box;
    ResultBox long_box;
    ResultBox end_box;
    short_box.SetLines(rows(short_row));
    long_box.SetLines(rows(long_row));
    end_box.SetLines(rows(long_row));
    for (ResultBox* box : {&short_box, &long_box, &end_box}) {
      box->resize(800, 600);
      box->show();
      QVERIFY(QTest::qWaitForWindowExposed(box));
    }
    end_box.setFocus();
    end_box.SetCursorPosition(Position{0, long_row.size()}, true);
    QVERIFY(end_box.horizontalScrollBar()->value() > 1'000'000);
    std::vector<double> times[3];
    for (int round = 0; round < 21; ++round) {
      int which = 0;
      for (ResultBox* box : {&short_box, &long_box, &end_box}) {
        const auto start = std::chrono::steady_clock::now();
        box->viewport()->repaint();
        times[which++].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
    }
    for (std::vector<double>& frame : times) std::sort(frame.begin(), frame.end());
    qInfo(
        "frame, fastest / median: short rows %.3f / %.3f ms, long row %.3f / %.3f ms, "
        "its end selected %.3f / %.3f ms",
        times[0][0], times[0][10], times[1][0], times[1][10], times[2][0], times[2][10]);
    QVERIFY2(times[1][0] < 3 * times[0][0] + 1, qPrintable(QString::number(times[1][0])));
    QVERIFY2(times[2][0] < 3 * times[0][0] + 1, qPrintable(QString::number(times[2][0])));
  }

  void caretBlinkRepaintsOnlyTheCaret() {
    if (QApplication::cursorFlashTime() <= 0) QSKIP("the caret does not blink here");
    ResultBox box;
    box.resize(400, 300);
    box.SetLines(Lines({u"そうめん 素麺,名詞,ソウメン,", u"こうせん"}));
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    box.SetCursorPosition(Position{0, 3});
    QList<QRect> painted;
    EventWatch watch(box.viewport(), QEvent::Paint,
                     [&](QEvent* event) { painted << static_cast<QPaintEvent*>(event)->rect(); });
    QCoreApplication::processEvents();
    painted.clear();
    // The first blink comes half a flash time on, later under load.
    QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty(), QApplication::cursorFlashTime() * 10);
    for (const QRect& rect : painted)
      QVERIFY2(rect.width() <= 2, qPrintable(QString::number(rect.width())));
  }

  // Press, drag and release select from row to row; the selection is what was passed over.
  void mouseDragSelects() {
    ResultBox box;
    box.resize(400, 300);
    box.SetLines(Lines({u"abcdef", u"ghijkl"}));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QWidget* area = box.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, PointOf(box, 0, u"ab"));
    QCOMPARE(box.CursorPosition(), (Position{0, 2}));
    QMouseEvent move(QEvent::MouseMove, PointOf(box, 1, u"ghij"),
                     area->mapToGlobal(PointOf(box, 1, u"ghij")), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, PointOf(box, 1, u"ghij"));
    QCOMPARE(box.SelectedText(), QStringLiteral("cdef\nghij"));
    // Shift and a click move the end, the start stays.
    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, PointOf(box, 1, u"g"));
    QCOMPARE(box.SelectedText(), QStringLiteral("cdef\ng"));
  }

  void doubleClickSelectsAWord_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("word");
    QTest::newRow("kanji") << "そうめん 素"
                           << "素麺";
    QTest::newRow("hiragana") << "そ"
                              << "そうめん";
    QTest::newRow("punctuation run") << "そうめん 素麺"
                                     << ",";
  }
  void doubleClickSelectsAWord() {
    QFETCH(QString, before);
    ResultBox box;
    box.resize(400, 300);
    box.SetLines(Lines({u"x", u"そうめん 素麺,名詞"}));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const std::u16string prefix = before.toStdU16String();
    // Inside the character after `before`.
    const QPoint at = PointOf(box, 1, prefix) + QPoint(1, 0);
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, at);
    QTEST(box.SelectedText(), "word");
  }

  // The input method's preedit is shown but not in the text; its commit goes in at the caret.
  void inputMethodPreeditThenCommit() {
    ResultBox box;
    box.SetLines(Lines({u"ab"}));
    box.SetCursorPosition(Position{0, 1});
    QInputMethodEvent preedit(QStringLiteral("そう"), {});
    QApplication::sendEvent(&box, &preedit);
    QCOMPARE(box.Text(), QStringLiteral("ab\r\n"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("そうめん"));
    QApplication::sendEvent(&box, &commit);
    QCOMPARE(box.Text(), QStringLiteral("aそうめんb\r\n"));
    QCOMPARE(box.CursorPosition(), (Position{0, 5}));
    QCOMPARE(Query(box, Qt::ImSurroundingText).toString(), QStringLiteral("aそうめんb"));
    QCOMPARE(Query(box, Qt::ImCursorPosition).toInt(), 5);
  }

  // Of a long row the input method sees a window around the caret, with the caret's place in it.
  void inputMethodSeesAWindowOfALongRow() {
    ResultBox box;
    const std::u16string row = Repeated(u"0123456789", 100'000);
    box.SetLines(Lines({row}));
    box.SetCursorPosition(Position{0, 50'003});
    const QString around = Query(box, Qt::ImSurroundingText).toString();
    const int caret = Query(box, Qt::ImCursorPosition).toInt();
    QVERIFY(around.size() < 4096);
    QCOMPARE(around.mid(caret, 4), QStringLiteral("3456"));
  }

  // The context menu offers what the selection allows, and its entries do what they say.
  void contextMenuCopiesAndSelectsAll() {
    ResultBox box;
    box.resize(400, 300);
    box.SetLines(Lines({u"そうめん", u"こうせん"}));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto choose = [&box](const QString& entry, QMap<QString, bool>* enabled) {
      QTimer::singleShot(0, &box, [entry, enabled] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        for (QAction* action : menu->actions()) {
          if (action->isSeparator()) continue;
          enabled->insert(action->text(), action->isEnabled());
          if (action->text() == entry) action->trigger();
        }
        menu->close();
      });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                              box.viewport()->mapToGlobal(QPoint(10, 10)));
      QApplication::sendEvent(box.viewport(), &event);
    };
    QMap<QString, bool> enabled;
    choose(QStringLiteral("すべて選択"), &enabled);
    QCOMPARE(enabled.value(QStringLiteral("コピー"), true), false);
    QCOMPARE(enabled.value(QStringLiteral("切り取り"), true), false);
    QCOMPARE(enabled.value(QStringLiteral("すべて選択"), false), true);
    QCOMPARE(box.SelectedText(), QStringLiteral("そうめん\nこうせん\n"));
    enabled.clear();
    QApplication::clipboard()->clear();
    choose(QStringLiteral("コピー"), &enabled);
    QCOMPARE(enabled.value(QStringLiteral("コピー"), false), true);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("そうめん\nこうせん\n"));
    choose(QStringLiteral("削除"), &enabled);
    QCOMPARE(box.Text(), QString());
  }
};

int main(int, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  ResultBoxTest test;
  return QTest::qExec(&test);
}

#include "resultbox_test.moc"
