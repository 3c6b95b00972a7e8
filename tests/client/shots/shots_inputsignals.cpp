// Shots of the input signal page in the logged-in demo: the seed's signal
// tree with "主席台电脑" chosen, its details after the reachability test,
// and its live preview; then a signal of a 200-character name chosen; then
// the key Down from "主席台电脑" and "编辑" on the signal it moved to; then
// the search dialog after a second search, with what is stored listed as such.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "signals/cinputsignalresmgr.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "tessafoldmanage.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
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

// The page brought to the front in the logged-in demo; null without it.
CInputSignalResMgr* showInputPage()
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return nullptr;
    Shots::showPage(0, 3, 0); // 系统管理 / 信号源管理 / 输入信号源管理
    return window->findChild<CInputSignalResMgr*>(QStringLiteral("tab_InSignalRes"));
}

// "搜索" pressed on the page: the search dialog it opens.
CSearchDlg* openSearch(CInputSignalResMgr* page)
{
    page->findChild<QPushButton*>(QStringLiteral("BTN_Search"))->click();
    Shots::settle(300);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CSearchDlg*>(w))
            if (dialog->isVisible())
                return dialog;
    return nullptr;
}

// A camera search with the demo cameras' credentials; returns when it is over.
void searchCameras(CSearchDlg* dialog)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))->setText(QStringLiteral("cam4444"));
    dialog->findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"))->click();
}

} // namespace

VELMORANT_SHOTS(inputSignalPage, 310, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    CInputSignalResMgr* page = showInputPage();
    if (!page)
        return;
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
    CInputSignalResMgr* page = showInputPage();
    if (!page)
        return;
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

// "主席台电脑" chosen, then the key Down: the details, the test and the
// picture are the next signal's, and "编辑" opens on it, named in the title.
VELMORANT_SHOTS(inputSignalPageKeyMoved, 313, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    CInputSignalResMgr* page = showInputPage();
    if (!page)
        return;
    auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"));
    tree->expandAll();
    if (!clickItem(tree, QStringLiteral("主席台电脑")))
        return;
    Shots::settle(300);
    tree->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(tree, &down);
    QElapsedTimer timer;
    timer.start();
    auto* status = page->findChild<QLabel*>(QStringLiteral("label_ConnectStatu"));
    while (timer.elapsed() < 8000 && status->text() == QStringLiteral("Connecting..."))
        Shots::settle(100);
    Shots::settle(600);
    Shots::shoot(window, QStringLiteral("main-inputsignals-keymoved"), true);

    page->findChild<QPushButton*>(QStringLiteral("BTN_Edit"))->click();
    Shots::settle(300);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CSigResPropertyDlg*>(w); dialog && dialog->isVisible()) {
            Shots::shoot(dialog, QStringLiteral("main-inputsignals-keymoved-edit"), true);
            dialog->close();
        }
    }
    Shots::settle(100);
}

// The cameras found by a first search are created (all but one); a second
// opening searches again and lists them as stored. Every input of the
// demo's devices has its signal, so a device search, pressed twice, lists
// them all as stored. The new cameras go again after.
VELMORANT_SHOTS(searchDialogAgain, 311, Shots::BothModes)
{
    CInputSignalResMgr* page = showInputPage();
    if (!page)
        return;
    page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"))->setCurrentItem(nullptr);
    TessafoldManage* lib = TessafoldManage::getInstance();
    QSet<QUuid> before;
    for (const ClientLib::SIGNAL_RESOURCE* cached : *lib->getSignalRes())
        before.insert(cached->id);
    CSearchDlg::setCameraSearchTime(2000);

    if (CSearchDlg* first = openSearch(page)) {
        searchCameras(first);
        auto* table = first->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        for (QTableWidgetItem* row : table->findItems(QStringLiteral(".56/"), Qt::MatchContains))
            row->setCheckState(Qt::Unchecked);
        first->findChild<QPushButton*>(QStringLiteral("pushButton_OK"))->click();
        Shots::settle(300);
    }
    if (CSearchDlg* second = openSearch(page)) {
        searchCameras(second);
        Shots::shoot(second, QStringLiteral("search-again-cameras"), true);
        second->close();
        Shots::settle(300);
    }
    if (CSearchDlg* inputs = openSearch(page)) {
        auto* kind = inputs->findChild<QComboBox*>(QStringLiteral("comboBox"));
        kind->setCurrentIndex(kind->findText(QStringLiteral("输入设备")));
        auto* search = inputs->findChild<QPushButton*>(QStringLiteral("pushButton_DevSearch"));
        search->click();
        search->click();
        Shots::settle(2000);
        Shots::shoot(inputs, QStringLiteral("search-again-inputs"), true);
        inputs->close();
        Shots::settle(300);
    }

    CSearchDlg::setCameraSearchTime(0);
    QList<ClientLib::SIGNAL_RESOURCE> created;
    for (const ClientLib::SIGNAL_RESOURCE* cached : *lib->getSignalRes())
        if (!before.contains(cached->id))
            created.append(*cached);
    for (const ClientLib::SIGNAL_RESOURCE& signal : qAsConst(created))
        lib->signalResOpt(signal, ClientLib::ROOT_SIGNAL_GROUP_ID, ClientLib::OPT_DELETE);
    page->executeComplexOpt();
}
