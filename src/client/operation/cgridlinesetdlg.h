#pragma once

#include <QDialog>

namespace Ui {
class GridSet;
}

// "网格线设置": asks for the number of grid rows and columns, 1 to 9, into
// which each unit of a wall is divided.
class CGridLineSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CGridLineSetDlg(QWidget* parent = nullptr);
    ~CGridLineSetDlg() override;

Q_SIGNALS:
    void sendGridArg(uint row);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    Ui::GridSet* ui;
};
