// The quick search as a user sees it: the real window over the full dictionary, a mouse
// click on the quick-search button, and the time until the result box is painted and the
// final caption is set. Sorting stays on, as the window starts.
//
// usage: QT_QPA_PLATFORM=offscreen window_benchmark [RUNS]   (default 7 timed runs)
// Reads dic/naist-jdic_sjis.csv beside the executable; without it nothing runs. Prints one
// line per search: name, median and slowest of the timed runs, the first (cold) run, the
// result lines and the caption; at the end the peak resident memory.
#include "peakmemory.h"

#include "dictionary/executablefolder.h"
#include "ui/application.h"
#include "ui/resultbox.h"
#include "ui/tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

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

// One click to the painted result, in milliseconds.
double ClickToScreen(tovanel::ui::TForm1& form) {
  QElapsedTimer timer;
  timer.start();
  // The search runs inside the click; the events it leaves (the result box's update among
  // them) are handled, then the whole window is painted at once.
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QCoreApplication::processEvents();
  form.repaint();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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

  const QRegularExpression found(QStringLiteral("^Tovanel (\\d+) items found\\.$"));
  std::printf("%-18s %10s %10s %10s %8s  %s\n", "case", "median ms", "max ms", "cold ms", "lines",
              "caption");
  int status = 0;
  for (const Case& c : kCases) {
    form.Edit4->setText(QString::fromUtf16(c.word));
    form.ComboBox1->setCurrentIndex(c.mode);
    const double cold = ClickToScreen(form);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(ClickToScreen(form));
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2
                              ? times[times.size() / 2]
                              : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    const QString caption = form.windowTitle();
    // Every match is shown (no filter), so the caption's count is the number of lines.
    const QRegularExpressionMatch count = found.match(caption);
    // The box's last line is the empty one after the last line break.
    const std::size_t lines = form.Memo1->LineCount() - 1;
    std::printf("%-18s %10.1f %10.1f %10.1f %8zu  %s\n", c.name, median, times.back(), cold, lines,
                qPrintable(caption));
    if (!count.hasMatch() || count.captured(1).toULongLong() != lines) {
      std::fprintf(stderr, "window_benchmark: %s: caption and result box disagree\n", c.name);
      status = 1;
    }
  }
  std::printf("peak resident after these searches: %.1f MB\n",
              static_cast<double>(tovanel::bench::PeakResidentKilobytes()) / 1024);
  std::fflush(stdout);
  return errors > 0 ? 1 : status;
}
