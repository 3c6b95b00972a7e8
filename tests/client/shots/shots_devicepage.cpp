// Shots of the device page in the demo: the devices found by the search
// after login, with one address added by hand that nothing answers, and the
// status window after a restart of a device and of that address. Then as a
// hurried operator goes on: the same batch on two input nodes twice in a
// row (the second with a typo in the input count), the single settings of
// one of them after it, and "设置" with the unanswered address ticked; the
// header's check box under a filter, then the filter reset and "设置"; and
// stray notches of the wheel over both settings dialogs while the focus is
// in a text field.

#include "shots.h"

#include "devices/cbatchset.h"
#include "devices/cdevicemgr.h"
#include "devices/cdevrestartstatus.h"
#include "devices/csetdev.h"
#include "shell/cvelmorant.h"
#include "widgets/messageboxes.h"
#include "widgettest.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QCheckBox>
#include <QLineEdit>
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

template <typename T>
T* shownTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Ticks the rows of these addresses and no other.
bool tickOnly(QTableWidget* table, const QStringList& ips)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget* cell = table->cellWidget(row, 0);
        if (auto* box = cell ? cell->findChild<QCheckBox*>() : nullptr)
            box->setChecked(false);
    }
    for (const QString& ip : ips) {
        QCheckBox* box = rowBox(table, ip);
        if (!box) {
            std::fprintf(stderr, "device page: no row %s\n", qPrintable(ip));
            return false;
        }
        box->setChecked(true);
    }
    return true;
}

// "确定" on the open batch dialog, then the status window it shows, shot
// and closed.
void confirmBatch(CBatchSet* batch, const QString& name)
{
    batch->findChild<QPushButton*>(QStringLiteral("pushButton_Ok"))->click();
    Shots::settle(300);
    if (auto* status = shownTopLevel<CDevRestartStatus>()) {
        Shots::shoot(status, name);
        status->close();
    }
}

// The same batch on the demo's two input nodes twice in a row, the single
// settings of one of them after it, and the settings with a row no device
// answered for.
void hurriedSettings(CVelmorant* window, CDeviceMgr* page, QTableWidget* table, const QString& unanswered)
{
    const QStringList inputs = {QStringLiteral("127.0.0.42"), QStringLiteral("127.0.0.43")};
    auto* setting = page->findChild<QPushButton*>(QStringLiteral("pushButton_Setting"));
    if (!tickOnly(table, inputs))
        return;
    setting->click();
    auto* batch = shownTopLevel<CBatchSet>();
    if (!batch) {
        std::fprintf(stderr, "device page: no batch dialog\n");
        return;
    }
    batch->findChild<QCheckBox*>(QStringLiteral("BTN_AI"))->click(); // differ: now every one
    Shots::shoot(batch, QStringLiteral("devicepage-batch-first"), true);
    confirmBatch(batch, QStringLiteral("devicepage-batch-first-status"));
    Shots::settle(4500); // back from their reboots

    setting->click();
    batch = shownTopLevel<CBatchSet>();
    if (!batch) {
        std::fprintf(stderr, "device page: no second batch dialog\n");
        return;
    }
    batch->findChild<QLineEdit*>(QStringLiteral("lineEdit_Ichn"))->setText(QStringLiteral("abc"));
    Shots::shoot(batch, QStringLiteral("devicepage-batch-second"), true);
    confirmBatch(batch, QStringLiteral("devicepage-batch-second-status"));
    table->scrollToBottom();
    Shots::shoot(window, QStringLiteral("devicepage-after-batches"), true);

    tickOnly(table, {inputs.last()});
    setting->click();
    if (auto* single = shownTopLevel<CSetDev>()) {
        Shots::shoot(single, QStringLiteral("devicepage-single-after-batch"), true);
        single->close();
    }

    // The unanswered address with a device that answered, then alone.
    tickOnly(table, {inputs.first(), unanswered});
    Shots::shootNextBox(QStringLiteral("devicepage-offline"));
    setting->click();
    if (auto* single = shownTopLevel<CSetDev>())
        single->close();
    tickOnly(table, {unanswered});
    Shots::shootNextBox(QStringLiteral("devicepage-offline-only"));
    setting->click();
    tickOnly(table, {});
}

// Filtered to one input node, the header's box ticked, the filter reset:
// only that row is ticked, and "设置" opens its own settings. There, and in
// the batch of both input nodes, notches of the wheel over the boxes while
// the focus is in a text field.
void checkAllAndWheel(CVelmorant* window, CDeviceMgr* page, QTableWidget* table)
{
    const QStringList inputs = {QStringLiteral("127.0.0.42"), QStringLiteral("127.0.0.43")};
    tickOnly(table, {});
    page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Online"))->setText(inputs.last());
    page->findChild<QPushButton*>(QStringLiteral("BTN_OnlineSearch"))->click();
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
    Shots::shoot(window, QStringLiteral("devicepage-filter-checkall"), true);
    page->findChild<QPushButton*>(QStringLiteral("BTN_OnlineReset"))->click();
    table->scrollToTop();
    Shots::shoot(window, QStringLiteral("devicepage-filter-reset"), true);

    const auto notches = [](QDialog* dialog, const char* field, const QStringList& boxes) {
        auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(field));
        QApplication::setActiveWindow(dialog);
        Shots::settle(200);
        QTest::mouseClick(edit, Qt::LeftButton);
        for (const QString& name : boxes) {
            auto* box = dialog->findChild<QComboBox*>(name);
            for (int n : {1, -1, 1})
                WidgetTest::wheel(box, box->rect().center(), n);
        }
    };
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Setting"))->click();
    if (auto* single = shownTopLevel<CSetDev>()) {
        notches(single, "lineEdit_IP", {QStringLiteral("comboBox_VidInClass"), QStringLiteral("comboBox_VidOut")});
        Shots::shoot(single, QStringLiteral("devicepage-single-wheel"), true);
        single->close();
    } else {
        std::fprintf(stderr, "device page: no single dialog after the filter\n");
    }
    if (!tickOnly(table, inputs))
        return;
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Setting"))->click();
    if (auto* batch = shownTopLevel<CBatchSet>()) {
        notches(batch, "lineEdit_Ichn", {QStringLiteral("comboBox_Ochn"), QStringLiteral("comboBox_InPutType")});
        Shots::shoot(batch, QStringLiteral("devicepage-batch-wheel"), true);
        batch->close();
    }
    tickOnly(table, {});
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
    status->close();
    hurriedSettings(window, page, table, unanswered);
    checkAllAndWheel(window, page, table);
}
