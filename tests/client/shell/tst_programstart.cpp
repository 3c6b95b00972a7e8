// The program itself, started as an operator starts it: its start-up log
// says that the wheel guard and the wrap of long tool tips are in place
// before the login dialog shows, so a start that leaves either out shows
// here. The program waits at its
// login dialog; the test ends it.

#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void startInstallsTheWheelGuard();
};

void TestProgramStart::startInstallsTheWheelGuard()
{
    // The login dialog reads and writes its settings in the working folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmorant.widgets.debug=true"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(30000);
    });
    program.start(QStringLiteral(VELMORANT_PROGRAM), QStringList());
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));

    // A sanitized start on a busy machine takes seconds; the bound is for a
    // program that hangs, not a measure of its speed.
    const QByteArray line("wheel guard installed");
    const QByteArray tips("tool tip wrap installed");
    QByteArray log;
    QDeadlineTimer deadline(120000);
    while (!(log.contains(line) && log.contains(tips)) && program.state() == QProcess::Running
           && !deadline.hasExpired()) {
        program.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        log += program.readAll();
    }
    log += program.readAll();
    QVERIFY2(log.contains(line), log.constData());
    QVERIFY2(log.contains(tips), log.constData());
    QCOMPARE(program.state(), QProcess::Running); // still at its login dialog
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
