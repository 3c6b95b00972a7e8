// Shots of what the console shows through MessageBoxes that Qt draws
// itself: a file chooser and a box of standard buttons, in Qt's Chinese.

#include "shots.h"

#include "widgets/messageboxes.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

// Shoots the modal dialog that the next call opens, then closes it.
void shootNextModal(const QString& name)
{
    QTimer::singleShot(200, [name] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        Shots::shoot(modal, name, true);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

} // namespace

VELMORANT_SHOTS(qtDialogs, 30, Shots::WindowShots)
{
    MessageBoxes::FileRequest request;
    request.caption = QStringLiteral("选择升级文件");
    request.directory = Shots::outputFolder().path();
    request.nameFilter = QStringLiteral("ev file (*.ev)");
    shootNextModal(QStringLiteral("filechooser"));
    MessageBoxes::chooseFile(request);

    shootNextModal(QStringLiteral("standardbuttons"));
    MessageBoxes::question(nullptr, QStringLiteral("提示"), QStringLiteral("继续？"),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}
