#pragma once

#include "clientlib.h"

#include <QDialog>
#include <QStringList>

namespace Ui {
class UserDlg;
}

// Creates a user or edits one: login name, password and level. It never
// talks to the data server; the finished record goes out through one of its
// two signals, and the opener sends it.
class CNewEdit : public QDialog
{
    Q_OBJECT

public:
    explicit CNewEdit(QWidget* parent = nullptr);
    ~CNewEdit() override;

    // Chooses the mode and the record to start from. An edit shows the name
    // and the level; the password field always starts empty.
    void setUserInfo(bool isNew, ClientLib::USER_RESOURE user);
    // The names the installation's users have: OK refuses any of them, in
    // any letter case and with blanks around it, but an edited user's own.
    void setTakenNames(const QStringList& names);

Q_SIGNALS:
    void NewUserResInfo(ClientLib::USER_RESOURE UserRes);
    void EditUserResInfo(ClientLib::USER_RESOURE UserRes);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    bool nameTaken(const QString& name) const;

    Ui::UserDlg* ui;
    ClientLib::USER_RESOURE m_userRes;
    QStringList m_takenNames;
    // The name an edited user had: keeping it is never refused, even where
    // another user shares it already.
    QString m_ownName;
    // A dialog nobody gave a record creates a user: it can only emit
    // NewUserResInfo, which no edit listens to.
    bool m_isNew = true;
};
