// What a filter hid is no longer picked: the hidden rows leave the
// selection and a hidden current row leaves the view with none, the same
// in a table, a list and a tree (where a row under a hidden one is hidden
// too).

#include "widgets/hiddenrows.h"
#include "widgettest.h"

#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// Chooses which of the three views makeView builds and which row and parent rowIndex, hideRow and
// hideAll address; the metatype declaration further down lets it be a data column.
enum class Kind { Table, List, Tree };

// The three row labels every view gets; its size is the row count each loop here runs over, so
// rows 0 to 2 exist in the table, the list and under the tree's group.
const QStringList kTexts{QStringLiteral("值班员"), QStringLiteral("访客"), QStringLiteral("广播功放")};

// Three rows; in the tree they are the children of one group.
std::unique_ptr<QAbstractItemView> makeView(Kind kind)
{
    // The switch covers each Kind, so for the three values the pointer is set before the selection
    // settings below use it.
    std::unique_ptr<QAbstractItemView> view;
    switch (kind) {
    case Kind::Table: {
        auto* table = new QTableWidget(kTexts.size(), 1);
        for (int row = 0; row < kTexts.size(); ++row)
            table->setItem(row, 0, new QTableWidgetItem(kTexts.at(row)));
        view.reset(table);
        break;
    }
    case Kind::List:
        view.reset(new QListWidget);
        static_cast<QListWidget*>(view.get())->addItems(kTexts);
        break;
    case Kind::Tree: {
        auto* tree = new QTreeWidget;
        // The group is the tree's only top-level row, and expanding it makes its three children
        // rows that can be current, selected and then hidden.
        auto* group = new QTreeWidgetItem(tree, {QStringLiteral("组")});
        for (const QString& text : kTexts)
            new QTreeWidgetItem(group, {text});
        group->setExpanded(true);
        view.reset(tree);
        break;
    }
    }
    // Several rows must be selectable at once for the cases that pick two rows, and whole rows are
    // picked, as selectedRows expects.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    return view;
}

// In the tree the rows are the group's children, so the parent is the group at (0, 0); in the
// table and list it is the invalid root. For example, tree and row 2 give the group's third child.
QModelIndex rowIndex(QAbstractItemView* view, Kind kind, int row)
{
    const QModelIndex parent = kind == Kind::Tree ? view->model()->index(0, 0) : QModelIndex();
    return view->model()->index(row, 0, parent);
}

// Each view class has its own setRowHidden; the tree's needs the parent, here the group, so the
// row number means the same child that rowIndex returns.
void hideRow(QAbstractItemView* view, Kind kind, int row)
{
    switch (kind) {
    case Kind::Table:
        static_cast<QTableView*>(view)->setRowHidden(row, true);
        break;
    case Kind::List:
        static_cast<QListView*>(view)->setRowHidden(row, true);
        break;
    case Kind::Tree:
        static_cast<QTreeView*>(view)->setRowHidden(row, view->model()->index(0, 0), true);
        break;
    }
}

// Every row out of sight: in the tree by hiding only their group.
void hideAll(QAbstractItemView* view, Kind kind)
{
    // Hiding the group row at the root takes its three children out of sight with it; no child row
    // is marked hidden itself.
    if (kind == Kind::Tree) {
        static_cast<QTreeView*>(view)->setRowHidden(0, QModelIndex(), true);
        return;
    }
    for (int row = 0; row < kTexts.size(); ++row)
        hideRow(view, kind, row);
}

// A view without a current index gives -1, the value the data uses for no current row.
int rowOf(const QModelIndex& index)
{
    return index.isValid() ? index.row() : -1;
}

// An index can be listed more than once per row, so each row is kept once and the list is sorted;
// the comparison with the expected rows then does not depend on the order the selection model
// reports.
QList<int> selectedRows(QAbstractItemView* view)
{
    QList<int> rows;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (!rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// QTest::addColumn<Kind> and QFETCH need Kind known to the meta-type system.
Q_DECLARE_METATYPE(Kind)

class TestHiddenRows : public QObject
{
    Q_OBJECT

private slots:
    void drop_data();
    void drop();
};

void TestHiddenRows::drop_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("selected");
    // A -1 in this list calls hideAll instead of hiding one row.
    QTest::addColumn<QList<int>>("hidden"); // -1: every row
    // The value HiddenRows::drop is expected to return; across these rows it is true exactly where
    // the current row ends up out of sight.
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QList<int>>("selectedAfter");

    // Each of the six cases below runs once per view, 18 rows in all, named with the view's name
    // first.
    const QList<QPair<const char*, Kind>> kinds{{"table", Kind::Table}, {"list", Kind::List}, {"tree", Kind::Tree}};
    for (const auto& k : kinds) {
        const QByteArray name(k.first);
        // Current row 1, selected and hidden: drop returns true, leaves no current row and empties
        // the selection.
        QTest::newRow(name + ", the current row hidden") << k.second << 1 << QList<int>{1} << QList<int>{1} << true
                                                         << -1 << QList<int>{};
        // Row 2 leaves the selection while the current row 0 stays, and drop still returns false.
        QTest::newRow(name + ", another picked row hidden")
            << k.second << 0 << QList<int>{0, 2} << QList<int>{2} << false << 0 << QList<int>{0};
        QTest::newRow(name + ", rows hidden that were not picked")
            << k.second << 0 << QList<int>{0} << QList<int>{1, 2} << false << 0 << QList<int>{0};
        QTest::newRow(name + ", nothing hidden") << k.second << 1 << QList<int>{1} << QList<int>{} << false << 1
                                                 << QList<int>{1};
        QTest::newRow(name + ", no current row") << k.second << -1 << QList<int>{} << QList<int>{0} << false << -1
                                                 << QList<int>{};
        // Current row 2 and rows 0 and 2 selected, then all rows hidden: nothing is left current
        // or selected.
        QTest::newRow(name + ", everything hidden") << k.second << 2 << QList<int>{0, 2} << QList<int>{-1} << true
                                                    << -1 << QList<int>{};
    }
}

void TestHiddenRows::drop()
{
    QFETCH(Kind, kind);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, hidden);

    const std::unique_ptr<QAbstractItemView> view = makeView(kind);
    view->show();
    QItemSelectionModel* model = view->selectionModel();
    // NoUpdate moves the current index without selecting it, so the selection holds only the rows
    // of the selected column.
    if (current >= 0)
        model->setCurrentIndex(rowIndex(view.get(), kind, current), QItemSelectionModel::NoUpdate);
    for (int row : qAsConst(selected))
        model->select(rowIndex(view.get(), kind, row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (int row : qAsConst(hidden)) {
        if (row < 0)
            hideAll(view.get(), kind);
        else
            hideRow(view.get(), kind, row);
    }
    // What a hidden row does not change by itself.
    QCOMPARE(rowOf(model->currentIndex()), current);

    // Compared with the dropped column; the current row and the selection are read only after drop
    // has run.
    QTEST(HiddenRows::drop(view.get()), "dropped");
    QTEST(rowOf(model->currentIndex()), "currentAfter");
    QTEST(selectedRows(view.get()), "selectedAfter");
    // Once is enough: a second call finds nothing more to drop.
    QVERIFY(!HiddenRows::drop(view.get()));
}

VELMORANT_WIDGET_TEST_MAIN(TestHiddenRows)
#include "tst_hiddenrows.moc"
