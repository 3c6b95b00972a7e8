// Shots of the operation screen's audio strip and scene modes: the demo's
// channels on "音频通道" (大厅广播 muted with 背景音乐, 会议室音箱 playing
// 会议麦克风), the mode table of 指挥中心大屏, and "模式编辑" as "新建" opens it;
// then 走廊广播 routed from a source of a 200-character name and muted, and
// "模式编辑" over two windows whose sources have been deleted.

#include "shots.h"

#include "operation/caudioview.h"
#include "operation/cmodeedit.h"
#include "operation/coptinterface.h"
#include "operation/wallpanel.h"
#include "shell/cvelmorant.h"
#include "tessafoldmanage.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A copy of the demo signal of that name under a new id (null id when the
// demo has none), added at the top of the signal tree.
ClientLib::SIGNAL_RESOURCE addCopyOf(const QString& name, const QString& newName)
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    ClientLib::SIGNAL_RESOURCE signal;
    for (const ClientLib::SIGNAL_RESOURCE* cached : *lib->getSignalRes())
        if (cached->name == name)
            signal = *cached;
    if (signal.id.isNull())
        return signal;
    signal.id = QUuid::createUuid();
    signal.name = newName;
    if (!lib->signalResOpt(signal, ClientLib::ROOT_SIGNAL_GROUP_ID, ClientLib::OPT_ADD))
        signal.id = QUuid();
    return signal;
}

// The page reads the server's resources again, as when it is shown.
void refresh(COptInterface* page)
{
    QMetaObject::invokeMethod(page, "executeComplexOpt", Qt::DirectConnection);
}

void removeSignal(ClientLib::SIGNAL_RESOURCE& signal)
{
    if (!signal.id.isNull())
        TessafoldManage::getInstance()->signalResOpt(signal, ClientLib::ROOT_SIGNAL_GROUP_ID, ClientLib::OPT_DELETE);
}

// As the operator drops a signal from the tree on an audio tile.
void dropOn(QWidget* tile, const QUuid& id)
{
    QMimeData mime;
    mime.setText(id.toString());
    const QPoint at = tile->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tile, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tile, &dropped);
}

// "新建" on the page, and the editor it opens shot with a name typed. The
// editor runs modal: shot and closed from inside its loop.
void shootModeEditor(COptInterface* page, const QString& shot, const QString& modeName)
{
    QTimer::singleShot(400, [shot, modeName] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<CModeEdit*>(w);
            if (!editor || !editor->isVisible())
                continue;
            editor->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(modeName);
            Shots::shoot(editor, shot, true);
            editor->close();
        }
    });
    page->findChild<QPushButton*>(QStringLiteral("BTN_NewCreate"))->click();
    Shots::settle(100);
}

} // namespace

VELMORANT_SHOTS(operation_audio, 211, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(1);
    auto* page = window->findChild<COptInterface*>(QStringLiteral("tab_opt"));
    if (!page->currentWall()) {
        auto* walls = page->findChild<QTreeWidget*>(QStringLiteral("treeWidget_SeatWall"));
        const QList<QTreeWidgetItem*> found =
            walls->findItems(QStringLiteral("指挥中心大屏"), Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty())
            emit walls->itemDoubleClicked(found.first(), 0);
    }
    auto* previews = page->findChild<QTabWidget*>(QStringLiteral("InputPreviewWidget"));
    previews->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("tab_audio")));
    auto* left = page->findChild<QTabWidget*>(QStringLiteral("tabWidget_Opt"));
    left->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("tab_3")));
    Shots::settle(1500); // a few refresh ticks and the wall's windows
    Shots::shoot(window, QStringLiteral("main-operation-audio"), true);

    shootModeEditor(page, QStringLiteral("operation-mode-edit"), QStringLiteral("夜间值守"));
    previews->setCurrentIndex(0);
    left->setCurrentIndex(0);
}

// 走廊广播 (the third tile) routed from a source of a 200-character name and
// muted: the name is cut short at a readable size and the strip keeps its
// tiles' widths. The route and the source are taken away again after.
VELMORANT_SHOTS(operation_audio_longname, 212, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(1);
    auto* page = window->findChild<COptInterface*>(QStringLiteral("tab_opt"));
    auto* previews = page->findChild<QTabWidget*>(QStringLiteral("InputPreviewWidget"));
    previews->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("tab_audio")));
    ClientLib::SIGNAL_RESOURCE signal = addCopyOf(
        QStringLiteral("会议麦克风"), QStringLiteral("会议室主席台无线麦克风 A 通道 ").repeated(20).left(200));
    if (signal.id.isNull())
        return;
    refresh(page);
    auto* tile = page->findChild<CAudioView*>(QStringLiteral("viewAudio2"));
    dropOn(tile, signal.id);
    tile->m_playBtn->click();
    // The tiles fit their font when resized, as at a start with the route
    // already there.
    window->showNormal();
    Shots::settle(300);
    window->showMaximized();
    Shots::settle(1000); // a few refresh ticks
    Shots::shoot(window, QStringLiteral("main-operation-audio-longname"), true);

    tile->findChild<QMenu*>()->actions().first()->trigger(); // "关闭音频"
    removeSignal(signal);
    refresh(page);
    previews->setCurrentIndex(0);
}

// Two windows on 指挥中心大屏 whose sources have since been deleted, and
// "模式编辑" as "新建" opens it: they are listed as deleted signals, not
// ticked. The windows are closed again after.
VELMORANT_SHOTS(operation_mode_deleted, 213, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(1);
    auto* page = window->findChild<COptInterface*>(QStringLiteral("tab_opt"));
    auto* panel = page->findChild<WallPanel*>(QStringLiteral("widget"));
    if (!page->currentWall() || !panel)
        return;
    ClientLib::SIGNAL_RESOURCE podium = addCopyOf(QStringLiteral("主席台电脑"), QStringLiteral("临时主席台电脑"));
    ClientLib::SIGNAL_RESOURCE dispatch = addCopyOf(QStringLiteral("调度台抓屏"), QStringLiteral("临时调度台抓屏"));
    refresh(page);
    Shots::settle(500);
    panel->openAt(&podium, QPoint(panel->width() / 5, panel->height() / 5));
    panel->openAt(&dispatch, QPoint(panel->width() * 3 / 5, panel->height() * 3 / 5));
    removeSignal(podium);
    removeSignal(dispatch);
    refresh(page); // the page hears of the deletion
    auto* left = page->findChild<QTabWidget*>(QStringLiteral("tabWidget_Opt"));
    left->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("tab_3")));
    Shots::settle(1500);

    shootModeEditor(page, QStringLiteral("operation-mode-edit-deleted"), QStringLiteral("会议室撤除后"));

    QList<uint> gone;
    for (const CVirWnd* view : panel->windows())
        if (view->m_info->signalId == podium.id || view->m_info->signalId == dispatch.id)
            gone << view->m_info->winId;
    for (uint winId : gone)
        panel->closeWindow(winId);
    left->setCurrentIndex(0);
}
