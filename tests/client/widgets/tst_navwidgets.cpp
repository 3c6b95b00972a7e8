// The navigation widgets: the button's look per state, the list's two
// loaders, collapsing, separators and badges, and the tree's items, infos
// and signs.

#include "pixelprobe.h"
#include "widgets/navrowpainter.h"
#include "widgets/qtnavbutton.h"
#include "widgets/qtnavlistmodel.h"
#include "widgets/qtnavlistview.h"
#include "widgets/qtnavtreeview.h"
#include "widgettest.h"

#include <QLineEdit>
#include <QLinearGradient>
#include <QStandardItemModel>
#include <QTemporaryDir>

using PixelProbe::near;

namespace {

// The button's background and line colours per state; the button tests compare them with tolerance
// 0, so the painted pixels must equal these exactly.
const QColor kNormalBack(0xE6, 0xE6, 0xE6);
const QColor kHoverBack(0x82, 0x82, 0x82);
const QColor kCheckedBack(0x50, 0x50, 0x50);
const QColor kLine(0x00, 0xBB, 0x9E);

// The list's defaults.
const QColor kListBack(0xEF, 0xF1, 0xFA);
// The list badge's fill; tests compare it with tolerance 10, which leaves room for antialiasing at
// the probe point.
const QColor kBadgeFill(0x85, 0x99, 0xD8);

// Sends a synthetic Enter or Leave straight to the widget, so the button's hover state changes
// without a real mouse or a shown window.
void sendEnter(QWidget* w, bool enter)
{
    QEvent event(enter ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// Display texts of the model's top-level rows in column 0, in row order; the collapse tests
// compare these with the rows expected to be visible.
QStringList labelsOf(const QAbstractItemModel* model)
{
    QStringList labels;
    for (int row = 0; row < model->rowCount(); ++row)
        labels.append(model->index(row, 0).data().toString());
    return labels;
}

// Qt::UserRole carries a TreeNode pointer; QVariant::value gives null when the role holds none,
// and the callers dereference the result without a check.
QtNavListModel::TreeNode* nodeAt(const QAbstractItemModel* model, int row)
{
    return model->index(row, 0).data(Qt::UserRole).value<QtNavListModel::TreeNode*>();
}

// QFINDTESTDATA looks for the file next to the test and gives an empty path if it is not found.
QString fixture()
{
    return QFINDTESTDATA("data/navlist.xml");
}

// A shown list of 300 x 400.
struct ShownList
{
    // The view is shown and its exposure stored; each test checks exposed before grabbing pixels.
    ShownList()
    {
        view.resize(300, 400);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    // Grabs the viewport, not the view, so pixel coordinates are the same as those visualRect
    // returns.
    QImage shot() { return view.viewport()->grab().toImage(); }
    QRect rowRect(int row) { return view.visualRect(view.model()->index(row, 0)); }
    // A press, a release, then the double-click, as from a mouse.
    void doubleClick(int row)
    {
        // Centre of the row in viewport coordinates, where both the click and the double-click
        // land.
        const QPoint at = rowRect(row).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QtNavListView view;
    bool exposed = false;
};

// A tree shown in a window, 10 px from its left edge as in a layout.
struct ShownTree
{
    // The tree sits 10 px inside a 320 x 220 window, so its viewport does not start at the
    // window's edge.
    ShownTree()
    {
        window.resize(320, 220);
        tree->setGeometry(10, 10, 300, 200);
    }
    // Tests that only check models and items never call this; those that read pixels verify its
    // result first.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    QImage shot() { return tree->viewport()->grab().toImage(); }
    QWidget window;
    // The window is declared first, so it exists when this initializer parents the tree to it, and
    // it deletes the tree when it goes.
    QtNavTreeView* tree = new QtNavTreeView(&window);
};

} // namespace

class TestNavWidgets : public QObject
{
    Q_OBJECT

private slots:
    void buttonBackgroundPerState();
    void buttonBrushReplacesColour();
    void buttonLineOnTheLeft();
    void buttonTriangleUnderMouseOrChecked();
    void buttonIconPerState();
    void buttonSetterRules();

    void badgeText_data();
    void badgeText();

    void listFromStrings();
    void listCollapseByDoubleClick();
    void listFromXml();
    void listKeepsContentOnBadFile_data();
    void listKeepsContentOnBadFile();
    void listSharedGroupLabel();
    void listDataRoles();

    void treeAddItem();
    void treeInfo();
    void treeSignPerState();
    void treeLook();
};

// ---- button ----------------------------------------------------------------

void TestNavWidgets::buttonBackgroundPerState()
{
    // The button tests grab without showing the widget; resize gives grab a fixed 150 x 40 image.
    QtNavButton button;
    button.resize(150, 40);
    QVERIFY(button.isCheckable());
    QCOMPARE(button.linePosition(), QtNavButton::EdgeLeft);
    // Near the top right, away from the line on the left edge and the icon area starting at x 10.
    const QPoint probe(140, 4);
    QVERIFY(near(button.grab().toImage().pixelColor(probe), kNormalBack, 0));
    sendEnter(&button, true);
    QVERIFY(near(button.grab().toImage().pixelColor(probe), kHoverBack, 0));
    // Checked wins over the mouse.
    button.setChecked(true);
    QVERIFY(near(button.grab().toImage().pixelColor(probe), kCheckedBack, 0));
    sendEnter(&button, false);
    QVERIFY(near(button.grab().toImage().pixelColor(probe), kCheckedBack, 0));
    button.setChecked(false);
    QVERIFY(near(button.grab().toImage().pixelColor(probe), kNormalBack, 0));
}

void TestNavWidgets::buttonBrushReplacesColour()
{
    QtNavButton button;
    button.resize(150, 40);
    // Red at x 0 to blue at x 150, so x 20 reads mostly red and x 140 mostly blue when the brush
    // is used.
    QLinearGradient gradient(0, 0, 150, 0);
    gradient.setColorAt(0, QColor(255, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 255));
    button.setNormalBackBrush(gradient);
    QImage shot = button.grab().toImage();
    QVERIFY(shot.pixelColor(20, 4).red() > 200);
    QVERIFY(shot.pixelColor(140, 4).blue() > 200);
    // The hover state keeps its colour.
    sendEnter(&button, true);
    QVERIFY(near(button.grab().toImage().pixelColor(140, 4), kHoverBack, 0));
    sendEnter(&button, false);
    // An empty brush restores the plain normal colour.
    button.setNormalBackBrush(QBrush());
    QVERIFY(near(button.grab().toImage().pixelColor(140, 4), kNormalBack, 0));
}

void TestNavWidgets::buttonLineOnTheLeft()
{
    QtNavButton button;
    button.resize(150, 40);
    button.setLineSpace(5);
    const QImage shot = button.grab().toImage();
    // Half of the 5 wide line lies outside: pixels 0 and 1 carry it.
    QVERIFY(near(shot.pixelColor(0, 20), kLine, 0));
    QVERIFY(near(shot.pixelColor(1, 20), kLine, 0));
    // Then the strip the background leaves free, then the background.
    QVERIFY(!near(shot.pixelColor(3, 20), kLine, 40));
    QVERIFY(!near(shot.pixelColor(3, 20), kNormalBack, 0));
    QVERIFY(near(shot.pixelColor(5, 20), kNormalBack, 0));

    button.setShowLine(false);
    // With the line off, the leftmost pixel is no longer the line colour.
    QVERIFY(!near(button.grab().toImage().pixelColor(0, 20), kLine, 40));
}

void TestNavWidgets::buttonTriangleUnderMouseOrChecked()
{
    QtNavButton button;
    button.resize(150, 40);
    button.setShowTriangle(true);
    const QPoint tip(148, 20); // inside the triangle on the right edge
    // The triangle's pixel shows plain background while the button is neither hovered nor checked.
    QVERIFY(near(button.grab().toImage().pixelColor(tip), kNormalBack, 0));
    sendEnter(&button, true);
    QVERIFY(near(button.grab().toImage().pixelColor(tip), Qt::white, 0));
    sendEnter(&button, false);
    QVERIFY(near(button.grab().toImage().pixelColor(tip), kNormalBack, 0));
    button.setChecked(true);
    QVERIFY(near(button.grab().toImage().pixelColor(tip), Qt::white, 0));
    // Moved to the top edge.
    button.setTrianglePosition(QtNavButton::EdgeTop);
    const QImage shot = button.grab().toImage();
    // x 75 is the middle of the 150 px top edge; the old right-edge point now shows the checked
    // background.
    QVERIFY(near(shot.pixelColor(75, 1), Qt::white, 0));
    QVERIFY(near(shot.pixelColor(tip), kCheckedBack, 0));
}

void TestNavWidgets::buttonIconPerState()
{
    QtNavButton button;
    button.resize(150, 40);
    button.setShowLine(false);
    // A 32 x 32 pixmap, drawn scaled to 16 x 16 as the probe points assume.
    QPixmap red(32, 32);
    red.fill(QColor(255, 0, 0));
    button.setHoverIcon(red);
    // At x 10, 16 x 16 and centred: (10, 12) to (25, 27).
    const QPoint inIcon(17, 20);
    // No icon for the normal state: none drawn, although hover has one.
    QVERIFY(near(button.grab().toImage().pixelColor(inIcon), kNormalBack, 0));
    sendEnter(&button, true);
    QImage shot = button.grab().toImage();
    QVERIFY(near(shot.pixelColor(inIcon), QColor(255, 0, 0), 0));
    // x 27 lies just right of the icon's last column, 25, so it shows the hover background.
    QVERIFY(near(shot.pixelColor(27, 20), kHoverBack, 0));
    button.setShowIcon(false);
    QVERIFY(near(button.grab().toImage().pixelColor(inIcon), kHoverBack, 0));
}

void TestNavWidgets::buttonSetterRules()
{
    QtNavButton button;
    // Four values set left, top, right and bottom in that order; one value sets all four, checked
    // here through the bottom.
    button.setPadding(1, 2, 3, 4);
    QCOMPARE(button.paddingLeft(), 1);
    QCOMPARE(button.paddingTop(), 2);
    QCOMPARE(button.paddingRight(), 3);
    QCOMPARE(button.paddingBottom(), 4);
    button.setPadding(7);
    QCOMPARE(button.paddingBottom(), 7);
    // Negative sizes are ignored: the line stays where it was.
    button.resize(150, 40);
    // A line of negative space or width would move it; the line still covers x 1 afterwards.
    button.setLineSpace(-1);
    button.setLineWidth(-1);
    QVERIFY(near(button.grab().toImage().pixelColor(1, 20), kLine, 0));
    // An edge outside the four draws no background and no line.
    button.setLinePosition(9);
    const QImage shot = button.grab().toImage();
    QVERIFY(!near(shot.pixelColor(75, 4), kNormalBack, 0));
    QVERIFY(!near(shot.pixelColor(1, 20), kLine, 40));
}

// ---- the badge -------------------------------------------------------------

void TestNavWidgets::badgeText_data()
{
    // Numbers above 999 become "999+"; other text longer than four characters keeps four and gains
    // "..". "-5000" is cut like text ("-500.."), and the Chinese row counts characters, not bytes.
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("text");
    QTest::newRow("small number") << QStringLiteral("12") << QStringLiteral("12");
    QTest::newRow("999") << QStringLiteral("999") << QStringLiteral("999");
    QTest::newRow("1000") << QStringLiteral("1000") << QStringLiteral("999+");
    QTest::newRow("huge number") << QStringLiteral("123456789012") << QStringLiteral("999+");
    QTest::newRow("four letters") << QStringLiteral("abcd") << QStringLiteral("abcd");
    QTest::newRow("five letters") << QStringLiteral("abcde") << QStringLiteral("abcd..");
    QTest::newRow("six letters") << QStringLiteral("abcdef") << QStringLiteral("abcd..");
    QTest::newRow("Chinese") << QStringLiteral("新消息提醒") << QStringLiteral("新消息提..");
    QTest::newRow("negative") << QStringLiteral("-5000") << QStringLiteral("-500..");
}

void TestNavWidgets::badgeText()
{
    QFETCH(QString, info);
    QFETCH(QString, text);
    QCOMPARE(NavRowPainter::badgeText(info), text);
}

// ---- list ------------------------------------------------------------------

void TestNavWidgets::listFromStrings()
{
    ShownList list;
    QVERIFY(list.exposed);
    // Each string holds label|parent|collapse|info as the tests use them: an empty parent makes a
    // group, "1" in the third field starts it collapsed, and the fourth is the badge text.
    QVERIFY(list.view.setData({QStringLiteral("A||0|5"), QStringLiteral("a1|A|0|"),
                               QStringLiteral("a2|A|0|12")}));
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "a1", "a2"}));
    // Group rows are 35 px high, item rows 28.
    QCOMPARE(list.rowRect(0).height(), 35);
    QCOMPARE(list.rowRect(1).height(), 28);
    QCOMPARE(nodeAt(list.view.model(), 0)->info, QStringLiteral("5"));
    QCOMPARE(nodeAt(list.view.model(), 2)->info, QStringLiteral("12"));

    const QImage shot = list.shot();
    // Badges on A and a2, none on a1: the badge's middle, 25 px from the
    // right end, has the badge's fill.
    auto badgeAt = [&](int row) {
        const QRect r = list.rowRect(row);
        // The badge probe: 25 px left of the row's right end and 6 px above its middle.
        return near(shot.pixelColor(r.right() - 25, (r.top() + r.bottom()) / 2 - 6), kBadgeFill, 10);
    };
    QVERIFY(badgeAt(0));
    QVERIFY(!badgeAt(1));
    QVERIFY(badgeAt(2));
    // Separators under A and under a2 (the last item), not under a1.
    auto separatorUnder = [&](int row) {
        const QRect r = list.rowRect(row);
        // A separator is a pixel on the row's bottom line, 5 px in, that differs from the list
        // background by more than 2.
        return !near(shot.pixelColor(r.left() + 5, r.bottom()), kListBack, 2);
    };
    QVERIFY(separatorUnder(0));
    QVERIFY(!separatorUnder(1));
    QVERIFY(separatorUnder(2));
    // a2 is the last item of its group, which is where its separator comes from.
    QVERIFY(nodeAt(list.view.model(), 2)->last);
    QVERIFY(!nodeAt(list.view.model(), 1)->last);

    // Badges off: the same row shows none.
    list.view.setInfoVisible(false);
    list.view.viewport()->update();
    const QImage plain = list.shot();
    const QRect r = list.rowRect(2);
    QVERIFY(!near(plain.pixelColor(r.right() - 25, (r.top() + r.bottom()) / 2 - 6), kBadgeFill, 10));
}

void TestNavWidgets::listCollapseByDoubleClick()
{
    ShownList list;
    QVERIFY(list.exposed);
    // A starts collapsed with two items, B is an empty group, and C is open with c1.
    list.view.setData({QStringLiteral("A||1|"), QStringLiteral("a1|A|0|"), QStringLiteral("a2|A|0|"),
                       QStringLiteral("B||0|"), QStringLiteral("C||0|"), QStringLiteral("c1|C|0|")});
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "B", "C", "c1"}));
    // An empty group and an item do nothing.
    list.doubleClick(1);
    list.doubleClick(3);
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "B", "C", "c1"}));
    // A collapsed group opens, an open one closes.
    list.doubleClick(0);
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "a1", "a2", "B", "C", "c1"}));
    // After A opens, C is at row 4; closing it hides c1.
    list.doubleClick(4);
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "a1", "a2", "B", "C"}));
    // An empty group closes its own block; a collapsed one has only its
    // own separator.
    QVERIFY(nodeAt(list.view.model(), 3)->last);
    list.doubleClick(0);
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "B", "C"}));
}

void TestNavWidgets::listFromXml()
{
    ShownList list;
    QVERIFY(list.exposed);
    // readData returns true once the file has been loaded into the model.
    QVERIFY(list.view.readData(fixture()));
    // Groups and their items in file order; 信号源管理 starts collapsed, so its two children are not
    // rows yet.
    QCOMPARE(labelsOf(list.view.model()),
             (QStringList{"设备管理", "解码器", "编码器", "坐席", "信号源管理", "用户管理", "用户",
                          "临时权限", "系统设置"}));
    // The model keeps the info as written; only the painted badge shortens it.
    QCOMPARE(nodeAt(list.view.model(), 2)->info, QStringLiteral("1000"));
    QCOMPARE(nodeAt(list.view.model(), 4)->collapse, true);
    QCOMPARE(nodeAt(list.view.model(), 4)->children.size(), 2);
    // An item under a group has level 2.
    QCOMPARE(nodeAt(list.view.model(), 1)->level, 2);
    QVERIFY(!nodeAt(list.view.model(), 1)->collapse);
    list.doubleClick(4);
    // Opening row 4 adds its two children: 9 + 2 = 11 rows.
    QCOMPARE(list.view.model()->rowCount(), 11);
}

void TestNavWidgets::listKeepsContentOnBadFile_data()
{
    // For the empty row no file is written, so readData meets a path that does not exist.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("malformed") << QByteArray("<navigation><layout><group label=\"x\"></layout>");
    QTest::newRow("not XML") << QByteArray("A||0|5\n");
    // kMaxFileSize spaces plus the two tags make the file 7 bytes over the limit.
    QTest::newRow("too large") << QByteArray("<a>") + QByteArray(QtNavListModel::kMaxFileSize, ' ')
                                      + QByteArray("</a>");
}

void TestNavWidgets::listKeepsContentOnBadFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("navlist.xml"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QtNavListView view;
    QVERIFY(view.setData({QStringLiteral("A||0|5"), QStringLiteral("a1|A|0|")}));
    // A failed read returns false and leaves the rows set just before.
    QVERIFY(!view.readData(path));
    QCOMPARE(labelsOf(view.model()), (QStringList{"A", "a1"}));
    // An empty list of strings keeps it too, and so do strings too short.
    QVERIFY(!view.setData({}));
    QCOMPARE(labelsOf(view.model()), (QStringList{"A", "a1"}));
    // Here setData returns true, yet the model ends with no rows at all.
    QVERIFY(view.setData({QStringLiteral("A|"), QStringLiteral("B|x|0")}));
    QCOMPARE(view.model()->rowCount(), 0);
}

void TestNavWidgets::listSharedGroupLabel()
{
    // Two groups named alike each get an item node of their own; collapsing
    // one leaves the other, and replacing the content frees each once.
    ShownList list;
    QVERIFY(list.exposed);
    // Both A groups get an x row from the one "x|A" string; "y|Z" names no group and shows no row.
    list.view.setData({QStringLiteral("A||0|"), QStringLiteral("x|A|0|1"), QStringLiteral("A||0|"),
                       QStringLiteral("y|Z|0|")});
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "x", "A", "x"}));
    // Each group's x is a node of its own, not one node shared by both.
    QVERIFY(nodeAt(list.view.model(), 1) != nodeAt(list.view.model(), 3));
    // Only the first A closes; the second A keeps its x.
    list.doubleClick(0);
    QCOMPARE(labelsOf(list.view.model()), (QStringList{"A", "A", "x"}));
    // The collapsed state is painted before readData replaces the whole content.
    list.shot();
    QVERIFY(list.view.readData(fixture()));
    // Nine rows, as in listFromXml, after the replacement.
    QCOMPARE(list.view.model()->rowCount(), 9);
}

void TestNavWidgets::listDataRoles()
{
    // The model alone, without a view, so only its data() answers are checked.
    QtNavListModel model;
    model.setItems({QStringLiteral("A||0|5")});
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("A"));
    QVERIFY(index.data(Qt::UserRole).value<QtNavListModel::TreeNode*>());
    // No decoration is given for a row, and an invalid index answers with an invalid QVariant.
    QVERIFY(!index.data(Qt::DecorationRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // The TreeNode pointer type must be registered under this name for QVariant to carry it in
    // Qt::UserRole.
    QVERIFY(QMetaType::type("QtNavListModel::TreeNode *") != QMetaType::UnknownType);
}

// ---- tree ------------------------------------------------------------------

void TestNavWidgets::treeAddItem()
{
    QtNavTreeView tree;
    QStandardItemModel* model = tree.itemModel();
    // A null second argument makes the first text a top-level row; otherwise the first text names
    // the parent items and the second is the new child's text.
    tree.addItem(QStringLiteral("设备"), nullptr);
    tree.addItem(QStringLiteral("信号"), nullptr);
    tree.addItem(QStringLiteral("设备"), QStringLiteral("解码器"));
    tree.addItem(QStringLiteral("信号"), QStringLiteral("解码器"));
    // A text no item carries adds nothing.
    tree.addItem(QStringLiteral("用户"), QStringLiteral("值班员"));
    QCOMPARE(model->rowCount(), 2);
    // A text two items carry (at depth 2) gives both a child.
    tree.addItem(QStringLiteral("解码器"), QStringLiteral("通道"));
    QCOMPARE(model->item(0)->child(0)->rowCount(), 1);
    QCOMPARE(model->item(1)->child(0)->rowCount(), 1);
    // An item's own text: the new child carries it too, and is not matched
    // again.
    tree.addItem(QStringLiteral("通道"), QStringLiteral("通道"));
    QStandardItem* channel = model->item(0)->child(0)->child(0);
    QCOMPARE(channel->rowCount(), 1);
    QCOMPARE(channel->child(0)->text(), QStringLiteral("通道"));
    QCOMPARE(channel->child(0)->rowCount(), 0);
    QCOMPARE(model->item(1)->child(0)->child(0)->rowCount(), 1);
}

void TestNavWidgets::treeInfo()
{
    ShownTree t;
    QtNavTreeView& tree = *t.tree;
    tree.addItem(QStringLiteral("设备"), nullptr);
    tree.addItem(QStringLiteral("信号"), nullptr);
    const QModelIndex first = tree.itemModel()->index(0, 0);
    QCOMPARE(tree.itemInfo(first), QString());
    // The second value replaces the first; the item keeps only "1000".
    tree.setItemInfo(QStringLiteral("设备"), QStringLiteral("3"));
    tree.setItemInfo(QStringLiteral("设备"), QStringLiteral("1000"));
    QCOMPARE(tree.itemInfo(first), QStringLiteral("1000"));
    QCOMPARE(tree.itemInfo(tree.itemModel()->index(1, 0)), QString());

    // The badge shows at the row's right end, in the selected back colour.
    QVERIFY(t.show());
    const QImage shot = t.shot();
    auto badgeProbe = [&](const QModelIndex& index) {
        const QRect r = tree.visualRect(index);
        return shot.pixelColor(r.right() - 25, (r.top() + r.bottom()) / 2 - 6);
    };
    // The first row's badge is in the selected colour within 10; the row without info shows
    // exactly the plain row background at the same point.
    QVERIFY(near(badgeProbe(first), QColor(0x18, 0xBD, 0x9B), 10));
    QVERIFY(near(badgeProbe(tree.itemModel()->index(1, 0)), QColor(0x31, 0x49, 0x5A), 0));
}

void TestNavWidgets::treeSignPerState()
{
    ShownTree t;
    QtNavTreeView& tree = *t.tree;
    tree.addItem(QStringLiteral("设备"), nullptr);
    tree.addItem(QStringLiteral("信号"), nullptr);
    tree.addItem(QStringLiteral("设备"), QStringLiteral("解码器"));
    QVERIFY(t.show());
    // The sign's colour; the probes allow 60 per channel for antialiasing.
    const QColor text(0xF0, 0xF0, 0xF0);
    // The sign is 16 x 16 at the row's left + 1, centred: its bar at
    // y = cy + 1, its upright at x = left + 11.
    auto sign = [&](const QModelIndex& index) {
        const QRect r = tree.visualRect(index);
        const int cy = (r.top() + r.bottom()) / 2;
        const QImage shot = t.shot();
        // A bar without an upright reads as "-", both as "+", and no bar as no sign at all.
        const bool bar = near(shot.pixelColor(r.left() + 14, cy + 1), text, 60);
        const bool upright = near(shot.pixelColor(r.left() + 11, cy - 2), text, 60);
        return bar ? (upright ? QStringLiteral("+") : QStringLiteral("-")) : QString();
    };
    const QModelIndex parent = tree.itemModel()->index(0, 0);
    // 设备 has a child and is collapsed, so it shows "+"; 信号 and the child have no children and show
    // nothing.
    QCOMPARE(sign(parent), QStringLiteral("+"));
    QCOMPARE(sign(tree.itemModel()->index(1, 0)), QString());
    tree.expand(parent);
    QCOMPARE(sign(parent), QStringLiteral("-"));
    QCOMPARE(sign(tree.itemModel()->index(0, 0, parent)), QString());
}

void TestNavWidgets::treeLook()
{
    ShownTree t;
    QtNavTreeView& tree = *t.tree;
    tree.addItem(QStringLiteral("设备"), nullptr);
    tree.addItem(QStringLiteral("设备"), QStringLiteral("解码器"));
    // No header, no root decoration, no editing, and branch images turned off by the style sheet.
    QVERIFY(tree.isHeaderHidden());
    QVERIFY(!tree.rootIsDecorated());
    QCOMPARE(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tree.styleSheet(), QStringLiteral("QTreeView::branch {image:none;}"));
    QVERIFY(t.show());
    const QModelIndex first = tree.itemModel()->index(0, 0);
    // Each tree row is 30 px high.
    QCOMPARE(tree.visualRect(first).height(), 30);
    // A double-click expands, selects and edits nothing.
    const QPoint at = tree.visualRect(first).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(tree.viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(first.data().toString(), QStringLiteral("设备"));
    // The double-click expanded the row while its text stayed unchanged and no editor opened.
    QVERIFY(tree.isExpanded(first));
    // The selected row's colour runs across the view, under the child's
    // indentation as well.
    const QModelIndex child = tree.itemModel()->index(0, 0, first);
    tree.setCurrentIndex(child);
    const QImage shot = t.shot();
    const QColor selected(0x18, 0xBD, 0x9B);
    const int y = tree.visualRect(child).center().y();
    // The child is indented by at least 10 px, yet x 1 and the right edge still carry the selected
    // colour; the unselected parent row shows its plain background at x 1.
    QVERIFY(tree.visualRect(child).left() >= 10);
    QVERIFY(near(shot.pixelColor(1, y), selected, 0));
    QVERIFY(near(shot.pixelColor(shot.width() - 3, y), selected, 0));
    QVERIFY(near(shot.pixelColor(1, tree.visualRect(first).center().y()), QColor(0x31, 0x49, 0x5A), 0));
}

VELMORANT_WIDGET_TEST_MAIN(TestNavWidgets)
#include "tst_navwidgets.moc"
