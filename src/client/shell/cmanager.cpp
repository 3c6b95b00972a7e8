/*
 * Edits a four-column table of tools. BtnCreate() appends a row with a read-only number, an empty
 * read-only path cell and a "更改" button in column 3. BtnRemove() deletes the current row.
 * setFilePath() finds the pressed button's row, lets the user pick an .exe file and opens it.
 * Column widths are set again at each show.
 */
#include "shell/cmanager.h"

#include "common/logging.h"
#include "ui_manager.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QDebug>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

CManager::CManager(QWidget* parent) : QDialog(parent), ui(new Ui::Manager)
{
    ui->setupUi(this);
    connect(ui->pushButton_Create, &QPushButton::clicked, this, &CManager::BtnCreate);
    connect(ui->pushButton_Remove, &QPushButton::clicked, this, &CManager::BtnRemove);
    DialogConventions::apply(this, nullptr);
}

CManager::~CManager()
{
    delete ui;
}

void CManager::showEvent(QShowEvent* event)
{
    // 6 : 15 : 29 : 6 of the table's width, recomputed at every show.
    static const double shares[] = {0.10714286, 0.26785713, 0.51785713, 0.10714286};
    const int width = ui->tableWidget->width();
    QHeaderView* header = ui->tableWidget->horizontalHeader();
    for (int column = 0; column < 4; ++column) {
        ui->tableWidget->setColumnWidth(column, int(width * shares[column]));
        // Fixed keeps the user from dragging the widths away from these shares.
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    }
    QDialog::showEvent(event);
}

void CManager::BtnCreate()
{
    const int row = ui->tableWidget->rowCount();
    ui->tableWidget->insertRow(row);

    // The number is the row count at creation and is never renumbered: with rows 0, 1 and 2,
    // removing the first and adding one numbers the new row 2 again.
    auto* number = new QTableWidgetItem(QString::number(row));
    number->setTextAlignment(Qt::AlignCenter);
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    // Column 1 gets no item here and stays editable.
    ui->tableWidget->setItem(row, 0, number);

    auto* path = new QTableWidgetItem();
    path->setFlags(path->flags() & ~Qt::ItemIsEditable);
    ui->tableWidget->setItem(row, 2, path);

    // A container with zero margins, so the expanding button fills the whole cell; setCellWidget()
    // gives the table ownership of it.
    auto* cell = new QWidget();
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* change = new QPushButton(QStringLiteral("更改"), cell);
    change->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Dark text: the console's white does not read on light grey.
    change->setStyleSheet(
        QStringLiteral("QPushButton { background-color: lightgray; }\nQPushButton:enabled { color: rgb(30, 30, 30); }"));
    layout->addWidget(change);
    ui->tableWidget->setCellWidget(row, 3, cell);
    // Every row's button goes to the same slot, which finds its row from the sender.
    connect(change, &QPushButton::clicked, this, &CManager::setFilePath);
}

void CManager::BtnRemove()
{
    const int row = ui->tableWidget->currentRow();
    // -1 when no row is current: nothing is removed.
    if (row < 0)
        return;
    ui->tableWidget->removeRow(row);
    qCDebug(lcShell) << "点击选中删除";
}

int CManager::rowOfButton(const QObject* button) const
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QWidget* cell = ui->tableWidget->cellWidget(row, 3);
        // The button is a child of the cell's container, not the cell widget itself, hence
        // isAncestorOf(); a sender that is no widget casts to null and matches no row.
        if (cell && button && cell->isAncestorOf(qobject_cast<const QWidget*>(button)))
            return row;
    }
    return -1;
}

void CManager::setFilePath()
{
    // The row of the button pressed: pressing it does not make its row current.
    const int row = rowOfButton(sender());
    qCDebug(lcShell) << "row = " << row;
    // -1 when the slot is not called by a row's button.
    if (row < 0)
        return;
    qCDebug(lcShell) << "pushbutton clicked";

    MessageBoxes::FileRequest request;
    request.parent = this;
    request.nameFilter = QStringLiteral("应用程序(*.exe)");
    const QString path = MessageBoxes::chooseExistingFile(request);
    if (path.isEmpty())
        return;

    qCDebug(lcShell) << "获取到的路径名：" << path;
    QFile file(path);
    // A file that cannot be opened is only logged; the user is not told.
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcShell) << "文件打开失败:" << file.errorString();
        return;
    }
    file.readAll(); // only proves the file can be read; the table keeps nothing
}
