// The singleton: one instance however many threads ask first, no style
// sheet without the console's resources, a clean exit, and workers that
// draw sequence numbers without it.

#include "autoheart.h"
#include "cctrlclt.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simthread.h"
#include "simwallcontroller.h"

#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestSingleton : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: it needs a process without an instance.
    void workersDrawSequenceNumbersWithoutTheInstance();
    void concurrentFirstCallsShareOneInstance();
    void noStyleSheetWithoutTheResource();
};

void TestSingleton::workersDrawSequenceNumbersWithoutTheInstance()
{
    // The heartbeat, the notification thread and window control draw from
    // the counter while the instance may already be gone (at exit): they
    // must never build it again for that.
    QVERIFY(TessafoldManage::m_instance == nullptr);
    SimThread thread;
    auto* server = thread.create<SimDataServer>();
    auto* controller = thread.create<SimWallController>();
    SimDataServer::User admin;
    admin.id = QUuid::createUuid();
    admin.name = QStringLiteral("admin");
    admin.password = QStringLiteral("pw");
    server->setUsers({admin});
    QVERIFY(server->listen(SimAddress::node(1)));
    QVERIFY(controller->listen(SimAddress::node(1), SimWallController::kPort));

    {
        AutoHeart heart(server->address().toString(), 20, server->port());
        ClientLib::USER_RESOURE user;
        user.name = admin.name;
        user.password = admin.password;
        heart.init(user);
        CCtrlclt ctrl;
        QVERIFY(ctrl.connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort));
        ctrl.SetMsgCB(nullptr, nullptr);
        QVERIFY(ctrl.KeepAlive());
        QTRY_VERIFY(server->requestCount(SimDataServer::Heartbeat) >= 3);
        QTRY_COMPARE(controller->subscriberCount(), 1);
    }
    QVERIFY(TessafoldManage::m_instance == nullptr);

    // One counter for all of them, each number drawn once.
    QSet<quint32> seqs;
    for (const SimRequest& r : server->requests() + controller->requests()) {
        const quint32 seq = SimDataServer::seqOf(r.frame);
        QVERIFY2(!seqs.contains(seq), qPrintable(QString::number(seq)));
        seqs.insert(seq);
    }
    QVERIFY(seqs.size() >= 6);
    server->shutdown();
    controller->shutdown();
}

void TestSingleton::concurrentFirstCallsShareOneInstance()
{
    QVERIFY(TessafoldManage::m_instance == nullptr);
    std::atomic<bool> go{false};
    std::vector<TessafoldManage*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = TessafoldManage::getInstance();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (TessafoldManage* p : seen)
        QCOMPARE(p, seen.front());
    QVERIFY(seen.front() != nullptr);
    QCOMPARE(TessafoldManage::m_instance, seen.front());
    // Whoever asked first, the instance belongs to the application's thread.
    QCOMPARE(seen.front()->thread(), QCoreApplication::instance()->thread());
}

void TestSingleton::noStyleSheetWithoutTheResource()
{
    QVERIFY(TessafoldManage::getInstance()->m_styleSheet.isEmpty());
}

QTEST_GUILESS_MAIN(TestSingleton)
#include "tst_singleton.moc"
