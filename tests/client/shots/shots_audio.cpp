// Shots of the operation screen's audio strip and scene modes: the demo's
// channels on "音频通道" (大厅广播 muted with 背景音乐, 会议室音箱 playing
// 会议麦克风), the mode table of 指挥中心大屏, and "模式编辑" as "新建" opens it.

#include "shots.h"

#include "operation/cmodeedit.h"
#include "operation/coptinterface.h"
#include "shell/cvelmorant.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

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

    // The editor runs modal: shot and closed from inside its loop.
    QTimer::singleShot(400, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<CModeEdit*>(w);
            if (!editor || !editor->isVisible())
                continue;
            editor->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("夜间值守"));
            Shots::shoot(editor, QStringLiteral("operation-mode-edit"), true);
            editor->close();
        }
    });
    page->findChild<QPushButton*>(QStringLiteral("BTN_NewCreate"))->click();
    Shots::settle(100);
    previews->setCurrentIndex(0);
    left->setCurrentIndex(0);
}
