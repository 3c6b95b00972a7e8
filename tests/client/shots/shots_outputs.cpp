// Shots of the output signal page: the demo's multi-function devices under
// "信号源管理" → "输出信号源管理", the device dialog editing 广播功放 with
// its four named channels, and a search that hid 广播功放 while it was picked.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "signals/cmulfuncdevdlg.h"
#include "signals/coutputsignalresmgr.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using Shots::shoot;

VELMORANT_SHOTS(outputs, 210, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 3, 1);
    auto* page = window->findChild<COutputSignalResMgr*>();
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    const QList<QTableWidgetItem*> amplifier = table->findItems(QStringLiteral("广播功放"), Qt::MatchExactly);
    if (amplifier.isEmpty())
        return;
    table->setCurrentItem(amplifier.first());
    shoot(window, QStringLiteral("outputs-page"), true);

    page->findChild<QPushButton*>(QStringLiteral("pushButton_Edit"))->click();
    CMulFuncDevDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CMulFuncDevDlg*>(w); d && d->isVisible())
            dialog = d;
    if (!dialog)
        return;
    shoot(dialog, QStringLiteral("outputs-edit-amplifier"), true);
    dialog->close();
    Shots::settle(100);

    // 广播功放 picked, then a search that hides it: no row is current.
    page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search"))->setText(QStringLiteral("会议"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Search"))->click();
    shoot(window, QStringLiteral("outputs-filter-hid-picked"), true);
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Reset"))->click();
    Shots::settle(100);
}
