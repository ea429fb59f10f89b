// The boundary of a window handler: an error escaping its body goes to the application
// object's error box here, so that no exception crosses a Qt frame.
#pragma once

#include "ui/application.h"

#include <QCoreApplication>

#include <exception>

namespace tovanel::ui {

inline void ReportToErrorBox(std::exception_ptr error) {
  if (auto* application = dynamic_cast<Application*>(QCoreApplication::instance())) {
    application->ReportError(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorBoxText(QString::fromUtf8(e.what())));
  } catch (...) {
    ShowErrorBox(QString());
  }
}

template <typename Body>
void Guarded(Body&& body) {
  try {
    body();
  } catch (...) {
    ReportToErrorBox(std::current_exception());
  }
}

}  // namespace tovanel::ui
