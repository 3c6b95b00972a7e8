// The wheel over combo boxes and spin boxes that sit in tables, scrolled
// areas and dialogs: without the keyboard focus such a box keeps its value
// and the wheel scrolls what holds it; with the focus the box takes the
// wheel. The guard is the one the program installs (see
// VELMORANT_WIDGET_TEST_MAIN).

#include "widgets/mycombobox.h"
#include "widgets/wheelguard.h"
#include "widgettest.h"

#include <QDialog>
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
    QWidget* box = nullptr;
    if (spin) {
        auto* s = new QSpinBox;
        s->setValue(5);
        box = s;
    } else {
        auto* c = new QComboBox;
        c->addItems({"1", "2", "3", "4", "5"});
        c->setCurrentIndex(2);
        box = c;
    }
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

VELMORANT_WIDGET_TEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
