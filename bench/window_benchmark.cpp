// The quick search as a user sees it: the real window over the full dictionary, a mouse
// click on the quick-search button, and the time until the result box is painted and the
// final caption is set. Sorting stays on, as the window starts.
// Then the rhyme tab: Enter in its field to the results painted (the first, cold run
// includes what is left of building the rhyme index after the tab was shown), and typing a
// word key by key at a typist's pace with the live search on: the longest time the window
// was busy at once, and the last key press to the results painted (the live delay included).
// Then the lyric sheet: 30 keys 20 ms apart typed at a line's end, in an empty sheet and in
// one of 300 lines; per key, the time to its text painted (the echo) and to its analysis
// shown with the margin painted (the colours; only for keys read before the next came), and
// the processor time the window's thread spent on it.
//
// usage: QT_QPA_PLATFORM=offscreen window_benchmark [RUNS] [sheet]   (default 7 timed runs;
//        "sheet": the lyric sheet's cases alone)
// Reads dic/naist-jdic_sjis.csv beside the executable; without it nothing runs. Prints one
// line per search: name, median and slowest of the timed runs, the first (cold) run, the
// median processor time of the timed runs, the result lines and the caption; the peak
// resident memory after these searches and at the end.
#include "peakmemory.h"
#include "rhyme/rhymeindex.h"

#include "dictionary/executablefolder.h"
#include "ui/application.h"
#include "ui/lyricsheet.h"
#include "ui/resultbox.h"
#include "ui/rhymetab.h"
#include "ui/sheeteditor.h"
#include "ui/tform1.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  const char16_t* word;  // Edit4
  int mode;              // ComboBox1
};

// Words and modes whose quick-search bodies are those of the search benchmarks:
// a word longer than the mode's length is used alone.
const Case kCases[] = {
    {"P1_OUEn", u"OUEん", 5},        {"P2_ends_n", u"ん", 1},
    {"P3_begins_sou", u"そう", 0},   {"P4_contains_kana", u"かな", 2},
    {"P5_every_line", u"[^,]*?", 3}, {"P6_4chars_n", u"ん", 12},
};

// The processor time of the whole process so far, in milliseconds: on a busy machine a steadier
// figure than the wall clock, which waits for the processor too.
double ProcessorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One click to the painted result, in milliseconds; `processor` gets the processor time spent.
double ClickToScreen(tovanel::ui::TForm1& form, double* processor = nullptr) {
  const double processor_start = ProcessorMilliseconds();
  QElapsedTimer timer;
  timer.start();
  // The search runs inside the click; the events it leaves (the result box's update among
  // them) are handled, then the whole window is painted at once.
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QCoreApplication::processEvents();
  form.repaint();
  const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (processor != nullptr) *processor = ProcessorMilliseconds() - processor_start;
  return elapsed;
}

struct RhymeCase {
  const char* name;
  const char16_t* query;
  bool pairs;
};

// Tail rhymes of whole 4-mora words (read with MeCab), and two-word rhymes.
const RhymeCase kRhymeCases[] = {
    {"R1_tail_ramen", u"ラーメン", false},
    {"R2_tail_tokyo", u"東京", false},
    {"R3_pairs_arigatou", u"ありがとう", true},
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.size() % 2 ? times[times.size() / 2]
                          : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

double Since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Handles events until the tab has shown results; false after 10 s without.
bool WaitForResults(QSignalSpy& shown) {
  QElapsedTimer timer;
  timer.start();
  while (shown.isEmpty() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return !shown.isEmpty();
}

// Enter in the rhyme field to the painted result, in milliseconds; negative when none came.
double EnterToScreen(tovanel::ui::TForm1& form) {
  QSignalSpy shown(form.TabSheet3, &tovanel::ui::RhymeTab::ResultsShown);
  QElapsedTimer timer;
  timer.start();
  QTest::keyClick(form.TabSheet3->RhymeEdit, Qt::Key_Return);
  if (!WaitForResults(shown)) return -1;
  form.repaint();
  return Since(timer);
}

struct Typing {
  double longest_busy = 0;  // the longest single stretch of work on the GUI thread
  double last_key_to_screen = -1;
};

// Types `text` one character every `pace_ms` into the empty field, live search on.
Typing TypeLive(tovanel::ui::TForm1& form, const QString& text, int pace_ms) {
  Typing typing;
  QLineEdit* field = form.TabSheet3->RhymeEdit;
  field->clear();
  QElapsedTimer last_key;
  double shown_at = -1;
  const QMetaObject::Connection connection = QObject::connect(
      form.TabSheet3, &tovanel::ui::RhymeTab::ResultsShown, [&](const QString& query, qulonglong) {
        if (query == text) shown_at = Since(last_key);
      });
  auto handle_events = [&](QEventLoop::ProcessEventsFlags flags, int ms) {
    QElapsedTimer busy;
    busy.start();
    QCoreApplication::processEvents(flags, ms);
    typing.longest_busy = std::max(typing.longest_busy, Since(busy));
  };
  for (const QChar c : text) {
    QElapsedTimer busy;
    busy.start();
    last_key.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
    typing.longest_busy = std::max(typing.longest_busy, Since(busy));
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < pace_ms && shown_at < 0) handle_events(QEventLoop::AllEvents, 5);
  }
  while (shown_at < 0 && last_key.elapsed() < 10000)
    handle_events(QEventLoop::WaitForMoreEvents, 50);
  QObject::disconnect(connection);
  if (shown_at < 0) return typing;
  QElapsedTimer busy;
  busy.start();
  form.repaint();
  const double paint = Since(busy);
  typing.longest_busy = std::max(typing.longest_busy, paint);
  typing.last_key_to_screen = shown_at + paint;
  return typing;
}

// A song of `lines` lines, each written once: the halves of a verse's lines crossed with a
// word between, so that the endings rhyme in eight groups as a long song's might.
QString SheetText(int lines) {
  static const char16_t* const kFirst[] = {u"夜明け前の街で", u"冷たい風が",    u"消えそうな光を",
                                           u"届かない想いを", u"涙の数だけ",    u"迷わずに明日へ",
                                           u"二人の未来を",   u"変わらない心で"};
  static const char16_t* const kMiddle[] = {u"", u"今", u"また", u"いつか", u"ひとりで", u"静かに"};
  static const char16_t* const kLast[] = {
      u"君を待っていた", u"そっと頬をなでていた", u"胸に抱いて",     u"空に描いて",
      u"強くなれるなら", u"走り出すから",         u"ずっと信じてる", u"君を感じてる"};
  QStringList text;
  for (int i = 0; i < lines; ++i) {
    text << QString::fromUtf16(kFirst[i % 8]) + QString::fromUtf16(kMiddle[(i / 8) % 6]) +
                u'\u3000' + QString::fromUtf16(kLast[(i / 48 + i) % 8]);
  }
  return text.join(u'\n');
}

// Notes that a widget was painted.
class PaintWatch : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

struct SheetTyping {
  std::vector<double> echo;       // per key, to its text painted; -1: not before the next key
  std::vector<double> coloured;   // per key, to its analysis shown and the margin painted
  std::vector<double> processor;  // per key, the window's thread's processor time until the next
};

// The processor time of the calling thread, in milliseconds: what the window's thread itself
// spends, apart from the time a loaded machine keeps it waiting.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Types `keys` at the end of line `line`, one every `pace_ms`.
SheetTyping TypeInSheet(tovanel::ui::LyricSheet& sheet, int line, const QString& keys,
                        int pace_ms) {
  SheetTyping typing;
  const QTextBlock block = sheet.Editor->document()->findBlockByNumber(line);
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock);
  sheet.Editor->setTextCursor(cursor);
  QCoreApplication::processEvents();
  PaintWatch text_paint;
  PaintWatch margin_paint;
  sheet.Editor->viewport()->installEventFilter(&text_paint);
  static_cast<tovanel::ui::SheetEditor*>(sheet.Editor)->Margin()->installEventFilter(&margin_paint);
  bool shown = false;
  // The margin painted after the analysis is shown, not the echo's.
  const QMetaObject::Connection connection =
      QObject::connect(&sheet, &tovanel::ui::LyricSheet::AnalysisShown, [&] {
        shown = true;
        margin_paint.painted = false;
      });
  for (const QChar c : keys) {
    text_paint.painted = false;
    margin_paint.painted = false;
    shown = false;
    const double processor_start = ThreadMilliseconds();
    QElapsedTimer key;
    key.start();
    // The next key's time wakes the wait below.
    QTimer next;
    next.setSingleShot(true);
    next.start(pace_ms);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(sheet.Editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(sheet.Editor, &release);
    double echo = -1;
    double coloured = -1;
    while (next.isActive()) {
      QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
      // Painting follows a change within the same round of events.
      if (echo < 0 && text_paint.painted) echo = Since(key);
      if (coloured < 0 && shown && margin_paint.painted) coloured = Since(key);
    }
    typing.echo.push_back(echo);
    typing.coloured.push_back(coloured);
    typing.processor.push_back(ThreadMilliseconds() - processor_start);
  }
  QObject::disconnect(connection);
  sheet.Editor->viewport()->removeEventFilter(&text_paint);
  static_cast<tovanel::ui::SheetEditor*>(sheet.Editor)->Margin()->removeEventFilter(&margin_paint);
  return typing;
}

// Handles events until `done` or `ms` milliseconds have passed; gives `done()`.
template <typename Done>
bool WaitFor(Done done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QTimer wake;
    wake.start(50);
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
  }
  return done();
}

// Median and worst of the figures that are there (not negative), and how many are.
std::string Figures(const std::vector<double>& all) {
  std::vector<double> there;
  for (const double figure : all)
    if (figure >= 0) there.push_back(figure);
  if (there.empty()) return "none";
  char line[96];
  std::snprintf(line, sizeof line, "median %5.1f ms, worst %5.1f ms (%zu of %zu keys)",
                Median(there), *std::max_element(there.begin(), there.end()), there.size(),
                all.size());
  return line;
}

// The lyric sheet's cases; 1 when a sheet was never read or a key never painted.
int SheetCases(tovanel::ui::TForm1& form) {
  int status = 0;
  // The lyric sheet, its files and remembered size in a folder of their own.
  QTemporaryDir sheet_home;
  qputenv("XDG_DATA_HOME", sheet_home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", sheet_home.path().toUtf8());
  const QString keys =
      QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ");
  constexpr int kSheetPaceMs = 20;
  struct SheetCase {
    const char* name;
    int lines;
    int line;  // where the keys go
  };
  for (const SheetCase& c :
       {SheetCase{"sheet_empty", 0, 0}, SheetCase{"sheet_300_lines", 300, 150}}) {
    tovanel::ui::LyricSheet* sheet = form.TabSheet3->OpenSheet();
    bool shown = false;
    const QMetaObject::Connection connection =
        QObject::connect(sheet, &tovanel::ui::LyricSheet::AnalysisShown, [&] { shown = true; });
    sheet->Editor->setPlainText(SheetText(c.lines));
    if (c.lines > 0 && !WaitFor([&] { return shown; }, 60000)) {
      std::fprintf(stderr, "window_benchmark: %s: the sheet was never read\n", c.name);
      status = 1;
    }
    QObject::disconnect(connection);
    // A burst unmeasured first, elsewhere: MeCab and the paint of new text warm.
    TypeInSheet(*sheet, c.line / 2, keys, kSheetPaceMs);
    WaitFor([] { return false; }, 300);
    const SheetTyping typing = TypeInSheet(*sheet, c.line, keys, kSheetPaceMs);
    std::printf("%-18s %lld keys %d ms apart: echo %s; colours %s; window thread %s\n", c.name,
                static_cast<long long>(keys.size()), kSheetPaceMs, Figures(typing.echo).c_str(),
                Figures(typing.coloured).c_str(), Figures(typing.processor).c_str());
    if (std::count(typing.echo.begin(), typing.echo.end(), -1.0) > 0) status = 1;
    sheet->Editor->document()->setModified(false);
    sheet->close();
    QCoreApplication::processEvents();
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const bool sheet_only = argc > 2 && std::string(argv[2]) == "sheet";
  const std::string folder = tovanel::dictionary::ExecutableFolder();
  if (!std::filesystem::exists(tovanel::dictionary::DictionaryFilePath(folder))) {
    std::fprintf(stderr, "window_benchmark: %s is missing (scripts/build-dictionary); skipped\n",
                 tovanel::dictionary::DictionaryFilePath(folder).c_str());
    return 0;
  }
  tovanel::ui::Application application(argv[0]);
  int errors = 0;
  application.SetErrorPresenter([&errors](const QString& text) {
    std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    ++errors;
  });
  tovanel::ui::TForm1 form(folder);
  form.show();
  QCoreApplication::processEvents();
  if (!form.CheckBox1->isChecked()) {
    std::fprintf(stderr, "window_benchmark: the sort is off\n");
    return 1;
  }
  if (sheet_only) {
    const int sheet_status = SheetCases(form);
    return errors > 0 ? 1 : sheet_status;
  }

  const QRegularExpression found(QStringLiteral("^Tovanel (\\d+) items found\\.$"));
  std::printf("%-18s %10s %10s %10s %8s %8s  %s\n", "case", "median ms", "max ms", "cold ms",
              "cpu ms", "lines", "caption");
  int status = 0;
  for (const Case& c : kCases) {
    form.Edit4->setText(QString::fromUtf16(c.word));
    form.ComboBox1->setCurrentIndex(c.mode);
    const double cold = ClickToScreen(form);
    std::vector<double> times;
    std::vector<double> processor(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i)
      times.push_back(ClickToScreen(form, &processor[static_cast<std::size_t>(i)]));
    std::sort(times.begin(), times.end());
    const double median = Median(times);
    const QString caption = form.windowTitle();
    // Every match is shown (no filter), so the caption's count is the number of lines.
    const QRegularExpressionMatch count = found.match(caption);
    // The box's last line is the empty one after the last line break.
    const std::size_t lines = form.Memo1->LineCount() - 1;
    std::printf("%-18s %10.1f %10.1f %10.1f %8.1f %8zu  %s\n", c.name, median, times.back(), cold,
                Median(processor), lines, qPrintable(caption));
    if (!count.hasMatch() || count.captured(1).toULongLong() != lines) {
      std::fprintf(stderr, "window_benchmark: %s: caption and result box disagree\n", c.name);
      status = 1;
    }
  }

  std::printf("peak resident after the quick searches: %.1f MB\n",
              static_cast<double>(tovanel::bench::PeakResidentKilobytes()) / 1024);

  // The rhyme tab, shown as the user would: its index is built in the background from here.
  form.Memo1->SetLines({});
  const long resident_before = tovanel::bench::ResidentKilobytes();
  form.PageControl1->setCurrentWidget(form.TabSheet3);
  QCoreApplication::processEvents();
  std::printf("%-18s %10s %10s %10s %8s  %s\n", "rhyme case", "median ms", "max ms", "cold ms",
              "rows", "caption");
  for (const RhymeCase& c : kRhymeCases) {
    form.TabSheet3->LiveBox->setChecked(false);
    form.TabSheet3->PairsBox->setChecked(c.pairs);
    form.TabSheet3->RhymeEdit->setText(QString::fromUtf16(c.query));
    const double cold = EnterToScreen(form);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(EnterToScreen(form));
    const QString caption = form.windowTitle();
    const std::size_t rows = form.Memo1->LineCount() - 1;
    std::printf("%-18s %10.1f %10.1f %10.1f %8zu  %s\n", c.name, Median(times),
                *std::max_element(times.begin(), times.end()), cold, rows, qPrintable(caption));
    const QRegularExpressionMatch count = found.match(caption);
    if (cold < 0 || *std::min_element(times.begin(), times.end()) < 0 || !count.hasMatch() ||
        (!c.pairs && std::min<qulonglong>(count.captured(1).toULongLong(),
                                          tovanel::rhyme::kListRows) != rows) ||
        rows == 0) {
      std::fprintf(stderr, "window_benchmark: %s: no results, or caption and rows disagree\n",
                   c.name);
      status = 1;
    }
  }
  form.TabSheet3->PairsBox->setChecked(false);
  form.TabSheet3->LiveBox->setChecked(true);
  // Fluently, and slowly enough that every prefix is searched (ラ alone rhymes with tens of
  // thousands of readings).
  for (const int pace : {120, 300}) {
    std::vector<double> busy;
    std::vector<double> to_screen;
    for (int i = 0; i < runs; ++i) {
      const Typing typing = TypeLive(form, QStringLiteral("ラーメン"), pace);
      busy.push_back(typing.longest_busy);
      to_screen.push_back(typing.last_key_to_screen);
    }
    std::printf(
        "typing ラーメン live, a key every %d ms: longest busy median %.1f ms (max %.1f), "
        "last key to painted median %.1f ms (max %.1f)\n",
        pace, Median(busy), *std::max_element(busy.begin(), busy.end()), Median(to_screen),
        *std::max_element(to_screen.begin(), to_screen.end()));
    if (*std::min_element(to_screen.begin(), to_screen.end()) < 0) status = 1;
  }

  status |= SheetCases(form);
  form.Memo1->SetLines({});
  std::printf("resident with an empty result box: %.1f MB before the rhyme tab, %.1f MB after\n",
              static_cast<double>(resident_before) / 1024,
              static_cast<double>(tovanel::bench::ResidentKilobytes()) / 1024);
  std::printf("peak resident after these searches: %.1f MB\n",
              static_cast<double>(tovanel::bench::PeakResidentKilobytes()) / 1024);
  std::fflush(stdout);
  return errors > 0 ? 1 : status;
}
