// The move dialog on a small tree as the input signal page builds it: the
// groups it copies, the moved group that cannot be chosen, and the pair of
// ids it sends for each choice.

#include "messageboxrecorder.h"
#include "signals/cmovedlg.h"
#include "signaltestsupport.h"

#include "clientlib.h"
#include "widgettest.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <memory>

using SignalTest::PageTree;

namespace {

struct Dialog
{
    Dialog(PageTree& page, const QString& moved) : d(new CMoveDlg)
    {
        // The dialog itself is the connection context, so the lambda stops receiving once the
        // dialog is destroyed. It appends each emitted group and parent pair in the order sent.
        QObject::connect(d.get(), &CMoveDlg::sendNewGroupInfo, d.get(), [this](QUuid group, QUuid parent) {
            sent.append({group, parent});
        });
        // The dialog copies the page's tree and gets the page item named by moved, which can be a
        // group or a signal. Later checks show that only groups are copied and that a moved group
        // is disabled.
        d->initGroupTree(&page.tree, page.items.value(moved));
        // The dialog is shown so that clicks land on real item rectangles and so that the later
        // isVisible checks can see OK close it.
        d->show();
    }

    // The tree is looked up again by object name on every call rather than cached.
    QTreeWidget* tree() const { return d->findChild<QTreeWidget*>(QStringLiteral("treeWidget")); }
    QTreeWidgetItem* root() const { return tree()->topLevelItem(0); }
    // The one item with this text, below collapsed items too.
    QTreeWidgetItem* item(const QString& text) const
    {
        QList<QTreeWidgetItem*> found;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->text(0) == text)
                found.append(*it);
        // This returns null for zero matches and for duplicates, so a misspelled or ambiguous name
        // surfaces as a null item in the caller.
        return found.size() == 1 ? found.first() : nullptr;
    }
    // A click on the item, as the operator chooses it.
    void click(const QString& text) const
    {
        QTreeWidgetItem* it = item(text);
        // The item is scrolled into view so that the centre of its visual rect falls inside the
        // viewport where the click lands.
        tree()->scrollToItem(it);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree()->visualItemRect(it).center());
    }
    void ok() const
    {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    }

    // The struct owns the dialog, which is destroyed when the test function's Dialog goes out of
    // scope.
    std::unique_ptr<CMoveDlg> d;
    QList<QPair<QUuid, QUuid>> sent;
};

// The tree as text: "name(child,child)".
QString outline(const QTreeWidgetItem* item)
{
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << outline(item->child(i));
    return children.isEmpty() ? item->text(0) : item->text(0) + "(" + children.join(",") + ")";
}

QImage iconImage(const QIcon& icon)
{
    // Icons are rendered to 16 by 16 images so they can be compared pixel by pixel.
    return icon.pixmap(16, 16).toImage();
}

} // namespace

class TestMoveDlg : public QObject
{
    Q_OBJECT

private slots:
    void copiesTheGroupsBelowRoot();
    void movedGroupIsOutOfReach();
    void choice_data();
    void choice();
    void noChoiceStaysOpen();

private:
    // This page is shared by every test function, and each test builds its own dialog over it.
    PageTree m_page;
};

void TestMoveDlg::copiesTheGroupsBelowRoot()
{
    Dialog dlg(m_page, QStringLiteral("值班电脑"));
    QCOMPARE(dlg.d->findChild<QLabel*>()->text(), QStringLiteral("请选择移动到的分组"));
    QCOMPARE(dlg.tree()->columnCount(), 1);
    QVERIFY(dlg.tree()->isHeaderHidden());
    QVERIFY(!dlg.tree()->isSortingEnabled());
    QCOMPARE(dlg.tree()->topLevelItemCount(), 1);
    // Only groups appear, none of the page's signals, in the page's order and nested as on the
    // page.
    QCOMPARE(outline(dlg.root()), QStringLiteral("Root(一号厅(东区),二号厅(南区(南区前排),北区))"));
    QCOMPARE(dlg.root()->data(0, Qt::UserRole).value<QUuid>(), ClientLib::ROOT_SIGNAL_GROUP_ID);
    QVERIFY(dlg.root()->isExpanded());

    const QImage folder = iconImage(QIcon(QStringLiteral(":/icons/folder.png")));
    QVERIFY(!folder.isNull());
    QCOMPARE(iconImage(dlg.root()->icon(0)), folder);
    for (const char* name : {"一号厅", "东区", "二号厅", "南区", "南区前排", "北区"}) {
        QTreeWidgetItem* copy = dlg.item(name);
        QVERIFY2(copy, qPrintable(name));
        QCOMPARE(copy->data(0, Qt::UserRole).value<QUuid>(), m_page.id(name));
        QCOMPARE(iconImage(copy->icon(0)), folder);
        // Every copied group shows an expand indicator, even a leaf such as 东区.
        QCOMPARE(copy->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QVERIFY(copy->flags() & Qt::ItemIsEnabled);
        QVERIFY(copy->flags() & Qt::ItemIsSelectable);
    }
}

void TestMoveDlg::movedGroupIsOutOfReach()
{
    MessageBoxRecorder boxes;
    Dialog dlg(m_page, QStringLiteral("二号厅"));
    QTreeWidgetItem* moved = dlg.item(QStringLiteral("二号厅"));
    // When a group is moved, it is kept in the tree but greyed out, with no indicator and left
    // collapsed, so its subgroups cannot be chosen as its new home.
    QVERIFY(!(moved->flags() & Qt::ItemIsEnabled));
    QVERIFY(!(moved->flags() & Qt::ItemIsSelectable));
    QCOMPARE(moved->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    QVERIFY(!moved->isExpanded());
    for (const char* below : {"南区", "南区前排", "北区"})
        QVERIFY2(!(dlg.item(below)->flags() & Qt::ItemIsEnabled), qPrintable(below));
    // The other groups stay open to choice.
    QVERIFY(dlg.item(QStringLiteral("一号厅"))->flags() & Qt::ItemIsEnabled);
    QVERIFY(dlg.item(QStringLiteral("东区"))->flags() & Qt::ItemIsEnabled);

    // Neither a click nor the arrow keys reach it.
    dlg.tree()->setCurrentItem(nullptr);
    dlg.click(QStringLiteral("二号厅"));
    QCOMPARE(dlg.tree()->currentItem(), nullptr);
    dlg.click(QStringLiteral("Root"));
    QSet<QTreeWidgetItem*> reached{dlg.tree()->currentItem()};
    // Each Down and Right pair steps to the next reachable item and expands it. Eight pairs is
    // more than the seven groups, so the walk covers every item the keys can reach.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(dlg.tree(), Qt::Key_Down);
        QTest::keyClick(dlg.tree(), Qt::Key_Right);
        reached.insert(dlg.tree()->currentItem());
    }
    for (const char* out : {"二号厅", "南区", "南区前排", "北区"})
        QVERIFY2(!reached.contains(dlg.item(out)), qPrintable(out));
    // 东区 is reached only after expanding 一号厅, which shows that the walk really moved and expanded
    // rather than standing still.
    QVERIFY(reached.contains(dlg.item(QStringLiteral("东区"))));

    // Choosing it leaves nothing chosen.
    dlg.tree()->setCurrentItem(nullptr);
    // A click on the disabled group selects nothing, so OK must raise the warning and leave the
    // dialog open without sending.
    dlg.click(QStringLiteral("二号厅"));
    dlg.ok();
    const QString wrong =
        SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("请选择一项进行操作！"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(dlg.sent.isEmpty());
    QVERIFY(dlg.d->isVisible());
}

void TestMoveDlg::choice_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("group");  // sent; empty when nothing is sent
    QTest::addColumn<QString>("parent"); // sent with it: a name, "Root", or "" for the null id

    // A pair is sent only when the chosen group differs from the item's current parent. Choosing
    // Root sends the root id with a null parent; for example, moving 东区摄像机 to 南区前排 sends 南区前排 and
    // 南区.
    QTest::newRow("nested signal to Root") << "东区摄像机" << "Root" << "Root" << "";
    QTest::newRow("nested signal to its own group") << "东区摄像机" << "东区" << "" << "";
    QTest::newRow("nested signal to a nested group") << "东区摄像机" << "南区前排" << "南区前排" << "南区";
    QTest::newRow("nested signal to a top group") << "东区摄像机" << "二号厅" << "二号厅" << "Root";
    QTest::newRow("signal in a top group to that group") << "主席台电脑" << "一号厅" << "" << "";
    QTest::newRow("top signal to Root") << "值班电脑" << "Root" << "" << "";
    QTest::newRow("top signal into a group") << "值班电脑" << "北区" << "北区" << "二号厅";
    QTest::newRow("nested group to Root") << "南区" << "Root" << "Root" << "";
    QTest::newRow("nested group to its own group") << "南区" << "二号厅" << "" << "";
    QTest::newRow("top group into another") << "一号厅" << "北区" << "北区" << "二号厅";
    QTest::newRow("top group to Root") << "一号厅" << "Root" << "" << "";
}

void TestMoveDlg::choice()
{
    QFETCH(QString, moved);
    QFETCH(QString, chosen);
    QFETCH(QString, group);
    QFETCH(QString, parent);

    // An empty name maps to the null id and "Root" maps to the root group id; any other name
    // resolves through the page.
    auto idOf = [this](const QString& name) {
        if (name.isEmpty())
            return QUuid();
        return name == QLatin1String("Root") ? ClientLib::ROOT_SIGNAL_GROUP_ID : m_page.id(name);
    };

    MessageBoxRecorder boxes;
    Dialog dlg(m_page, moved);
    dlg.click(chosen);
    // This confirms that the click really selected the item before OK is pressed.
    QCOMPARE(dlg.tree()->currentItem(), dlg.item(chosen));
    dlg.ok();
    QVERIFY(boxes.boxes.isEmpty());
    // A valid choice closes the dialog even when nothing is sent because the item is already
    // there.
    QVERIFY(!dlg.d->isVisible());
    if (group.isEmpty()) {
        QVERIFY(dlg.sent.isEmpty());
        return;
    }
    QCOMPARE(dlg.sent.size(), 1);
    QCOMPARE(dlg.sent.first().first, idOf(group));
    QCOMPARE(dlg.sent.first().second, idOf(parent));
}

void TestMoveDlg::noChoiceStaysOpen()
{
    MessageBoxRecorder boxes;
    Dialog dlg(m_page, QStringLiteral("东区摄像机"));
    // Clearing the current item leaves OK with no choice, which triggers the warning.
    dlg.tree()->setCurrentItem(nullptr);
    dlg.ok();
    const QString wrong =
        SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("请选择一项进行操作！"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(dlg.d->isVisible());
    QVERIFY(dlg.sent.isEmpty());

    // After the warning, the same dialog still accepts a real choice: 北区 is not this signal's
    // group, so one pair is sent and the dialog closes.
    dlg.click(QStringLiteral("北区"));
    dlg.ok();
    QCOMPARE(dlg.sent.size(), 1);
    QVERIFY(!dlg.d->isVisible());
}

VELMORANT_WIDGET_TEST_MAIN(TestMoveDlg)
#include "tst_movedlg.moc"
