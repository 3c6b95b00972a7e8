#pragma once

// What the tests of the signal dialogs share: filling and reading a form by
// the object names of its widgets, and a tree of groups and signals as the
// input signal page builds it.

#include "messageboxrecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QStringList>
#include <QTreeWidget>
#include <QUuid>
#include <QtTest>

namespace SignalTest {

// Replaces the edit's text the way the operator does: select all, erase,
// then the text as one committed input (which also carries Chinese).
inline void type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, Qt::NoModifier);
}

// Runs steps "objectName=value" on the form in order: a line edit gets the
// text typed, a combo box the item with that text chosen, a check box is
// clicked until it shows "1" (checked) or "0". An error text, or empty.
inline QString fill(QWidget* form, const QStringList& steps)
{
    for (const QString& step : steps) {
        const int eq = step.indexOf(QLatin1Char('='));
        const QString name = step.left(eq);
        const QString value = step.mid(eq + 1);
        if (auto* edit = form->findChild<QLineEdit*>(name)) {
            type(edit, value);
        } else if (auto* combo = form->findChild<QComboBox*>(name)) {
            const int index = combo->findText(value);
            if (index < 0)
                return QStringLiteral("%1 offers no \"%2\"").arg(name, value);
            combo->setCurrentIndex(index);
        } else if (auto* box = form->findChild<QCheckBox*>(name)) {
            if (box->isChecked() != (value == QLatin1String("1")))
                box->click();
        } else {
            return QStringLiteral("no field %1").arg(name);
        }
    }
    return QString();
}

// The shown value of a field: its text, its current item's text, or "1"/"0".
inline QString shown(QWidget* form, const QString& name)
{
    if (auto* edit = form->findChild<QLineEdit*>(name))
        return edit->text();
    if (auto* combo = form->findChild<QComboBox*>(name))
        return combo->currentText();
    if (auto* box = form->findChild<QCheckBox*>(name))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("<no field %1>").arg(name);
}

// What is wrong with the boxes shown, against the one warning the signal
// dialogs give: no parent, the title and text, one button "是(Y)". Empty
// when it is just that.
inline QString oneWarningMismatch(const MessageBoxRecorder& boxes, const QString& title, const QString& text)
{
    if (boxes.boxes.size() != 1)
        return QStringLiteral("%1 boxes shown").arg(boxes.boxes.size());
    const MessageBoxes::Box& box = boxes.boxes.first();
    QStringList wrong;
    if (box.parent)
        wrong << QStringLiteral("has a parent");
    if (box.icon != QMessageBox::Warning)
        wrong << QStringLiteral("not a warning");
    if (box.title != title)
        wrong << QStringLiteral("title \"%1\"").arg(box.title);
    if (box.text != text)
        wrong << QStringLiteral("text \"%1\"").arg(box.text);
    if (MessageBoxRecorder::buttonTexts(box) != QStringList{QStringLiteral("是(Y)")})
        wrong << QStringLiteral("buttons %1").arg(MessageBoxRecorder::buttonTexts(box).join(QLatin1Char(',')));
    return wrong.join(QStringLiteral("; "));
}

// The page's tree: items carry their id in UserRole and true in
// UserRole + 1 for a signal, false for a group.
struct PageTree
{
    QTreeWidget tree;
    QHash<QString, QTreeWidgetItem*> items;

    QTreeWidgetItem* add(const QString& parent, const QString& name, bool isSignal)
    {
        auto* item = parent.isEmpty() ? new QTreeWidgetItem(&tree) : new QTreeWidgetItem(items.value(parent));
        item->setText(0, name);
        item->setData(0, Qt::UserRole, QVariant::fromValue(QUuid::createUuid()));
        item->setData(0, Qt::UserRole + 1, isSignal);
        item->setIcon(0, QIcon(isSignal ? QStringLiteral(":/icons/signal.png") : QStringLiteral(":/icons/folder.png")));
        if (!isSignal)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items.insert(name, item);
        return item;
    }

    QUuid id(const QString& name) const
    {
        return items.value(name)->data(0, Qt::UserRole).value<QUuid>();
    }

    // Two top groups, one with a signal two levels down, one with
    // sub-groups; signals at the top and inside groups.
    PageTree()
    {
        add(QString(), QStringLiteral("一号厅"), false);
        add(QStringLiteral("一号厅"), QStringLiteral("东区"), false);
        add(QStringLiteral("东区"), QStringLiteral("东区摄像机"), true);
        add(QStringLiteral("一号厅"), QStringLiteral("主席台电脑"), true);
        add(QString(), QStringLiteral("二号厅"), false);
        add(QStringLiteral("二号厅"), QStringLiteral("南区"), false);
        add(QStringLiteral("南区"), QStringLiteral("南区前排"), false);
        add(QStringLiteral("二号厅"), QStringLiteral("北区"), false);
        add(QString(), QStringLiteral("值班电脑"), true);
    }
};

} // namespace SignalTest
