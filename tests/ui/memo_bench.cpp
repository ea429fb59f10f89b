// Times putting a whole-dictionary result into the result box, from the lines in hand to
// the first rows painted, against QPlainTextEdit given the joined text in one step.
// Usage: memo_bench [dictionary.csv]  (without a file, 480,000 made-up lines)
#include "peakmemory.h"

#include "dictionary/encoding.h"
#include "dictionary/stringlist.h"
#include "search/resultlines.h"
#include "ui/application.h"
#include "ui/resultbox.h"
#include "ui/tform1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tovanel::bench::ResidentKilobytes;

tovanel::search::ResultLines MadeLines(const char* path) {
  tovanel::search::ResultLines lines;
  if (path) {
    tovanel::dictionary::StringList list;
    list.LoadFromFile(path);
    for (const std::string& line : list.Lines())
      lines.AddWithReading(u"ヨミ", tovanel::dictionary::DecodeShiftJis(line));
    return lines;
  }
  for (int i = 0; i < 480000; ++i)
    lines.Add(u"そうめん 素麺" + tovanel::dictionary::Utf8ToUtf16(std::to_string(i)) +
              u",1285,1285,5000,名詞,一般,*,*,*,*,素麺,ソウメン,ソーメン,");
  return lines;
}

// Times the step from the search's last line to the result box on screen.
class TimedForm : public tovanel::ui::TForm1 {
 public:
  using TForm1::TForm1;
  qint64 m_fill_ms = 0;
  void SetResultLines(tovanel::search::ResultLines lines) override {
    QElapsedTimer timer;
    timer.start();
    TForm1::SetResultLines(std::move(lines));
    Memo1->viewport()->repaint();
    m_fill_ms = timer.elapsed();
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  const tovanel::search::ResultLines lines = MadeLines(argc > 1 ? argv[1] : nullptr);
  std::size_t units = 0;
  for (std::size_t i = 0; i < lines.Count(); ++i) units += lines.Line(i).size() + 2;
  std::printf("%zu lines, %.1f MB as UTF-16\n", lines.Count(),
              static_cast<double>(units) * 2 / 1e6);

  {
    tovanel::ui::ResultBox box;
    box.resize(843, 532);
    box.show();
    QCoreApplication::processEvents();
    tovanel::search::ResultLines copy = lines;
    const long before = ResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    box.SetLines(std::move(copy));
    box.viewport()->repaint();
    std::printf("ResultBox::SetLines + paint:       %6lld ms, %+ld MB resident\n", timer.elapsed(),
                (ResidentKilobytes() - before) / 1024);
  }
  {
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(843, 532);
    edit.show();
    QCoreApplication::processEvents();
    const long before = ResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    QString text;
    text.reserve(static_cast<qsizetype>(units));
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      const std::u16string_view line = lines.Line(i);
      text.append(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size()));
      text.append(QStringLiteral("\r\n"));
    }
    const qint64 joined = timer.elapsed();
    edit.setPlainText(text);
    edit.viewport()->repaint();
    std::printf("QPlainTextEdit join %lld ms + setPlainText + paint: %6lld ms, %+ld MB resident\n",
                joined, timer.elapsed(), (ResidentKilobytes() - before) / 1024);
  }
  if (argc > 1) {
    // The window over a folder whose dic/ holds the given file, searching every line.
    const QString dic = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteDir().path();
    TimedForm form(QDir(dic + "/..").absolutePath().toStdString() + "/");
    form.show();
    QCoreApplication::processEvents();
    form.Edit1->setText(QStringLiteral("[^,]*?"));
    // The first search also measures the characters' widths for the box.
    for (int run = 0; run < 3; ++run) {
      QElapsedTimer timer;
      timer.start();
      form.Button1->click();
      std::printf("window, every line: search %lld ms in all, of which result box %lld ms; %s\n",
                  timer.elapsed(), form.m_fill_ms, qPrintable(form.windowTitle()));
    }
  }
  return 0;
}
