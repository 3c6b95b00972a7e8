// The budget of the window's thread per wall controller, on a clock of the
// test's own: controllers that answer late in every way a controller may
// (a tenth of the wait, just under it, slow and prompt in turn, the whole of
// an attempt, timed to the level, prompt for long to regain standing, a
// seeded mix) hold the window no more than a tenth of any minute after the
// first, and are tried again as soon as that allows; prompt ones keep the
// usual interval.

#include "operation/holdbudget.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

constexpr qint64 kMinute = 60000;
// An attempt holds the window a command's wait (3 s) and its connect at most.
constexpr qint64 kLongestHold = 3300;
constexpr qint64 kUsualMs = 2000;
constexpr qint64 kRunMs = 15 * kMinute;

struct Hold {
    qint64 at;
    qint64 ms;
    double levelAtStart;
    qint64 waitedBefore; // the interval that led to it
};

// What the controller makes the k-th exchange hold, knowing the level.
using Strategy = std::function<qint64(int k, double level)>;

// The panel's timer as it goes: each exchange holds what the strategy says,
// then the next comes after the usual interval or when the budget is due.
QList<Hold> run(const Strategy& strategy, HoldBudget& budget)
{
    QList<Hold> holds;
    qint64 t = 0;
    qint64 waited = 0;
    for (int k = 0; t < kRunMs; ++k) {
        const double level = budget.levelMs(t);
        const qint64 ms = qBound<qint64>(0, strategy(k, level), kLongestHold);
        holds.append({t, ms, level, waited});
        t += ms;
        budget.spend(ms, t);
        waited = qMax(kUsualMs, budget.msUntilDue(t));
        t += waited;
    }
    return holds;
}

// The most the window was held in any minute that starts at or after `from`.
qint64 worstMinute(const QList<Hold>& holds, qint64 from)
{
    QList<qint64> starts;
    for (const Hold& h : holds)
        starts << h.at << h.at + h.ms << h.at - kMinute << h.at + h.ms - kMinute;
    qint64 worst = 0;
    for (qint64 a : qAsConst(starts)) {
        if (a < from)
            continue;
        qint64 held = 0;
        for (const Hold& h : holds)
            held += qMax<qint64>(0, qMin(h.at + h.ms, a + kMinute) - qMax(h.at, a));
        worst = qMax(worst, held);
    }
    return worst;
}

} // namespace

Q_DECLARE_METATYPE(Strategy)

class TestHoldBudget : public QObject
{
    Q_OBJECT

private slots:
    void noMinuteAfterTheFirstHoldsMoreThanATenth_data();
    void noMinuteAfterTheFirstHoldsMoreThanATenth();
    void promptControllersKeepTheUsualInterval_data();
    void promptControllersKeepTheUsualInterval();
    void theLevelHalvesAndOnlyDecays();
};

void TestHoldBudget::noMinuteAfterTheFirstHoldsMoreThanATenth_data()
{
    QTest::addColumn<Strategy>("strategy");
    const HoldBudget budget(kMinute, kLongestHold);
    const qint64 allowance = qint64(budget.allowanceMs());
    // What is left of the minute's tenth for the rest, once one attempt holds
    // all it may.
    const qint64 rest = kMinute / 10 - kLongestHold;
    QTest::newRow("290 ms each") << Strategy([](int, double) { return 290; });
    QTest::newRow("2.9 s and prompt in turn") << Strategy([](int k, double) { return k % 2 ? 2 : 2900; });
    QTest::newRow("2.9 s each") << Strategy([](int, double) { return 2900; });
    QTest::newRow("a whole wait each, trickled") << Strategy([](int, double) { return 3000; });
    QTest::newRow("a whole attempt each") << Strategy([](int, double) { return kLongestHold; });
    QTest::newRow("what the rest allows, then a whole attempt, in turn")
        << Strategy([rest](int k, double) { return k % 2 ? kLongestHold : rest; });
    QTest::newRow("the allowance each") << Strategy([allowance](int, double) { return allowance; });
    QTest::newRow("up to the allowance, or a whole attempt from nothing")
        << Strategy([allowance](int, double level) {
               return level < 1 ? kLongestHold : qMax<qint64>(1, allowance - qint64(level));
           });
    QTest::newRow("prompt for ten minutes, then a whole attempt each")
        << Strategy([](int k, double) { return k < 300 ? 2 : kLongestHold; });
    for (quint32 seed = 1; seed <= 4; ++seed) {
        auto random = std::make_shared<QRandomGenerator>(seed);
        QTest::addRow("seeded mix %u", seed) << Strategy([random, allowance, rest](int, double) {
            const qint64 choices[] = {1, 2, 290, allowance, rest, 2900, 3000, kLongestHold};
            return choices[random->bounded(int(sizeof choices / sizeof *choices))];
        });
    }
}

void TestHoldBudget::noMinuteAfterTheFirstHoldsMoreThanATenth()
{
    QFETCH(Strategy, strategy);
    HoldBudget budget(kMinute, kLongestHold);
    const QList<Hold> holds = run(strategy, budget);
    const qint64 worst = worstMinute(holds, kMinute);
    qInfo("%d exchanges, at most %lld ms of a minute", holds.size(), worst);
    QVERIFY2(worst <= kMinute / 10, qPrintable(QString::number(worst)));
    // Tried again as soon as the budget allows, never later: each exchange
    // that waited past the usual interval found the level at the allowance.
    for (const Hold& h : holds) {
        if (h.waitedBefore > kUsualMs)
            QVERIFY2(h.levelAtStart >= budget.allowanceMs() * 0.99,
                     qPrintable(QStringLiteral("%1 ms of level after a wait of %2 ms")
                                    .arg(h.levelAtStart)
                                    .arg(h.waitedBefore)));
    }
}

void TestHoldBudget::promptControllersKeepTheUsualInterval_data()
{
    QTest::addColumn<qint64>("heldMs");
    QTest::newRow("1 ms") << qint64(1);
    QTest::newRow("5 ms") << qint64(5);
    // A busy machine's prompt answer.
    QTest::newRow("20 ms") << qint64(20);
}

void TestHoldBudget::promptControllersKeepTheUsualInterval()
{
    QFETCH(qint64, heldMs);
    HoldBudget budget(kMinute, kLongestHold);
    const QList<Hold> holds = run([heldMs](int, double) { return heldMs; }, budget);
    for (const Hold& h : holds)
        QVERIFY(h.waitedBefore <= kUsualMs);
    QCOMPARE(holds.size(), int(kRunMs / (kUsualMs + heldMs)) + (kRunMs % (kUsualMs + heldMs) ? 1 : 0));
}

void TestHoldBudget::theLevelHalvesAndOnlyDecays()
{
    HoldBudget budget(kMinute, kLongestHold);
    budget.spend(2000, 1000);
    QCOMPARE(budget.levelMs(1000), 2000.0);
    QVERIFY(qAbs(budget.levelMs(1000 + qint64(budget.halfLifeMs())) - 1000.0) < 1);
    // A prompt answer adds its little; it wipes nothing.
    budget.spend(1, 2000);
    QVERIFY(budget.levelMs(2000) > 1900);
    QVERIFY(budget.msUntilDue(2000) > 0);
    // Due once decayed to the allowance, and not before.
    const qint64 due = budget.msUntilDue(2000);
    QVERIFY(budget.levelMs(2000 + due) <= budget.allowanceMs());
    QVERIFY(budget.levelMs(2000 + due - 100) > budget.allowanceMs());
    QCOMPARE(budget.msUntilDue(2000 + due), 0);
}

QTEST_GUILESS_MAIN(TestHoldBudget)
#include "tst_holdbudget.moc"
