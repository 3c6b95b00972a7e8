// Shots of the input signal page in the logged-in demo: the seed's signal
// tree with "主席台电脑" chosen, its details after the reachability test,
// and its live preview.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "signals/cinputsignalresmgr.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// A click on an item, as the operator makes it, its groups opened first.
bool clickItem(QTreeWidget* tree, const QString& text)
{
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
        if ((*it)->text(0) == text)
            item = *it;
    if (!item)
        return false;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(item);
    Shots::settle(100);
    Shots::click(tree->viewport(), tree->visualItemRect(item).center());
    return true;
}

// Until the label holds a picture (or a few seconds have passed).
void waitForPicture(QLabel* label)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 8000 && label->pixmap(Qt::ReturnByValue).isNull())
        Shots::settle(100);
}

} // namespace

VELMORANT_SHOTS(inputSignalPage, 310, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 3, 0); // 系统管理 / 信号源管理 / 输入信号源管理
    auto* page = window->findChild<CInputSignalResMgr*>(QStringLiteral("tab_InSignalRes"));
    auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"));
    // Every group open, as an operator looking through the tree leaves it.
    tree->expandAll();
    if (!clickItem(tree, QStringLiteral("主席台电脑")))
        return;
    waitForPicture(page->findChild<QLabel*>(QStringLiteral("label")));
    Shots::settle(600); // a few more frames, and the link's state
    Shots::shoot(window, QStringLiteral("main-inputsignals"), true);
}
