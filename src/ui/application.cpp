#include "ui/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <stdexcept>

namespace tovanel::ui {

namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 1;
char* g_argv[] = {nullptr, nullptr};

int& ProgramOnlyArguments(char* program_name) {
  g_argv[0] = program_name;
  return g_argc;
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > 0x2E) return message + u'.';
  return message;
}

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
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportError(std::current_exception());
    return true;
  }
}

void Application::SetErrorPresenter(ErrorPresenter presenter) {
  m_presenter = std::move(presenter);
}

void Application::ReportError(std::exception_ptr error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    // Not one of ours and without a message: the box stays empty.
  }
  m_presenter(ErrorBoxText(message));
}

}  // namespace tovanel::ui
