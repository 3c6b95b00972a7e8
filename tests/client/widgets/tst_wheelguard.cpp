// The wheel over combo boxes and spin boxes that sit in tables, scrolled
// areas and dialogs: until the operator has chosen such a box (a click, Tab,
// a shortcut) it keeps its value and the wheel scrolls what holds it; the
// focus a window gives its first field when it opens does not count. The
// guard is the one the program installs (see VELMORANT_WIDGET_TEST_MAIN).

#include "widgets/mycombobox.h"
#include "widgets/wheelguard.h"
#include "widgettest.h"

#include <QDialog>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A window as the pages build theirs: a table with boxes in its cells, a
// scrolled area with boxes in it, and a box that nothing scrolls.
struct Window
{
    Window()
    {
        auto* layout = new QHBoxLayout(&window);
        table = new QTableWidget(30, 2);
        layout->addWidget(table);
        tableCombo = new MyCombobox;
        tableCombo->addItems({"1", "2", "3", "4", "5"});
        tableCombo->setCurrentIndex(2);
        table->setCellWidget(0, 1, tableCombo);
        tableSpin = new QSpinBox;
        tableSpin->setValue(5);
        table->setCellWidget(1, 1, tableSpin);

        area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* inner = new QWidget;
        inner->setMinimumHeight(1200);
        auto* column = new QVBoxLayout(inner);
        areaSpin = new QSpinBox;
        areaSpin->setValue(5);
        column->addWidget(areaSpin);
        areaCombo = new MyCombobox;
        areaCombo->addItems({"1", "2", "3", "4", "5"});
        areaCombo->setCurrentIndex(2);
        column->addWidget(areaCombo);
        column->addStretch();
        area->setWidget(inner);
        layout->addWidget(area);

        loose = new MyCombobox;
        loose->addItems({"1", "2", "3", "4", "5"});
        loose->setCurrentIndex(2);
        layout->addWidget(loose);

        window.resize(900, 300);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QTableWidget* table;
    QScrollArea* area;
    MyCombobox* tableCombo;
    QSpinBox* tableSpin;
    QSpinBox* areaSpin;
    MyCombobox* areaCombo;
    MyCombobox* loose;
};

// A spin box at 5, or a combo box of the items at its first.
QWidget* makeBox(bool spin, const QStringList& items = {"1", "2", "3", "4", "5"})
{
    if (spin) {
        auto* s = new QSpinBox;
        s->setValue(5);
        return s;
    }
    auto* c = new QComboBox;
    c->addItems(items);
    return c;
}

int valueOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentIndex();
    return qobject_cast<QSpinBox*>(box)->value();
}

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void installedOnce();
    void wheelScrollsTheHolder_data();
    void wheelScrollsTheHolder();
    void boxNothingScrollsKeepsTheWheel();
    void dialogBoxTakesTheWheelOnlyFocused_data();
    void dialogBoxTakesTheWheelOnlyFocused();
    void guardedFormOfAPage();
    void focusTheWindowGaveDoesNotCount_data();
    void focusTheWindowGaveDoesNotCount();
};

void TestWheelGuard::installedOnce()
{
    QVERIFY(WheelGuard::isInstalled());
    const int before = qApp->findChildren<WheelGuard*>().size();
    WheelGuard::install();
    QCOMPARE(qApp->findChildren<WheelGuard*>().size(), before);
    QCOMPARE(before, 1);
}

void TestWheelGuard::wheelScrollsTheHolder_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("combo box in a table cell") << "tableCombo";
    QTest::newRow("spin box in a table cell") << "tableSpin";
    QTest::newRow("spin box in a scrolled area") << "areaSpin";
    QTest::newRow("combo box in a scrolled area") << "areaCombo";
}

void TestWheelGuard::wheelScrollsTheHolder()
{
    QFETCH(QString, which);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QWidget* box = which == "tableCombo" ? static_cast<QWidget*>(w.tableCombo)
        : which == "tableSpin"           ? static_cast<QWidget*>(w.tableSpin)
        : which == "areaSpin"            ? static_cast<QWidget*>(w.areaSpin)
                                         : static_cast<QWidget*>(w.areaCombo);
    QScrollBar* bar = which.startsWith("table") ? w.table->verticalScrollBar() : w.area->verticalScrollBar();
    QScrollBar* other = which.startsWith("table") ? w.area->verticalScrollBar() : w.table->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int value = valueOf(box);

    // Not focused: the box stays as it is, and takes no focus from the
    // wheel; what holds it scrolls, nothing else does.
    QVERIFY(!box->hasFocus());
    WidgetTest::wheel(box, box->rect().center());
    QCOMPARE(valueOf(box), value);
    QVERIFY(!box->hasFocus());
    QVERIFY(bar->value() > 0);
    QCOMPARE(other->value(), 0);

    // Focused: the box takes the wheel, and nothing scrolls.
    bar->setValue(0);
    QVERIFY(box->isVisible());
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    WidgetTest::wheel(box, box->rect().center());
    QVERIFY(valueOf(box) != value);
    QCOMPARE(bar->value(), 0);
}

void TestWheelGuard::boxNothingScrollsKeepsTheWheel()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QVERIFY(!w.loose->hasFocus());
    WidgetTest::wheel(w.loose, w.loose->rect().center());
    QCOMPARE(w.loose->currentIndex(), 3);
}

void TestWheelGuard::dialogBoxTakesTheWheelOnlyFocused_data()
{
    QTest::addColumn<bool>("spin");
    QTest::newRow("combo box") << false;
    QTest::newRow("spin box") << true;
}

// A dialog's values are written on its OK: with the focus in another field,
// a notch over a box leaves it as it is, and the box does not take the
// focus; focused, it takes the wheel.
void TestWheelGuard::dialogBoxTakesTheWheelOnlyFocused()
{
    QFETCH(bool, spin);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    QWidget* box = makeBox(spin);
    if (!spin)
        static_cast<QComboBox*>(box)->setCurrentIndex(2);
    // Inside a group, as the forms hold theirs.
    auto* group = new QWidget;
    (new QVBoxLayout(group))->addWidget(box);
    layout->addWidget(group);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    const int value = valueOf(box);

    WidgetTest::wheel(box, box->rect().center());
    WidgetTest::wheel(box, box->rect().center(), 1);
    WidgetTest::wheel(box, box->rect().center(), 2);
    QCOMPARE(valueOf(box), value);
    QVERIFY(edit->hasFocus());

    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    WidgetTest::wheel(box, box->rect().center());
    QVERIFY(valueOf(box) != value);
}

// A page's form that a button writes is marked: its boxes are guarded as a
// dialog's are, while a box of the same window outside it keeps the wheel.
void TestWheelGuard::guardedFormOfAPage()
{
    Window w;
    auto* form = new QWidget;
    auto* edit = new QLineEdit;
    auto* marked = new MyCombobox;
    marked->addItems({"1", "2", "3", "4", "5"});
    marked->setCurrentIndex(2);
    auto* column = new QVBoxLayout(form);
    column->addWidget(edit);
    column->addWidget(marked);
    w.window.layout()->addWidget(form);
    WheelGuard::guardForm(form);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    WidgetTest::wheel(marked, marked->rect().center());
    QCOMPARE(marked->currentIndex(), 2);
    QVERIFY(edit->hasFocus());
    WidgetTest::wheel(w.loose, w.loose->rect().center());
    QCOMPARE(w.loose->currentIndex(), 3);

    marked->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(marked->hasFocus());
    WidgetTest::wheel(marked, marked->rect().center());
    QCOMPARE(marked->currentIndex(), 3);
}

namespace {

// A dialog whose first field is the box, as the add-wall and the search
// dialogs have it: a label with a key for it, then a line edit.
struct FirstFieldDialog
{
    explicit FirstFieldDialog(bool spin)
    {
        auto* layout = new QVBoxLayout(&dialog);
        label = new QLabel(QStringLiteral("类型(&T)："));
        layout->addWidget(label);
        box = makeBox(spin, {"显示墙", "坐席", "3"});
        label->setBuddy(box);
        layout->addWidget(box);
        edit = new QLineEdit;
        layout->addWidget(edit);
    }

    QDialog dialog;
    QLabel* label;
    QWidget* box;
    QLineEdit* edit;
};

} // namespace

void TestWheelGuard::focusTheWindowGaveDoesNotCount_data()
{
    QTest::addColumn<bool>("spin");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("takes");
    for (bool spin : {false, true}) {
        const char* kind = spin ? "spin box" : "combo box";
        QTest::addRow("%s, as the dialog opened", kind) << spin << "opened" << false;
        QTest::addRow("%s, focus set by the program", kind) << spin << "program" << false;
        QTest::addRow("%s, clicked", kind) << spin << "click" << true;
        QTest::addRow("%s, Tab", kind) << spin << "Tab" << true;
        QTest::addRow("%s, Shift+Tab", kind) << spin << "Backtab" << true;
        QTest::addRow("%s, its label's key", kind) << spin << "shortcut" << true;
        QTest::addRow("%s, clicked, then another window in front", kind) << spin << "click, window" << true;
        QTest::addRow("%s, clicked, then Tab away and the program back", kind) << spin << "click, away" << false;
        QTest::addRow("%s, clicked, then the focus taken and the program back", kind) << spin << "click, cleared" << false;
    }
}

// The box is the dialog's first field, and so has the focus as the dialog
// opens: a notch meant for nothing leaves it as it is until the operator
// chooses it.
void TestWheelGuard::focusTheWindowGaveDoesNotCount()
{
    QFETCH(bool, spin);
    QFETCH(QString, how);
    QFETCH(bool, takes);
    FirstFieldDialog d(spin);
    d.dialog.show();
    QApplication::setActiveWindow(&d.dialog);
    QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
    QTRY_VERIFY(d.box->hasFocus());
    const int value = valueOf(d.box);

    if (how == QStringLiteral("program")) {
        d.edit->setFocus(Qt::MouseFocusReason);
        d.box->setFocus();
    } else if (how.startsWith(QStringLiteral("click"))) {
        d.edit->setFocus(Qt::MouseFocusReason);
        // A press on the box, where the window system delivers it; a combo
        // box's list that opens is closed again.
        QTest::mousePress(d.box, Qt::LeftButton, Qt::NoModifier, QPoint(4, d.box->height() / 2));
        QTest::mouseRelease(d.box, Qt::LeftButton, Qt::NoModifier, QPoint(4, d.box->height() / 2));
        if (auto* combo = qobject_cast<QComboBox*>(d.box))
            combo->hidePopup();
        QApplication::setActiveWindow(&d.dialog);
        QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        if (how == QStringLiteral("click, window")) {
            QDialog other;
            other.show();
            QApplication::setActiveWindow(&other);
            QVERIFY(QTest::qWaitForWindowActive(&other));
            other.hide();
            QApplication::setActiveWindow(&d.dialog);
            QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
        } else if (how == QStringLiteral("click, away")) {
            QTest::keyClick(d.box, Qt::Key_Tab);
            QTRY_VERIFY(d.edit->hasFocus());
            d.box->setFocus();
        } else if (how == QStringLiteral("click, cleared")) {
            d.box->clearFocus();
            QVERIFY(!d.box->hasFocus());
            d.box->setFocus();
        }
    } else if (how == QStringLiteral("Tab")) {
        d.label->setFocusPolicy(Qt::NoFocus);
        d.edit->setFocus(Qt::MouseFocusReason);
        // From the last field on round to the first.
        QTest::keyClick(d.edit, Qt::Key_Tab);
    } else if (how == QStringLiteral("Backtab")) {
        d.edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(d.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (how == QStringLiteral("shortcut")) {
        d.edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&d.dialog, Qt::Key_T, Qt::AltModifier);
    }
    QTRY_VERIFY(d.box->hasFocus());
    QCOMPARE(valueOf(d.box), value);

    WidgetTest::wheel(d.box, d.box->rect().center());
    WidgetTest::wheel(d.box, d.box->rect().center(), -1);
    QCOMPARE(valueOf(d.box) != value, takes);
    QVERIFY(d.box->hasFocus());
}

VELMORANT_WIDGET_TEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
