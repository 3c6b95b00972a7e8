// The ping layer: what it runs and with which arguments, how it reads the
// program's end (reply, no reply, crash, missing program, a program that
// hangs and is killed), addresses it refuses without starting anything,
// and the system's own ping of a held and an unheld address.

#include "platform/hostping.h"

#include "standinprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

class TestHostPing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void standIn_data();
    void standIn();
    void hangingProgramIsKilled();
    void graceSetByATest();
    void cancelKillsAtOnce();
    void realPing_data();
    void realPing();

private:
    // A stand-in for "ping" that writes its arguments (one a line) and its
    // process id next to itself, then runs `body`.
    QString writeStandIn(const QString& name, const QString& body);
    QStringList recordedArguments() const;
    qint64 recordedPid() const;

    QTemporaryDir m_dir;
};

void TestHostPing::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestHostPing::cleanup()
{
    HostPing::setProgramForTest(QString());
    HostPing::setGraceForTest(0);
    QFile::remove(m_dir.filePath(QStringLiteral("args")));
    QFile::remove(m_dir.filePath(QStringLiteral("pid")));
}

QString TestHostPing::writeStandIn(const QString& name, const QString& body)
{
    return writeStandInProgram(m_dir.filePath(name), QStringLiteral("printf '%s\\n' \"$@\" > '%1/args'\n"
                                                                    "echo $$ > '%1/pid'\n"
                                                                    "%2")
                                                         .arg(m_dir.path(), body));
}

QStringList TestHostPing::recordedArguments() const
{
    QFile file(m_dir.filePath(QStringLiteral("args")));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not started>")};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 TestHostPing::recordedPid() const
{
    QFile file(m_dir.filePath(QStringLiteral("pid")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toLongLong();
}

void TestHostPing::standIn_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QStringList>("arguments");

    const QStringList plain{"-n", "-c", "1", "-W", "0.5", "127.0.0.1"};
    const QStringList none{"<not started>"};
    QTest::newRow("reply") << "exit 0" << "127.0.0.1" << true << plain;
    QTest::newRow("no reply") << "exit 1" << "127.0.0.1" << false << plain;
    QTest::newRow("other failure") << "exit 2" << "127.0.0.1" << false << plain;
    QTest::newRow("crash") << "kill -SEGV $$" << "127.0.0.1" << false << plain;
    // What reaches the program is the address in its canonical dotted form.
    QTest::newRow("short form") << "exit 0" << "127.1" << true << plain;
    QTest::newRow("another address") << "exit 0" << "198.51.100.77" << true
                                     << QStringList{"-n", "-c", "1", "-W", "0.5", "198.51.100.77"};
    QTest::newRow("empty") << "exit 0" << "" << false << none;
    QTest::newRow("host name") << "exit 0" << "localhost" << false << none;
    QTest::newRow("option") << "exit 0" << "-f" << false << none;
    QTest::newRow("shell text") << "exit 0" << "127.0.0.1; touch x" << false << none;
    QTest::newRow("ipv6") << "exit 0" << "::1" << false << none;
    QTest::newRow("octet too big") << "exit 0" << "127.0.0.256" << false << none;
}

void TestHostPing::standIn()
{
    QFETCH(QString, body);
    QFETCH(QString, address);
    QFETCH(bool, reply);
    QFETCH(QStringList, arguments);

    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-standin"), body));
    QCOMPARE(HostPing::ping(address, 500), reply);
    QCOMPARE(recordedArguments(), arguments);
}

void TestHostPing::hangingProgramIsKilled()
{
    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-hangs"), QStringLiteral("exec sleep 60")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!HostPing::ping(QStringLiteral("127.0.0.1"), 500));
    // Given up at its bound, long before the program would have ended.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    const qint64 pid = recordedPid();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid_t(pid), 0) == -1 && errno == ESRCH); // killed and reaped
}

// A program that answers two seconds in, past a 500 ms limit and the
// second it is given besides: killed, unless the test gives it longer.
void TestHostPing::graceSetByATest()
{
    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-late"), QStringLiteral("sleep 2\nexit 0")));
    QVERIFY(!HostPing::ping(QStringLiteral("127.0.0.1"), 500));
    HostPing::setGraceForTest(20000);
    QVERIFY(HostPing::ping(QStringLiteral("127.0.0.1"), 500));
    HostPing::setGraceForTest(0); // back to the second
    QVERIFY(!HostPing::ping(QStringLiteral("127.0.0.1"), 500));
}

void TestHostPing::cancelKillsAtOnce()
{
    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-hangs"), QStringLiteral("exec sleep 60")));
    std::atomic<bool> cancel{false};
    QThread* canceller = QThread::create([&cancel, this] {
        // Once the program runs, the flag is raised.
        QElapsedTimer wait;
        wait.start();
        while (recordedPid() <= 0 && wait.elapsed() < 20000)
            QThread::msleep(10);
        cancel = true;
    });
    canceller->start();
    QElapsedTimer clock;
    clock.start();
    // A reply limit far beyond the test's patience: only the flag ends it.
    QVERIFY(!HostPing::ping(QStringLiteral("127.0.0.1"), 50000, &cancel));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    canceller->wait();
    delete canceller;
    const qint64 pid = recordedPid();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid_t(pid), 0) == -1 && errno == ESRCH);
}

void TestHostPing::realPing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reply");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    // In the namespace's first network, held by nobody.
    QTest::newRow("unheld") << "198.51.100.77" << false;
    QTest::newRow("missing program") << "127.0.0.1" << false;
}

void TestHostPing::realPing()
{
    QFETCH(QString, address);
    QFETCH(bool, reply);
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("the system's ping runs only inside the private network namespace");
    if (QByteArray(QTest::currentDataTag()) == "missing program")
        HostPing::setProgramForTest(m_dir.filePath(QStringLiteral("no-such-ping")));
    QCOMPARE(HostPing::ping(address, 500), reply);
}

QTEST_GUILESS_MAIN(TestHostPing)
#include "tst_hostping.moc"
