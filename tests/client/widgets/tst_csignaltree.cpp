// The signal tree: one folder per short type text in the order the types
// first occur, its items' roles and flags, and its drags: only a signal's,
// carrying the braced text of its id, and none for a signal that is no
// longer in the list the tree was given.

// Mouse events go through the window, so moves carry the held buttons.
#define QTEST_QPA_MOUSE_HANDLING

#include "tessafoldmanage.h"
#include "widgets/csignaltree.h"

#include "dragrecorder.h"
#include "widgettest.h"

#include <memory>

using namespace ClientLib;

namespace {

SIGNAL_RESOURCE* signalOf(const QString& name, int type)
{
    auto* s = new SIGNAL_RESOURCE;
    s->id = QUuid::createUuid();
    s->name = name;
    s->signalType = type;
    return s;
}

// "DHD:2" per folder, in tree order.
QStringList folders(const QTreeWidget& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << QStringLiteral("%1:%2").arg(tree.topLevelItem(i)->text(0)).arg(tree.topLevelItem(i)->childCount());
    return out;
}

// The tree with its drag start reachable, as the view's own mouse handling
// reaches it.
class OpenTree : public CSignalTree
{
public:
    using CSignalTree::startDrag;
};

} // namespace

class TestSignalTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void foldersByType_data();
    void foldersByType();
    void itemRoles();
    void folderIsNeitherSelectedNorDragged();
    void signalDragCarriesItsId();
    void removedSignalIsNotDragged();

private:
    // A shown tree of these signals; m_list keeps the records.
    OpenTree* showTree(const QList<int>& types);
    // Press on the item and move past the drag distance, in two steps as a
    // hand would.
    void dragFrom(QTreeWidgetItem* item);

    QVector<SIGNAL_RESOURCE*> m_list;
    std::unique_ptr<OpenTree> m_tree;
};

void TestSignalTree::initTestCase()
{
    TessafoldManage::getInstance();
}

void TestSignalTree::cleanup()
{
    m_tree.reset();
    qDeleteAll(m_list);
    m_list.clear();
}

OpenTree* TestSignalTree::showTree(const QList<int>& types)
{
    for (int i = 0; i < types.size(); ++i)
        m_list << signalOf(QStringLiteral("信号%1").arg(i + 1), types.at(i));
    m_tree = std::make_unique<OpenTree>();
    m_tree->resize(300, 400);
    m_tree->setSignals(&m_list);
    m_tree->show();
    if (!QTest::qWaitForWindowExposed(m_tree.get()))
        return nullptr;
    return m_tree.get();
}

void TestSignalTree::dragFrom(QTreeWidgetItem* item)
{
    QWidget* viewport = m_tree->viewport();
    const QPoint at = m_tree->visualItemRect(item).center();
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseMove(viewport, at + QPoint(distance / 2, 0));
    QTest::mouseMove(viewport, at + QPoint(2 * distance, distance));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(2 * distance, distance));
}

void TestSignalTree::foldersByType_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<bool>("twice"); // setSignals again without clear()
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("1, 3, 1") << QList<int>{1, 3, 1} << false << QStringList{"DHD:2", "CV:1"};
    QTest::newRow("9") << QList<int>{9} << false << QStringList{":1"};
    QTest::newRow("1, 3, 1, 9") << QList<int>{1, 3, 1, 9} << false << QStringList{"DHD:2", "CV:1", ":1"};
    QTest::newRow("every type") << QList<int>{6, 5, 4, 3, 2, 1, 0} << false
                                << QStringList{"AUDIO:1", "IPC:1", "NET:1", "CV:1", "AHD:1", "DHD:1", "Unset:1"};
    QTest::newRow("twice without clear") << QList<int>{1, 3, 1} << true << QStringList{"DHD:4", "CV:2"};
    QTest::newRow("none") << QList<int>{} << false << QStringList{};
}

void TestSignalTree::foldersByType()
{
    QFETCH(QList<int>, types);
    QFETCH(bool, twice);
    QFETCH(QStringList, folders);
    CSignalTree* tree = showTree(types);
    QVERIFY(tree);
    if (twice)
        tree->setSignals(&m_list);
    QCOMPARE(::folders(*tree), folders);
    // Children in list order, every folder expanded.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = tree->topLevelItem(i);
        QVERIFY(folder->isExpanded());
        int last = -1;
        for (int k = 0; k < folder->childCount(); ++k) {
            int at = -1;
            for (int j = 0; j < m_list.size(); ++j)
                if (m_list.at(j)->name == folder->child(k)->text(0))
                    at = j;
            QVERIFY(at > last || twice);
            last = at;
        }
    }
}

void TestSignalTree::itemRoles()
{
    CSignalTree* tree = showTree({3});
    QVERIFY(tree);
    QTreeWidgetItem* folder = tree->topLevelItem(0);
    QCOMPARE(folder->data(0, Qt::ToolTipRole).toString(), QStringLiteral("CV"));
    QCOMPARE(folder->data(0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter));
    QVERIFY(!(folder->flags() & Qt::ItemIsSelectable));
    QVERIFY(!folder->data(0, Qt::UserRole).isValid());
    QVERIFY(!folder->icon(0).isNull());

    QTreeWidgetItem* item = folder->child(0);
    QCOMPARE(item->text(0), m_list.first()->name);
    QCOMPARE(item->data(0, Qt::ToolTipRole).toString(), m_list.first()->name);
    QCOMPARE(item->data(0, Qt::UserRole).value<QUuid>(), m_list.first()->id);
    QCOMPARE(item->data(0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(item->flags() & Qt::ItemIsSelectable);
    QVERIFY(item->flags() & Qt::ItemIsDragEnabled);
    QVERIFY(!item->icon(0).isNull());
    QVERIFY(tree->dragEnabled());
}

void TestSignalTree::folderIsNeitherSelectedNorDragged()
{
    OpenTree* tree = showTree({1, 2});
    QVERIFY(tree);
    DragRecorder drags(tree);
    QTreeWidgetItem* folder = tree->topLevelItem(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(folder).center());
    QVERIFY(tree->selectedItems().isEmpty());
    dragFrom(folder);
    // Nor when the view asks while the folder is current.
    tree->setCurrentItem(folder);
    tree->startDrag(Qt::CopyAction | Qt::MoveAction);
    // A signal's drag afterwards is the only one recorded.
    dragFrom(tree->topLevelItem(1)->child(0));
    QTRY_COMPARE(drags.texts, QStringList{m_list.at(1)->id.toString()});
}

void TestSignalTree::signalDragCarriesItsId()
{
    CSignalTree* tree = showTree({1, 3, 1});
    QVERIFY(tree);
    DragRecorder drags(tree);
    dragFrom(tree->topLevelItem(0)->child(1));
    QTRY_COMPARE(drags.texts, QStringList{m_list.at(2)->id.toString()});
    QVERIFY(drags.texts.first().startsWith(QLatin1Char('{')));
}

void TestSignalTree::removedSignalIsNotDragged()
{
    CSignalTree* tree = showTree({1, 1});
    QVERIFY(tree);
    DragRecorder drags(tree);
    // The list is reloaded without the first signal; the tree is not rebuilt.
    delete m_list.takeFirst();
    dragFrom(tree->topLevelItem(0)->child(0));
    dragFrom(tree->topLevelItem(0)->child(1));
    QTRY_COMPARE(drags.texts, QStringList{m_list.first()->id.toString()});
}

VELMORANT_WIDGET_TEST_MAIN(TestSignalTree)
#include "tst_csignaltree.moc"
