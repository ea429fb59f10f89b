// The application object: names the program, carries its icon and is the one place where
// an exception that escapes an event handler is caught and shown in the error box.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace tovanel::ui {

// The error box's text: a "." is added when the message is not empty and its last
// character's code is above 0x2E.   "abc" ⇒ "abc."   "abc." ⇒ "abc."   "a!" ⇒ "a!"
// "開けません" ⇒ "開けません."   "" ⇒ ""
QString ErrorBoxText(const QString& message);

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

  bool notify(QObject* receiver, QEvent* event) override;

  void SetErrorPresenter(ErrorPresenter presenter);

  // Ends a mouse capture and shows the error box for `error`; the program then goes on.
  void ReportError(std::exception_ptr error);

 private:
  ErrorPresenter m_presenter;
};

}  // namespace tovanel::ui
