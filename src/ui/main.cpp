// The desktop program: answers --help, --version and mistakes without a window; otherwise
// names the application, builds the window (which loads the dictionary), shows it centred (or,
// with --sheet, only a lyric sheet) and runs until it is closed.
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/lyricsheet.h"
#include "ui/rhymetab.h"
#include "ui/tform1.h"
#include "ui/windowcommandline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[]) {
  using namespace tovanel::ui;
  if (AnswersWithoutWindow(argc, argv)) {
    // No window system is needed for these, so they work without a display.
    const QCoreApplication console(argc, argv);
    if (const auto answer = AnswerCommandLine(WithoutQtOptions(QCoreApplication::arguments())))
      return Print(*answer);
  }
  Application application(argc, argv);
  if (const auto answer = AnswerCommandLine(QCoreApplication::arguments())) return Print(*answer);
  InstallAccessibility();
  // Lets a Wayland compositor match the window to tovanel.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tovanel"));
  TForm1 form;
  if (const auto sheet_file = SheetToOpen(QCoreApplication::arguments())) {
    // The sheet alone; the window, unseen, holds the dictionary it searches rhymes in.
    LyricSheet* sheet = nullptr;
    RunHandler([&] { sheet = form.TabSheet3->OpenSheet(*sheet_file); });
    if (sheet == nullptr) return 1;
    QObject::connect(sheet, &QObject::destroyed, &application, &QCoreApplication::quit);
    return application.exec();
  }
  // Where the user left it, else centred.
  if (!form.RestoreSettings()) {
    form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                         form.screen()->availableGeometry()));
  }
  form.show();
  return application.exec();
}
