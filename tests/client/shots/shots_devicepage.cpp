// Shots of the device page in the demo: the devices found by the search
// after login, with one address added by hand that nothing answers, and the
// status window after a restart of a device and of that address.

#include "shots.h"

#include "devices/cdevicemgr.h"
#include "devices/cdevrestartstatus.h"
#include "shell/cvelmorant.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <cstdio>

namespace {

QCheckBox* rowBox(QTableWidget* table, const QString& ip)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 1) && table->item(row, 1)->text() == ip) {
            QWidget* cell = table->cellWidget(row, 0);
            return cell ? cell->findChild<QCheckBox*>() : nullptr;
        }
    }
    return nullptr;
}

} // namespace

VELMORANT_SHOTS(devicePage, 900, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 0);
    auto* page = window->findChild<CDeviceMgr*>(QStringLiteral("tab_device"));
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    // The search after login: every demo device answers within a few seconds.
    QElapsedTimer clock;
    clock.start();
    int seen = -1;
    while (clock.elapsed() < 20000 && (table->rowCount() != seen || table->rowCount() == 0)) {
        seen = table->rowCount();
        Shots::settle(700);
    }
    const QString unanswered = QStringLiteral("127.0.0.250");
    if (!rowBox(table, unanswered))
        page->TableAddDevice(unanswered);
    // Its row in sight on a small screen too, where the table is wider than
    // the page: once with its address, once scrolled to its status.
    table->scrollToBottom();
    std::fprintf(stderr, "device page: %d rows\n", table->rowCount());
    Shots::shoot(window, QStringLiteral("devicepage"), true);
    if (table->horizontalScrollBar()->maximum() > 0) {
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        Shots::shoot(window, QStringLiteral("devicepage-status"), true);
        table->horizontalScrollBar()->setValue(0);
    }

    QCheckBox* restarted = rowBox(table, QStringLiteral("127.0.0.35"));
    QCheckBox* placeholder = rowBox(table, unanswered);
    if (!restarted || !placeholder) {
        std::fprintf(stderr, "device page: rows to restart missing\n");
        return;
    }
    restarted->setChecked(true);
    placeholder->setChecked(true);
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Restart"))->click();
    CDevRestartStatus* status = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<CDevRestartStatus*>(w); s && s->isVisible())
            status = s;
    if (!status) {
        std::fprintf(stderr, "device page: no status window after the restart\n");
        return;
    }
    Shots::shoot(status, QStringLiteral("devicepage-restart"));
    restarted->setChecked(false);
    placeholder->setChecked(false);
}
