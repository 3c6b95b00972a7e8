// The reachability thread with a stand-in for the ping program: the address
// each kind of record is tested at, one test and one report per selection
// however quickly they come, each with its own record and result, and a
// thread that stops without hanging, idle or in the middle of a test.

#include "platform/hostping.h"
#include "signals/cpingthread.h"
#include "signals/signalcmd.h"

#include "clientlib.h"
#include "standinprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ClientLib;

namespace {

SIGNAL_RESOURCE picture(const QString& name, const QString& host, int type = SIGTYPE_DHD)
{
    SIGNAL_RESOURCE r;
    r.id = QUuid::createUuid();
    r.name = name;
    r.signalType = type;
    packSignalCmd(host, 0, false, false, r);
    return r;
}

SIGNAL_RESOURCE camera(const QString& name, const QString& mainUrl)
{
    SIGNAL_RESOURCE r;
    r.id = QUuid::createUuid();
    r.name = name;
    r.signalType = SIGTYPE_IPC;
    IPC ipc;
    ipc.userName = QStringLiteral("admin");
    ipc.password = QStringLiteral("12345678");
    ipc.protocol = PROTOCOL_RTP;
    ipc.mainUrl = mainUrl;
    packIpcCmd(ipc, r);
    return r;
}

struct Report
{
    QUuid id;
    QString name;
    bool ok;
};

} // namespace

class TestPingThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addressOfEachKind_data();
    void addressOfEachKind();
    void quickSelectionsEachReportedOnce();
    void wakeWithoutNewTargetTestsTheLastAgain();
    void destroyedIdleManyTimes();
    void destroyedMidTestManyTimes();

private:
    QString writeStandIn(const QString& name, const QString& body);
    // The addresses the stand-in was run with, in order.
    QStringList pinged() const;
    // Every report of the thread, as the GUI thread receives it.
    static void collect(CPingThread* thread, QList<Report>* into);

    QTemporaryDir m_dir;
};

void TestPingThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The stand-ins answer at once, or are cut short: on a busy machine
    // their start alone may take longer than a real ping would be given.
    HostPing::setGraceForTest(30000);
}

void TestPingThread::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("log")));
    // Replies for addresses ending in .1, after a short pause, so that
    // selections pile up while one is tested.
    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-standin"),
                                             QStringLiteral("sleep 0.05\n"
                                                            "case \"$6\" in *.1) exit 0;; *) exit 1;; esac")));
}

void TestPingThread::cleanupTestCase()
{
    HostPing::setGraceForTest(0);
    HostPing::setProgramForTest(QString());
}

QString TestPingThread::writeStandIn(const QString& name, const QString& body)
{
    return writeStandInProgram(m_dir.filePath(name),
                               QStringLiteral("echo \"$6\" >> '%1/log'\n%2").arg(m_dir.path(), body));
}

QStringList TestPingThread::pinged() const
{
    QFile file(m_dir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestPingThread::collect(CPingThread* thread, QList<Report>* into)
{
    QObject::connect(thread, &CPingThread::pingState, thread, [into](SIGNAL_RESOURCE r, bool ok) {
        into->append({r.id, r.name, ok});
    }, Qt::QueuedConnection);
}

void TestPingThread::addressOfEachKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address"); // host text or main stream address
    QTest::addColumn<QString>("pinged");  // what the program got; empty: not run
    QTest::addColumn<bool>("ok");

    QTest::newRow("picture host") << int(SIGTYPE_DHD) << "127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("no reply") << int(SIGTYPE_AHD) << "127.0.0.2" << "127.0.0.2" << false;
    QTest::newRow("audio") << int(SIGTYPE_AUDIO) << "127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("no host") << int(SIGTYPE_CV) << "" << "" << false;
    QTest::newRow("host no address") << int(SIGTYPE_NET) << "pc-17" << "" << false;
    // A camera: the first IPv4 address of its main stream, not the digits
    // of its password.
    QTest::newRow("camera") << int(SIGTYPE_IPC) << "rtsp://admin:12345678@127.0.0.1:554/h264/ch1/main"
                            << "127.0.0.1" << true;
    QTest::newRow("camera by name") << int(SIGTYPE_IPC) << "rtsp://cam-east/stream1" << "" << false;
}

void TestPingThread::addressOfEachKind()
{
    QFETCH(int, type);
    QFETCH(QString, address);
    QFETCH(QString, pinged);
    QFETCH(bool, ok);

    QList<Report> reports;
    CPingThread thread;
    collect(&thread, &reports);
    const SIGNAL_RESOURCE r = type == SIGTYPE_IPC ? camera(QStringLiteral("c"), address)
                                                  : picture(QStringLiteral("p"), address, type);
    thread.setPingTarget(r, 500);
    emit thread.finished();
    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(reports.first().id, r.id);
    QCOMPARE(reports.first().ok, ok);
    QCOMPARE(this->pinged(), pinged.isEmpty() ? QStringList() : QStringList{pinged});
}

void TestPingThread::quickSelectionsEachReportedOnce()
{
    QList<Report> reports;
    CPingThread thread;
    collect(&thread, &reports);
    QList<SIGNAL_RESOURCE> selected;
    QStringList hosts;
    for (int i = 0; i < 12; ++i) {
        const QString host = QStringLiteral("127.0.%1.%2").arg(i).arg(i % 3 == 0 ? 1 : 2);
        selected << picture(QStringLiteral("信号%1").arg(i), host);
        hosts << host;
        thread.setPingTarget(selected.last(), 500);
        emit thread.finished();
    }
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), selected.size(), 30000);
    for (int i = 0; i < selected.size(); ++i) {
        QCOMPARE(reports.at(i).id, selected.at(i).id);
        QCOMPARE(reports.at(i).name, selected.at(i).name);
        QCOMPARE(reports.at(i).ok, i % 3 == 0);
    }
    QCOMPARE(pinged(), hosts);
    // Nothing more comes.
    thread.setPingTarget(picture(QStringLiteral("末"), QStringLiteral("127.0.0.1")), 500);
    emit thread.finished();
    QTRY_COMPARE(reports.size(), selected.size() + 1);
    QCOMPARE(reports.last().name, QStringLiteral("末"));
}

void TestPingThread::wakeWithoutNewTargetTestsTheLastAgain()
{
    QList<Report> reports;
    CPingThread thread;
    collect(&thread, &reports);
    const SIGNAL_RESOURCE r = picture(QStringLiteral("一"), QStringLiteral("127.0.0.1"));
    thread.setPingTarget(r, 500);
    emit thread.finished();
    emit thread.finished();
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.at(1).id, r.id);
    QCOMPARE(pinged(), (QStringList{"127.0.0.1", "127.0.0.1"}));
}

void TestPingThread::destroyedIdleManyTimes()
{
    // Right after its start, before its thread has even begun to wait, and
    // after a wait: the stop is never lost.
    for (int i = 0; i < 200; ++i) {
        auto thread = std::make_unique<CPingThread>();
        if (i % 2)
            QThread::usleep(200);
        thread.reset();
    }
    QVERIFY(pinged().isEmpty()); // stopping tests nothing
}

void TestPingThread::destroyedMidTestManyTimes()
{
    HostPing::setProgramForTest(writeStandIn(QStringLiteral("ping-hangs"), QStringLiteral("exec sleep 60")));
    for (int i = 0; i < 10; ++i) {
        QList<Report> reports;
        auto thread = std::make_unique<CPingThread>();
        collect(thread.get(), &reports);
        thread->setPingTarget(picture(QStringLiteral("挂起"), QStringLiteral("127.0.0.1")), 500);
        emit thread->finished();
        thread->setPingTarget(picture(QStringLiteral("排队"), QStringLiteral("127.0.0.2")), 500);
        emit thread->finished();
        QTRY_COMPARE(pinged().size(), i + 1); // the program runs
        QElapsedTimer clock;
        clock.start();
        thread.reset();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCoreApplication::processEvents();
        QVERIFY(reports.isEmpty()); // a cut-short test is not reported
    }
    QCOMPARE(pinged().size(), 10); // the queued target was dropped, not tested
}

QTEST_GUILESS_MAIN(TestPingThread)
#include "tst_pingthread.moc"
