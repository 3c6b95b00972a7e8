#include "operation/cmodeedit.h"

#include "ui_modedit.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QMetaType>

#include <memory>

CModeEdit::CModeEdit(QVector<WINDOW_DESC>* windows, QVector<AUDIO_DESC>* audios, QWidget* parent)
    : QDialog(parent), ui(new Ui_ModEdit), m_windows(windows), m_audios(audios)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    ui->setupUi(this);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CModeEdit::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CModeEdit::BtnCancel);
    makeTickable(ui->VideoList);
    makeTickable(ui->AudioList);
    if (m_windows)
        for (const WINDOW_DESC& w : qAsConst(*m_windows))
            appendRow(ui->VideoList, w.name, w.geometry, int(w.winId));
    if (m_audios)
        for (const AUDIO_DESC& a : qAsConst(*m_audios))
            appendRow(ui->AudioList, QStringLiteral("[输出]") + a.outputName, QStringLiteral("[输入]") + a.inputName,
                      a.channel);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
}

CModeEdit::~CModeEdit()
{
    delete m_windows;
    delete m_audios;
    delete ui;
}

void CModeEdit::makeTickable(QTableWidget* table)
{
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // A click on the check box itself has already been toggled by the view
    // when the click arrives; the row flips only when it has not, so that
    // such a click does not toggle twice and leave the row as it was.
    auto pressedState = std::make_shared<int>(-1);
    connect(table, &QTableWidget::itemPressed, this, [table, pressedState](QTableWidgetItem* item) {
        const QTableWidgetItem* tick = table->item(item->row(), 0);
        *pressedState = tick ? int(tick->checkState()) : -1;
    });
    connect(table, &QTableWidget::itemClicked, this, [table, pressedState](QTableWidgetItem* item) {
        QTableWidgetItem* tick = table->item(item->row(), 0);
        const int pressed = *pressedState;
        *pressedState = -1;
        if (!tick || (pressed >= 0 && int(tick->checkState()) != pressed))
            return;
        tick->setCheckState(tick->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    });
}

void CModeEdit::appendRow(QTableWidget* table, const QString& first, const QString& second, int key)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* tick = new QTableWidgetItem(first);
    tick->setToolTip(first);
    tick->setData(Qt::UserRole, key);
    tick->setCheckState(Qt::Checked);
    tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    table->setItem(row, 0, tick);
    auto* text = new QTableWidgetItem(second);
    text->setToolTip(second);
    table->setItem(row, 1, text);
}

QList<int> CModeEdit::tickedKeys(const QTableWidget* table)
{
    QList<int> keys;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* tick = table->item(row, 0);
        if (tick && tick->checkState() == Qt::Checked)
            keys.append(tick->data(Qt::UserRole).toInt());
    }
    return keys;
}

void CModeEdit::BtnOk()
{
    // Taken as typed: blanks count as a name.
    const QString name = ui->lineEdit->text();
    if (name.isEmpty()) {
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("输入不能为空！"), QStringLiteral("是(Y)"));
        return;
    }
    emit sendModeInfo(tickedKeys(ui->VideoList), tickedKeys(ui->AudioList), name);
    close();
}

void CModeEdit::BtnCancel()
{
    close();
}
