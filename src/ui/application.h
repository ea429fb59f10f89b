// The application object: names the program, carries its icon and owns the error box. Every
// event handler is a boundary that hands its errors to the error box (RunHandler); the
// application's own catch stays as the last resort for anything that slips through.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>

#include <exception>
#include <functional>

namespace tovanel::ui {

// Modal box titled "Tovanel" with the stop icon and one OK button.
void ShowErrorBox(const QString& text);

class Application : public QApplication {
 public:
  // Shows the error box for an error's text; tests replace it so that nothing blocks.
  using ErrorPresenter = std::function<void(const QString& text)>;

  // The program's command line: Qt takes its own options (-platform, -style ...) out of it.
  Application(int& argc, char** argv);
  // Only the program name, for tests and benchmarks that take no Qt options.
  explicit Application(char* program_name);

  // Qt's own texts (the file dialog of Ctrl+S, the buttons of its boxes) in the language of
  // `locale`, from Qt's translations (package qt6-translations-l10n); false when there are
  // none for it. The constructor installs them for the user's locale.
  bool InstallQtTranslations(const QLocale& locale);

  // The running application object; null when there is none or it is a plain QApplication.
  static Application* Instance();

  // The last resort: an exception that escaped a handler is shown here, though it has
  // already unwound through Qt's own frames, which Qt does not support.
  bool notify(QObject* receiver, QEvent* event) override;

  void SetErrorPresenter(ErrorPresenter presenter);

  // Ends a mouse capture and shows the error box for `error`, its message with the full stop
  // rule of ErrorBoxText; the program then goes on.
  void ReportError(std::exception_ptr error);

  // How many exceptions reached the last resort in notify: a handler that let one escape.
  int LastResortCatches() const { return m_last_resort_catches; }

 private:
  ErrorPresenter m_presenter;
  int m_last_resort_catches = 0;
};

// The error box's text for `error`: its message with the full stop rule of ErrorBoxText.
QString ErrorText(std::exception_ptr error);

// Shows `error` in the application's error box (the plain box without an Application), as
// the boundary of a handler does; for errors that come back from a worker thread.
void ReportToErrorBox(std::exception_ptr error);

// Runs the body of one event handler and shows any error it raises in the error box, so
// that no exception crosses a Qt frame. Without an Application the plain box shows it.
void RunHandler(const std::function<void()>& handler) noexcept;

}  // namespace tovanel::ui
