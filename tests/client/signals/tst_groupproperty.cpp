// The group dialog: the parents it offers when creating, what it shows when
// renaming, the record or name it sends, and the empty or blank name it
// refuses.

#include "messageboxrecorder.h"
#include "signals/cgroupproperty.h"
#include "widgets/mycombobox.h"
#include "signaltestsupport.h"
#include "widgettest.h"

#include <QPushButton>

#include <memory>

using ClientLib::GROUP_RESOURCE;

namespace {

// Owns one CGroupProperty and records each group record and new name it emits. Tests can then
// check what was sent, and not only what was shown. The connections use the dialog as their
// context, so they are dropped along with it.
struct Dialog
{
    // The dialog is shown at once, because the tests tell an accepted dialog (hidden after OK)
    // from a refused one (still visible).
    Dialog(const QString& name, bool isNew) : d(new CGroupProperty(name, isNew))
    {
        QObject::connect(d.get(), &CGroupProperty::sendGroupResInfo, d.get(), [this](GROUP_RESOURCE g, QUuid parent) {
            groups.append(g);
            parents.append(parent);
        });
        QObject::connect(d.get(), &CGroupProperty::sendNewGroupName, d.get(),
                         [this](QString name) { names.append(name); });
        d->show();
    }

    QComboBox* list() const { return d->findChild<QComboBox*>(QStringLiteral("comboBox")); }
    QLineEdit* edit() const { return d->findChild<QLineEdit*>(QStringLiteral("lineEdit")); }
    void ok() const
    {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    }
    // The combo's texts in order; item 0 is the top entry "无".
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->itemText(i);
        return out;
    }

    std::unique_ptr<CGroupProperty> d;
    QList<GROUP_RESOURCE> groups;
    QList<QUuid> parents;
    QStringList names;
};

} // namespace

class TestGroupProperty : public QObject
{
    Q_OBJECT

private slots:
    void createOffersTopAndPresetGroup_data();
    void createOffersTopAndPresetGroup();
    void renameShowsTheParentFixed_data();
    void renameShowsTheParentFixed();
    void emptyNameStaysOpen_data();
    void emptyNameStaysOpen();
};

void TestGroupProperty::createOffersTopAndPresetGroup_data()
{
    QTest::addColumn<bool>("preset");   // the page's current item is a group
    QTest::addColumn<int>("choice");    // item chosen before OK
    QTest::addColumn<QString>("name");  // typed
    QTest::addColumn<QString>("stored"); // sent
    QTest::newRow("no group current") << false << 0 << "三号厅" << "三号厅";
    QTest::newRow("group current, top chosen") << true << 0 << "三号厅" << "三号厅";
    QTest::newRow("group current, group chosen") << true << 1 << "西区" << "西区";
    // Plain blanks are cut from both ends of the typed name.
    QTest::newRow("name without its blanks") << true << 1 << " 西区 " << "西区";
    // Full-width U+3000 blanks at the ends are cut as well, while the ordinary space between the
    // two characters stays.
    QTest::newRow("full-width blanks cut, the one inside kept") << true << 1 << "\u3000西 区\u3000" << "西 区";
}

void TestGroupProperty::createOffersTopAndPresetGroup()
{
    QFETCH(bool, preset);
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(QString, stored);

    // Created before the dialog, so it is live for the whole test; a successful create must leave
    // it with no boxes.
    MessageBoxRecorder boxes;
    Dialog dlg(QString(), true);
    // The parent list must be the project's MyCombobox, not a plain QComboBox.
    QVERIFY(qobject_cast<MyCombobox*>(dlg.list()));
    const QUuid hall = QUuid::createUuid();
    if (preset)
        dlg.d->addParentGroup(QStringLiteral("一号厅"), hall);
    // The top entry "无" comes first, and a group given by addParentGroup is added after it.
    QCOMPARE(dlg.items(), preset ? QStringList({"无", "一号厅"}) : QStringList({"无"}));
    QCOMPARE(dlg.list()->currentIndex(), 0); // the top unless chosen otherwise
    QVERIFY(dlg.list()->isEnabled());
    if (preset)
        QCOMPARE(dlg.list()->itemData(1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(dlg.edit()->text(), QString());

    dlg.list()->setCurrentIndex(choice);
    SignalTest::type(dlg.edit(), name);
    dlg.ok();

    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!dlg.d->isVisible());
    QVERIFY(dlg.names.isEmpty());
    QCOMPARE(dlg.groups.size(), 1);
    const GROUP_RESOURCE& g = dlg.groups.first();
    // Choice 0, the top, sends ROOT_SIGNAL_GROUP_ID as the parent. Choice 1 sends the uuid passed
    // to addParentGroup.
    QCOMPARE(dlg.parents.first(), choice == 0 ? ClientLib::ROOT_SIGNAL_GROUP_ID : hall);
    QCOMPARE(g.length, 0);
    QVERIFY(!g.id.isNull());
    // The new group gets a fresh id, neither its parent's nor the root's.
    QVERIFY(g.id != hall && g.id != ClientLib::ROOT_SIGNAL_GROUP_ID);
    QCOMPARE(g.name, stored);
    QCOMPARE(g.kind, int(ClientLib::RES_GROUP));
    QCOMPARE(g.leafKind, int(ClientLib::RES_SIGNAL));
    QCOMPARE(g.childCount, 0);
    QVERIFY(g.children.isEmpty());
}

void TestGroupProperty::renameShowsTheParentFixed_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("top-level group") << "" << QStringList{"无"};
    QTest::newRow("nested group") << "一号厅" << QStringList{"无", "一号厅"};
}

void TestGroupProperty::renameShowsTheParentFixed()
{
    QFETCH(QString, parent);
    QFETCH(QStringList, items);

    MessageBoxRecorder boxes;
    Dialog dlg(QStringLiteral("东区"), false);
    // Renaming shows the given parent, or "无" when it is empty, and the list is disabled so the
    // parent cannot change.
    dlg.d->setParentGroupName(parent);
    QCOMPARE(dlg.edit()->text(), QStringLiteral("东区"));
    QCOMPARE(dlg.items(), items);
    QCOMPARE(dlg.list()->currentText(), parent.isEmpty() ? QStringLiteral("无") : parent);
    QVERIFY(!dlg.list()->isEnabled());

    // The leading space and the trailing U+00A0 no-break space are cut, and the inner space is
    // kept. A rename sends only the name, through sendNewGroupName, and no group record.
    SignalTest::type(dlg.edit(), QStringLiteral(" 东区 大屏\u00a0"));
    dlg.ok();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!dlg.d->isVisible());
    QVERIFY(dlg.groups.isEmpty());
    QCOMPARE(dlg.names, QStringList({"东区 大屏"}));
}

void TestGroupProperty::emptyNameStaysOpen_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("name");
    const struct {
        const char* tag;
        QString name;
    } names[] = {{"empty", QString()},
                 {"blanks", QStringLiteral("   ")},
                 {"full-width blank", QStringLiteral("\u3000")},
                 {"no-break and plain blank", QStringLiteral("\u00a0 ")}};
    // Each of the four blank names runs once for create and once for rename, making eight rows.
    for (const auto& n : names) {
        QTest::addRow("create, %s", n.tag) << true << n.name;
        QTest::addRow("rename, %s", n.tag) << false << n.name;
    }
}

// A name of blanks shows as none, and is refused as an empty one is.
void TestGroupProperty::emptyNameStaysOpen()
{
    QFETCH(bool, isNew);
    QFETCH(QString, name);

    MessageBoxRecorder boxes;
    Dialog dlg(QStringLiteral("东区"), isNew);
    SignalTest::type(dlg.edit(), name);
    // The blanks stay in the edit exactly as typed; only OK judges them empty.
    QCOMPARE(dlg.edit()->text(), name);
    dlg.ok();
    // The refusal must be a single parentless warning with this title and text and the one "是(Y)"
    // button.
    const QString wrong = SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("名字不能为空！"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(dlg.d->isVisible());
    QVERIFY(dlg.groups.isEmpty());
    QVERIFY(dlg.names.isEmpty());

    // After a refusal the same dialog still accepts a proper name.
    SignalTest::type(dlg.edit(), QStringLiteral("西区"));
    dlg.ok();
    // Exactly one emission either way: a group record when creating, a name when renaming.
    QCOMPARE(dlg.groups.size() + dlg.names.size(), 1);
    QVERIFY(!dlg.d->isVisible());
}

VELMORANT_WIDGET_TEST_MAIN(TestGroupProperty)
#include "tst_groupproperty.moc"
