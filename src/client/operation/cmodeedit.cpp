#include "operation/cmodeedit.h"

#include "ui_modedit.h"
#include "common/typedname.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QMetaType>

#include <memory>
#include <utility>

CModeEdit::CModeEdit(QVector<WINDOW_DESC>* windows, QVector<AUDIO_DESC>* audios, QWidget* parent)
    : QDialog(parent), ui(new Ui_ModEdit), m_windows(windows), m_audios(audios)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    ui->setupUi(this);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CModeEdit::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CModeEdit::BtnCancel);
    // A window or route whose source has been deleted would only fail when
    // the mode is recalled: it is named as such and left out unless ticked.
    const QString deleted = QStringLiteral("[已删除信号]");
    if (m_windows)
        for (const WINDOW_DESC& w : qAsConst(*m_windows))
            appendRow(ui->VideoList, w.sourceDeleted ? deleted + w.name : w.name, w.geometry, int(w.winId),
                      !w.sourceDeleted);
    if (m_audios)
        for (const AUDIO_DESC& a : qAsConst(*m_audios))
            appendRow(ui->AudioList, QStringLiteral("[输出]") + a.outputName,
                      QStringLiteral("[输入]") + (a.sourceDeleted ? deleted : QString()) + a.inputName, a.channel,
                      !a.sourceDeleted);
    makeTickable(ui->VideoList);
    makeTickable(ui->AudioList);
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
    // A click on the check box itself is toggled by the view before the
    // click arrives (and that press reports no item): such a row is not
    // flipped again, or the click would leave it as it was.
    struct Ticking {
        int toggledRow = -1; // the row whose box the view has just flipped
        bool flipping = false;
    };
    auto state = std::make_shared<Ticking>();
    connect(table, &QTableWidget::itemPressed, this, [state](QTableWidgetItem*) { state->toggledRow = -1; });
    connect(table, &QTableWidget::itemChanged, this, [state](QTableWidgetItem* item) {
        if (!state->flipping && item->column() == 0)
            state->toggledRow = item->row();
    });
    connect(table, &QTableWidget::itemClicked, this, [table, state](QTableWidgetItem* item) {
        const int toggled = std::exchange(state->toggledRow, -1);
        QTableWidgetItem* tick = table->item(item->row(), 0);
        if (!tick || toggled == item->row())
            return;
        state->flipping = true;
        tick->setCheckState(tick->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        state->flipping = false;
    });
}

void CModeEdit::appendRow(QTableWidget* table, const QString& first, const QString& second, int key, bool ticked)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* tick = new QTableWidgetItem(first);
    tick->setToolTip(first);
    tick->setData(Qt::UserRole, key);
    tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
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
    // Stored without the blanks around it, as every other name; a name of
    // blanks alone is no name.
    const QString name = TypedName::stored(ui->lineEdit->text());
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
