// The rights editor of the user page with many signals: pick a user whose
// record has an entry for every signal (half of them normal rights, half
// only a temporary bit), then select everything in "普通权限" and "无权限"
// and move it to "全权限". Run for 200 and 2,000 signals; the time per
// signal should stay about the same (a ratio of the two times near 10).

#include "users/calluser.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

// Times the user page's rights editor on a simulated data server holding 200 or 2,000 signals.
// Each server is filled once in main, before any benchmark runs: three users, and one access
// record for the second user with an entry for every signal. The benchmark logs in as the first
// user, builds the page once, and per iteration switches the selected user away untimed and back
// timed, selects all of two trees and clicks the move button. After the loop every signal must sit
// under the full-rights tree.
const QUuid kRoot("{d1000000-0000-4000-8000-000000000001}");
const QUuid kDuty("{d1000000-0000-4000-8000-000000000002}");
const QUuid kOther("{d1000000-0000-4000-8000-000000000003}");

SimThread* g_thread = nullptr;
// Each benchmark argument finds its own server here, so the Arg values must match the counts main
// fills.
QMap<int, SimDataServer*> g_servers; // by signal count

void fill(SimDataServer* server, int count)
{
    server->setUsers({{kRoot, QStringLiteral("root"), QStringLiteral("bench-pw"), 0, QUuid()},
                      {kDuty, QStringLiteral("值班员"), QStringLiteral("x"), 2, QUuid()},
                      {kOther, QStringLiteral("访客"), QStringLiteral("y"), 2, QUuid()}});
    QList<QUuid> ids;
    QJsonArray entries;
    // Entries alternate their flags: for 200 signals, the 100 even indices get 1 and the 100 odd
    // ones 0x10.
    for (int i = 0; i < count; ++i) {
        ids.append(QUuid::createUuid());
        entries.append(QJsonObject{{"id", ids.last().toString()}, {"flags", i % 2 ? 0x10 : 1}});
    }
    const QJsonObject access{{"user", kDuty.toString()}, {"signals", entries}, {"walls", QJsonArray()},
                             {"modes", QJsonArray()}, {"audio", QJsonArray()}};
    QString error;
    server->store()->load(QJsonObject{{"access", QJsonArray{access}}}, &error);
    // Signals are added after load, with the ids the access entries already name, so each entry of
    // the user matches one signal. Signal 260, say, gets host 10.1.1.11.
    for (int i = 0; i < count; ++i)
        server->store()->addSignal(ids.at(i), QStringLiteral("信号源%1").arg(i), 1 + i % 4,
                                   SimResourceStore::kindUuid(2), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                   i % 8);
}

void pickRow(QTableWidget* table, int row)
{
    // Current first, then selected, as a click does.
    table->setCurrentItem(table->item(row, 0), QItemSelectionModel::NoUpdate);
    // Setting the current item with NoUpdate leaves the selection alone, so only selectRow changes
    // it.
    table->selectRow(row);
}

void BM_PickAndMoveAll(benchmark::State& state)
{
    const int count = int(state.range(0));
    SimDataServer* server = g_servers.value(count);
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(server->address().toString(), server->port())
        || !lib->userLogin(QStringLiteral("root"), QStringLiteral("bench-pw"))) {
        state.SkipWithError("cannot log in");
        return;
    }
    {
        CAllUser page;
        page.resize(1600, 900);
        page.reloadAll();
        auto* users = page.findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
        auto* high = page.findChild<QTreeWidget*>(QStringLiteral("treeWidget_HightAccess"));
        auto* low = page.findChild<QTreeWidget*>(QStringLiteral("treeWidget_LowAccess"));
        auto* none = page.findChild<QTreeWidget*>(QStringLiteral("treeWidget_NoAccess"));
        auto* move = page.findChild<QPushButton*>(QStringLiteral("pushButton_HightAc"));
        const int duty = users->findItems(QStringLiteral("值班员"), Qt::MatchExactly).value(0)->row();
        const int other = users->findItems(QStringLiteral("访客"), Qt::MatchExactly).value(0)->row();
        for (auto _ : state) {
            // The other user is picked untimed so that picking the duty user in the timed part is
            // a real selection change each iteration.
            state.PauseTiming();
            pickRow(users, other);
            state.ResumeTiming();
            pickRow(users, duty);
            low->selectAll();
            none->selectAll();
            move->click();
        }
        int moved = 0;
        // Moved signals are counted as the children of the full-rights tree's top-level items, one
        // level down only.
        for (int i = 0; i < high->topLevelItemCount(); ++i)
            moved += high->topLevelItem(i)->childCount();
        if (moved != count)
            state.SkipWithError("not everything moved");
        state.counters["signals"] = count;
    }
    lib->closeConnection();
}

} // namespace

BENCHMARK(BM_PickAndMoveAll)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Every selection change logs a line: quiet unless asked.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    // The offscreen platform is set unconditionally, so the page never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_thread = new SimThread;
    int slot = 1;
    for (int count : {200, 2000}) {
        SimDataServer* server = g_thread->create<SimDataServer>();
        if (!server->listen(SimAddress::node(slot++)))
            return 1;
        fill(server, count);
        g_servers.insert(count, server);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (SimDataServer* server : qAsConst(g_servers))
        server->shutdown();
    delete g_thread;
    return 0;
}
