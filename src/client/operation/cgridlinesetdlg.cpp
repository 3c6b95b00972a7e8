/*
 * Asks for a grid division count from 1 to 9 and emits it on OK. Both buttons close the dialog.
 */
#include "operation/cgridlinesetdlg.h"

#include "operation/myintvalidator0.h"
#include "ui_gridset.h"
#include "widgets/dialogconventions.h"

CGridLineSetDlg::CGridLineSetDlg(QWidget* parent) : QDialog(parent), ui(new Ui::GridSet)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("网格线设置"));
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CGridLineSetDlg::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CGridLineSetDlg::BtnCancel);
    ui->lineEdit->setValidator(new MyIntValidator0(1, 9, this));
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
}

CGridLineSetDlg::~CGridLineSetDlg()
{
    delete ui;
}

void CGridLineSetDlg::BtnOk()
{
    const QString text = ui->lineEdit->text();
    // An empty field emits nothing. Otherwise the text is read as a base-10 number, which is 0 if
    // it does not parse. The dialog closes in both cases.
    if (!text.isEmpty())
        emit sendGridArg(uint(text.toInt(nullptr, 10)));
    close();
}

void CGridLineSetDlg::BtnCancel()
{
    close();
}
