// The window on a real X server (ctest runs it under xvfb-run): taskbars read its icon name,
// which stays "Tovanel" while the title shows the status caption.
#include "x11window.h"

#include "ui/application.h"
#include "ui/tform1.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>

using tovanel::ui::test::TextProperty;

class IconNameTest : public QObject {
  Q_OBJECT

 private slots:
  void iconNameStaysTovanelWhileTheTitleShowsTheStatus() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("no X server");
    auto* application = tovanel::ui::Application::Instance();
    QStringList errors;
    application->SetErrorPresenter([&](const QString& text) { errors << text; });
    QTemporaryDir folder;
    // No dictionary: the window still opens, after the error box.
    tovanel::ui::TForm1 form(QDir(folder.path()).path().toStdString() + "/");
    QCOMPARE(errors.size(), 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetCaption(u"Tovanel 37%");
    const auto window = static_cast<std::uint64_t>(form.winId());
    // The properties are read over a connection of our own: the server may get to Qt's
    // requests only after several turns of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(TextProperty(window, "WM_NAME"),
                              std::optional<std::string>("Tovanel 37%"), 30000);
    // Requests of one connection are handled in order: the icon names, set before the title,
    // are in place by now, and no later change of the title may have replaced them.
    for (const char* name : {"WM_ICON_NAME", "_NET_WM_ICON_NAME"})
      QVERIFY2(TextProperty(window, name) == std::optional<std::string>("Tovanel"), name);
  }
};

int main(int, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  tovanel::ui::Application application(argv[0]);
  IconNameTest test;
  return QTest::qExec(&test);
}

#include "iconname_test.moc"
