/*
 * Collects a signal group's name and, when creating, its parent. OK checks the name, then emits
 * either a complete new group record with a fresh id or only the new name, and closes. Item 0
 * carries the root id, addParentGroup appends the one other choice, and setParentGroupName fixes
 * the shown parent for a rename.
 */
#include "signals/cgroupproperty.h"

#include "common/recordtitle.h"
#include "common/typedname.h"
#include "ui_groupattri.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QIcon>

using namespace ClientLib;

CGroupProperty::CGroupProperty(const QString& name, bool isNew, QWidget* parent)
    : QDialog(parent), m_isNew(isNew), ui(new Ui::GroupAttri)
{
    ui->setupUi(this);
    ui->lineEdit->setText(name);
    if (!isNew)
        setWindowTitle(RecordTitle::of(QStringLiteral("组属性"), name));
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CGroupProperty::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CGroupProperty::BtnCancel);
    // Item 0 comes from the form: with no other choice picked, a new group goes to the top of the
    // tree.
    ui->comboBox->setItemData(0, QVariant::fromValue(ROOT_SIGNAL_GROUP_ID), Qt::UserRole);
}

CGroupProperty::~CGroupProperty()
{
    delete ui;
}

int CGroupProperty::addCentredItem(const QString& text)
{
    ui->comboBox->addItem(QIcon(), text);
    const int index = ui->comboBox->count() - 1;
    ui->comboBox->setItemData(index, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    return index;
}

void CGroupProperty::addParentGroup(QString name, QUuid id)
{
    // "无" stays current: the operator picks the top or this group.
    const int index = addCentredItem(name);
    ui->comboBox->setItemData(index, QVariant::fromValue(id), Qt::UserRole);
}

void CGroupProperty::setParentGroupName(QString parentName)
{
    // An empty name means the top, so item 0 stays current.
    if (!parentName.isEmpty())
        ui->comboBox->setCurrentIndex(addCentredItem(parentName));
    // A rename never moves the group.
    ui->comboBox->setEnabled(false);
}

void CGroupProperty::BtnOk()
{
    // Sent without the blanks around it, and not compared with the other
    // groups' names. A name of blanks alone is no name.
    const QString name = TypedName::stored(ui->lineEdit->text());
    if (name.isEmpty()) {
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("名字不能为空！"),
                              QStringLiteral("是(Y)"));
        return;
    }
    if (m_isNew) {
        const QUuid parentId = ui->comboBox->currentData(Qt::UserRole).value<QUuid>();
        // A new group starts with no children and a count of 0, and its id is made here, before
        // the page performs the add.
        GROUP_RESOURCE group;
        group.length = 0;
        group.id = QUuid::createUuid();
        group.name = name;
        group.kind = RES_GROUP;
        group.leafKind = RES_SIGNAL;
        group.childCount = 0;
        emit sendGroupResInfo(group, parentId);
    } else {
        emit sendNewGroupName(name);
    }
    // Both signals are emitted before close(), so a directly connected handler runs while the
    // dialog is still open.
    close();
}

void CGroupProperty::BtnCancel()
{
    close();
}
