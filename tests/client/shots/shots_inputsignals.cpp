// Shots of the input signal page in the logged-in demo: the seed's signal
// tree with "主席台电脑" chosen, its details after the reachability test,
// and its live preview; then a signal of a 200-character name chosen.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "signals/cinputsignalresmgr.h"
#include "tessafoldmanage.h"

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

// A signal of a 200-character name, picture from the same host as
// "主席台电脑", chosen: its name is cut short in the details, and the
// tree and the preview keep their place. It is taken away again after.
VELMORANT_SHOTS(inputSignalPageLongName, 312, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 3, 0);
    auto* page = window->findChild<CInputSignalResMgr*>(QStringLiteral("tab_InSignalRes"));
    auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"));
    TessafoldManage* lib = TessafoldManage::getInstance();
    ClientLib::SIGNAL_RESOURCE signal;
    for (const ClientLib::SIGNAL_RESOURCE* cached : *lib->getSignalRes())
        if (cached->name == QStringLiteral("主席台电脑"))
            signal = *cached;
    if (signal.id.isNull())
        return;
    signal.id = QUuid::createUuid();
    signal.name = QStringLiteral("一号会议室主席台左侧讲台电脑 HDMI-1 1920×1080@60 ").repeated(6).left(200);
    if (!lib->signalResOpt(signal, ClientLib::ROOT_SIGNAL_GROUP_ID, ClientLib::OPT_ADD))
        return;
    page->executeComplexOpt(); // the page reads the server's tree again, as when shown
    tree->expandAll();
    if (clickItem(tree, signal.name)) {
        waitForPicture(page->findChild<QLabel*>(QStringLiteral("label")));
        Shots::settle(600);
        Shots::shoot(window, QStringLiteral("main-inputsignals-longname"), true);
    }
    lib->signalResOpt(signal, ClientLib::ROOT_SIGNAL_GROUP_ID, ClientLib::OPT_DELETE);
    page->executeComplexOpt();
}
