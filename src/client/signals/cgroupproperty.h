#pragma once

#include "clientlib.h"

#include <QDialog>
#include <QString>
#include <QUuid>

namespace Ui {
class GroupAttri;
}

// "组属性": names a new signal group and picks its parent (the top of the
// tree or the preset group), or renames a group, whose parent then only
// shows. The page performs the operation with what the signal carries.
class CGroupProperty : public QDialog
{
    Q_OBJECT

public:
    CGroupProperty(const QString& name, bool isNew, QWidget* parent = nullptr);
    ~CGroupProperty() override;

    // Creating: offers this group as parent beside "无" (the top).
    void addParentGroup(QString name, QUuid id);
    // Renaming: shows the parent's name (empty: the top) and fixes it.
    void setParentGroupName(QString parentName);

Q_SIGNALS:
    void sendGroupResInfo(ClientLib::GROUP_RESOURCE groupres, QUuid parentID);
    void sendNewGroupName(QString newName);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    // Appends an item with the text centred; its index.
    int addCentredItem(const QString& text);

    bool m_isNew;
    Ui::GroupAttri* ui;
};
