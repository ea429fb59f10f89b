// The real desktop program's command line: --help and --version answer on stdout and exit
// 0, mistakes on stderr with exit status 2, all without a window, even with no display at
// all; Qt's own options reach QApplication.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class WindowCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void answersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // a part of stdout
    QTest::addColumn<QString>("err");  // a part of stderr

    // Without a display, anything that built the window would fail instead.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--version"
                          << "";
    QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage:"
                                << "";
    QTest::newRow("help beats a mistake") << QStringList{"--bogus", "--help"} << 0 << "Usage:"
                                          << "";
    QTest::newRow("help with Qt's options") << QStringList{"--help-all"} << 0 << "-platform"
                                            << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tovanel " TOVANEL_VERSION "\n"
                             << "";
    QTest::newRow("short version") << QStringList{"-v"} << 0 << "tovanel " TOVANEL_VERSION << "";
    // The application is built offscreen here: had -platform not reached QApplication,
    // the parser would reject it as an unknown option.
    QTest::newRow("Qt option taken, unknown option refused")
        << QStringList{"-platform", "offscreen", "--bogus"} << 2 << ""
        << "tovanel: Unknown option 'bogus'.\nTry 'tovanel --help'";
    QTest::newRow("no arguments accepted")
        << QStringList{"-platform", "offscreen", "word"} << 2 << ""
        << "tovanel: Unexpected argument 'word'.";
    // With no display at all: a mistake is answered before any window system is needed.
    QTest::newRow("unknown option without a display")
        << QStringList{"--bogus"} << 2 << ""
        << "tovanel: Unknown option 'bogus'.\nTry 'tovanel --help'";
    QTest::newRow("argument among Qt's options without a display")
        << QStringList{"-style", "Fusion", "--reverse", "-qwindowtitle=T", "word"} << 2 << ""
        << "tovanel: Unexpected argument 'word'.";
    QTest::newRow("help names the sheet") << QStringList{"--help"} << 0 << "--sheet"
                                          << "";
    QTest::newRow("one sheet file at most")
        << QStringList{"-platform", "offscreen", "--sheet", "a.txt", "b.txt"} << 2 << ""
        << "tovanel: Unexpected argument 'a.txt'.";
  }

  void answersWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOVANEL_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdout_text = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderr_text = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(stderr_text));
    QVERIFY2(stdout_text.contains(out), qPrintable(stdout_text));
    QVERIFY2(stderr_text.contains(err), qPrintable(stderr_text));
    if (status == 0) QVERIFY2(!stdout_text.isEmpty(), "nothing printed");
  }
};

QTEST_GUILESS_MAIN(WindowCommandLineTest)
#include "windowcommandline_test.moc"
