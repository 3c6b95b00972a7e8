/*
 * A one-line input dialog: OK normalises the text, refuses it with a warning box when it is empty
 * or, under the title "添加设备", not an IPv4 address, and otherwise emits the matching signal and
 * closes; Cancel only closes.
 */
#include "widgets/cgenedlg.h"

#include "common/typedname.h"
#include "ui_cgenedlg.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include "helper.h"

CGeneDlg::CGeneDlg(const QString& title, const QString& labelText, QWidget* parent)
    : QDialog(parent), ui(new Ui::CGeneDlg), m_title(title)
{
    ui->setupUi(this);
    setWindowTitle(title);
    ui->label->setText(labelText);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CGeneDlg::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QWidget::close);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
}

CGeneDlg::~CGeneDlg()
{
    delete ui;
}

void CGeneDlg::BtnOk()
{
    // Neither a name nor an address has blanks around it; a text of blanks
    // alone is no input.
    const QString text = TypedName::stored(ui->lineEdit->text());
    QString refusal;
    if (text.isEmpty())
        refusal = QStringLiteral("输入不能为空");
    else if (m_title == QStringLiteral("添加设备") && !Helper::isIP(text))
        refusal = QStringLiteral("请输入正确的IPv4格式数据");
    if (!refusal.isEmpty()) {
        MessageBoxes::Box box;
        box.title = QStringLiteral("警告");
        box.text = refusal;
        box.buttons.append({QStringLiteral("确定"), QMessageBox::YesRole});
        MessageBoxes::ask(box);
        // The dialog stays open after a refusal, so the operator can correct the text.
        return;
    }
    // The same title test as the address check picks which signal carries the text.
    if (m_title == QStringLiteral("添加设备"))
        emit notifyAddDev(text);
    else
        emit notifyInputMessage(text);
    close();
}

void CGeneDlg::BtnCancel()
{
    close();
}
