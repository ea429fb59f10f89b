// The desktop program as a user runs it: a copy in a folder of its own with a dictionary
// beside it, started with no arguments, its window closed as a window manager closes it.
// It must then end by itself with exit code 0. Needs an X server (ctest runs it under
// xvfb-run).
#include "x11window.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ExitCodeTest : public QObject {
  Q_OBJECT

 private slots:
  void exitsWithZeroAfterItsWindowIsClosed() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("no X server");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("tovanel"));
    QVERIFY(QFile::copy(QStringLiteral(TOVANEL_PROGRAM), program));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dic")));
    QFile dictionary(folder.filePath(QStringLiteral("dic/naist-jdic_sjis.csv")));
    QVERIFY(dictionary.open(QIODevice::WriteOnly));
    dictionary.write("word,noun,WORD,\r\n");
    dictionary.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Closing keeps the window's settings: in the test's folder, not the user's.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    const bool closed = tovanel::ui::test::CloseWindowOfProcess(process.processId(), 30000);
    if (!closed) process.kill();
    QVERIFY(process.waitForFinished(30000));
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(closed, errors.constData());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, errors.constData());
  }
};

QTEST_GUILESS_MAIN(ExitCodeTest)

#include "exitcode_test.moc"
