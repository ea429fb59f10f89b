/*
 * Starts Qt with the program's name, icon and translations, and turns exceptions into error boxes.
 * RunHandler catches at the edge of a handler and notify catches what got past one; both end in
 * ReportError, which passes the text to the presenter, ShowErrorBox unless another was set.
 */
#include "ui/application.h"

#include "dictionary/errors.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>

#include <stdexcept>

namespace tovanel::ui {

namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 1;
char* g_argv[] = {nullptr, nullptr};

int& ProgramOnlyArguments(char* program_name) {
  // Only the pointer is kept, so the caller's string must outlive the application object. The
  // second entry of g_argv stays null, as the end of an argument list must.
  g_argv[0] = program_name;
  return g_argc;
}

// The message of `error`; one without a message (not a std::exception) gives "".
std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

void ShowErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tovanel"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

Application::Application(char* program_name)
    : Application(ProgramOnlyArguments(program_name), g_argv) {}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_presenter(ShowErrorBox) {
  // Only the name: a display name would be appended to every window title.
  setApplicationName(QStringLiteral("Tovanel"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/tovanel/icons/tovanel-48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/tovanel/icons/tovanel-32.png"), QSize(32, 32));
  setWindowIcon(icon);
  InstallQtTranslations(QLocale());
}

bool Application::InstallQtTranslations(const QLocale& locale) {
  auto* translator = new QTranslator(this);
  // For a Japanese locale this finds a file such as qt_ja; a translator that loaded nothing is
  // deleted at once instead of staying with the application.
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  installTranslator(translator);
  return true;
}

Application* Application::Instance() {
  return dynamic_cast<Application*>(QCoreApplication::instance());
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ++m_last_resort_catches;
    ReportError(std::current_exception());
    // True tells Qt that the event was dealt with.
    return true;
  }
}

void Application::SetErrorPresenter(ErrorPresenter presenter) {
  m_presenter = std::move(presenter);
}

void Application::ReportError(std::exception_ptr error) {
  // A widget still holding the mouse would keep the clicks from the box, so the capture ends
  // before the presenter runs.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  m_presenter(ErrorText(error));
}

QString ErrorText(std::exception_ptr error) {
  return QString::fromStdString(ErrorBoxText(MessageOf(error)));
}

void ReportToErrorBox(std::exception_ptr error) {
  if (Application* application = Application::Instance())
    application->ReportError(error);
  else
    ShowErrorBox(ErrorText(error));
}

// Being noexcept, it ends the program if the reporting itself throws, for instance from a
// presenter.
void RunHandler(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ReportToErrorBox(std::current_exception());
  }
}

}  // namespace tovanel::ui
