// The singleton: one instance however many threads ask first, no style
// sheet without the console's resources, and a clean exit.

#include "tessafoldmanage.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestSingleton : public QObject
{
    Q_OBJECT

private slots:
    void concurrentFirstCallsShareOneInstance();
    void noStyleSheetWithoutTheResource();
};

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
