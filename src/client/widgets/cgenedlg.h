#pragma once

#include <QDialog>

namespace Ui {
class CGeneDlg;
}

// Asks for one line of text. The title chooses what happens to it: under
// "添加设备" it must be an IPv4 address and goes out with notifyAddDev;
// under any other title any non-empty text goes out with notifyInputMessage.
class CGeneDlg : public QDialog
{
    Q_OBJECT

public:
    CGeneDlg(const QString& title, const QString& labelText, QWidget* parent = nullptr);
    ~CGeneDlg() override;

Q_SIGNALS:
    void notifyAddDev(QString ip);
    void notifyInputMessage(QString text);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    Ui::CGeneDlg* ui;
    QString m_title;
};
