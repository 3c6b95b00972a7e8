// Shots of the operation screen after the login to the demo installation:
// 指挥中心大屏 chosen, its windows live on the panel and the first page of
// previews moving; then the signal tree with a search applied.

#include "shots.h"

#include "operation/coptinterface.h"
#include "shell/cvelmorant.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

QTreeWidgetItem* child(QTreeWidget* tree, const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int k = 0; k < tree->topLevelItem(i)->childCount(); ++k)
            if (tree->topLevelItem(i)->child(k)->text(0) == text)
                return tree->topLevelItem(i)->child(k);
    return nullptr;
}

} // namespace

VELMORANT_SHOTS(operation, 210, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(1);
    auto* page = window->findChild<COptInterface*>(QStringLiteral("tab_opt"));
    auto* walls = page->findChild<QTreeWidget*>(QStringLiteral("treeWidget_SeatWall"));
    if (QTreeWidgetItem* wall = child(walls, QStringLiteral("指挥中心大屏"))) {
        walls->setCurrentItem(wall);
        emit walls->itemDoubleClicked(wall, 0);
    }
    Shots::settle(2000); // the windows and the first pictures
    Shots::shoot(window, QStringLiteral("main-operation"), true);

    auto* left = page->findChild<QTabWidget*>(QStringLiteral("tabWidget_Opt"));
    left->setCurrentIndex(1);
    page->findChild<QLineEdit*>(QStringLiteral("lineEdit_5"))->setText(QStringLiteral("摄像机"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_19"))->click();
    Shots::shoot(window, QStringLiteral("main-operation-signals"), true);
    page->findChild<QPushButton*>(QStringLiteral("pushButton_20"))->click();
    left->setCurrentIndex(0);
}
