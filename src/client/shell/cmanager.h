#pragma once

#include <QDialog>

namespace Ui {
class Manager;
}

// The tools manager: a table of external tools, each row with a number, a
// name, a path and a "更改" button that chooses an application file and
// checks that it exists. Nothing is kept or started.
class CManager : public QDialog
{
    Q_OBJECT

public:
    explicit CManager(QWidget* parent = nullptr);
    ~CManager() override;

public Q_SLOTS:
    void setFilePath();
    void BtnCreate();
    void BtnRemove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The row whose "更改" button is `button`, or -1.
    int rowOfButton(const QObject* button) const;

    Ui::Manager* ui;
};
