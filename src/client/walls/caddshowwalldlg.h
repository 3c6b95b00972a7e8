#pragma once

#include "clientlib.h"

#include <QDialog>

namespace Ui {
class CAddShowWallDlg;
}

// Defines a new display wall or seat for one cell of a wall group's grid:
// type, name, rows, columns and unit size; the cell is fixed by the opener.
// A confirmed wall leaves through sendAddWallRes with a new id and empty
// cells; storing it is the receiver's business. The opener owns the dialog.
class CAddShowWallDlg : public QDialog
{
    Q_OBJECT

public:
    // row and col: the cell of the wall-group grid, counted from 1.
    CAddShowWallDlg(qint16 row, qint16 col, QWidget* parent = nullptr);
    ~CAddShowWallDlg() override;

Q_SIGNALS:
    void sendAddWallRes(ClientLib::WALL_RESOURCE res);

public Q_SLOTS:
    void Button_OK();
    void Button_Cancel();

private:
    Ui::CAddShowWallDlg* ui;
};
