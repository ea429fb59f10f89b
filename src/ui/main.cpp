// The desktop program: answers --help and --version without a window; otherwise names the
// application, builds the window (which loads the dictionary), shows it centred and runs
// until it is closed.
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/tform1.h"
#include "ui/windowcommandline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[]) {
  using namespace tovanel::ui;
  if (AsksForHelpOrVersion(argc, argv)) {
    // No window system is needed for these, so they work without a display.
    const QCoreApplication console(argc, argv);
    if (const auto answer = AnswerCommandLine(QCoreApplication::arguments())) return Print(*answer);
  }
  Application application(argc, argv);
  if (const auto answer = AnswerCommandLine(QCoreApplication::arguments())) return Print(*answer);
  InstallAccessibility();
  // Lets a Wayland compositor match the window to tovanel.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tovanel"));
  TForm1 form;
  form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                       form.screen()->availableGeometry()));
  form.show();
  return application.exec();
}
