// Start-up as the desktop program does it: the application object, the window (which loads
// the dictionary beside the executable), shown; the program exits as soon as its event loop
// answers a first posted event. Time the whole process from outside (hyperfine); it prints
// the size of the searched text and the peak resident memory.
//
// usage: QT_QPA_PLATFORM=offscreen startup_probe
#include "peakmemory.h"

#include "dictionary/executablefolder.h"
#include "ui/application.h"
#include "ui/tform1.h"

#include <QTimer>

#include <cstdio>
#include <string>

int main(int, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  int errors = 0;
  application.SetErrorPresenter([&errors](const QString& text) {
    std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    ++errors;
  });
  tovanel::ui::TForm1 form;
  form.show();
  // Posted behind the show's own events: when it runs, the window has been laid out,
  // painted and is taking input.
  QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
  application.exec();
  // The searched text, not the lines: those a window started from an image reads only when
  // the merge asks for them.
  const std::size_t units = form.Dictionary().SearchText()->size();
  std::printf("dictionary text of %zu code units, peak resident %.1f MB\n", units,
              static_cast<double>(tovanel::bench::PeakResidentKilobytes()) / 1024);
  return errors > 0 || units == 0 ? 1 : 0;
}
