// The desktop program: names the application, builds the window (which loads the
// dictionary), shows it centred and runs until it is closed.
#include "ui/application.h"
#include "ui/tform1.h"

#include <QScreen>
#include <QStyle>

int main(int, char* argv[]) {
  tovanel::ui::Application application(argv[0]);
  tovanel::ui::TForm1 form;
  form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                       form.screen()->availableGeometry()));
  form.show();
  return application.exec();
}
