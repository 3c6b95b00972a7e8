// Return (and the keypad's Enter) that an open combo list, a completer's
// list or a cell editor takes picks the item or ends the edit, and presses
// neither the OK button that carries the Return shortcut nor a dialog's
// default button; the next Return does. Keys go to the focus window as the
// window system delivers them: a key sent straight to the list takes
// another way through Qt, one that never reached the shortcut.

#include "widgets/dialogconventions.h"
#include "widgets/mycombobox.h"
#include "widgets/returnkeyguard.h"
#include "widgettest.h"

#include <QCompleter>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

enum class Holder { ComboList, EditableComboList, CompleterList, TableEditor, TreeEditor };
// Which button Return presses: the one given the shortcut by the dialog
// conventions, or only the dialog's default button (no shortcut anywhere).
enum class Route { Shortcut, DefaultButton };

// A dialog as the console builds its own: its fields, then the conventions.
struct Dialog
{
    explicit Dialog(Route route)
    {
        auto* layout = new QVBoxLayout(&dialog);
        combo = new MyCombobox;
        combo->addItems({"系统管理员", "普通管理员", "普通用户"});
        combo->setCurrentIndex(1);
        layout->addWidget(combo);

        editableCombo = new QComboBox;
        editableCombo->setEditable(true);
        editableCombo->addItems({"H264", "H265"});
        layout->addWidget(editableCombo);

        completed = new QLineEdit;
        auto* completer = new QCompleter(QStringList{"192.168.1.10", "192.168.1.11", "192.168.1.12"}, completed);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completed->setCompleter(completer);
        layout->addWidget(completed);

        table = new QTableWidget(2, 2);
        table->setItem(0, 0, new QTableWidgetItem("通道一"));
        table->setItem(1, 0, new QTableWidgetItem("通道二"));
        layout->addWidget(table);

        tree = new QTreeWidget;
        auto* item = new QTreeWidgetItem(tree, {"分组一"});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        layout->addWidget(tree);

        ok = new QPushButton("确定");
        cancel = new QPushButton("取消");
        ok->setFocusPolicy(Qt::ClickFocus);
        cancel->setFocusPolicy(Qt::ClickFocus);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::close);
        DialogConventions::apply(&dialog, route == Route::Shortcut ? ok : nullptr, cancel);
        dialog.resize(400, 500);
    }

    QDialog dialog;
    MyCombobox* combo;
    QComboBox* editableCombo;
    QLineEdit* completed;
    QTableWidget* table;
    QTreeWidget* tree;
    QPushButton* ok;
    QPushButton* cancel;
};

// A key as the window system hands it over: to the dialog's window, which
// keeps the keyboard focus while a list of it drops down (the list has the
// keyboard grabbed, and Qt routes the key on to it), through the shortcut
// check first.
void press(QWidget* dialog, int key)
{
    QWindow* window = dialog->windowHandle();
    QVERIFY(window);
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(window, Qt::Key(key), modifiers);
}

// Typed into the dialog's window, key by key.
void type(QWidget* dialog, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(dialog->windowHandle(), *c);
}

QString typedTableCell(Dialog& d)
{
    return d.table->item(0, 0)->text();
}

} // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Route)

class TestReturnKeyGuard : public QObject
{
    Q_OBJECT

private slots:
    void installedByTheConventions();
    void openHolderTakesTheKey_data();
    void openHolderTakesTheKey();
    void returnOnClosedFieldsPressesOk_data();
    void returnOnClosedFieldsPressesOk();
};

void TestReturnKeyGuard::installedByTheConventions()
{
    QDialog dialog;
    DialogConventions::frame(&dialog, nullptr);
    QVERIFY(ReturnKeyGuard::isInstalled());
}

void TestReturnKeyGuard::openHolderTakesTheKey_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("key");
    const QList<QPair<const char*, Holder>> holders{
        {"combo list", Holder::ComboList},
        {"editable combo list", Holder::EditableComboList},
        {"completer list", Holder::CompleterList},
        {"table cell editor", Holder::TableEditor},
        {"tree cell editor", Holder::TreeEditor},
    };
    for (const auto& h : holders) {
        QTest::addRow("%s, Return, shortcut", h.first) << h.second << Route::Shortcut << int(Qt::Key_Return);
        QTest::addRow("%s, Enter, shortcut", h.first) << h.second << Route::Shortcut << int(Qt::Key_Enter);
        QTest::addRow("%s, Return, default button", h.first) << h.second << Route::DefaultButton << int(Qt::Key_Return);
        QTest::addRow("%s, Enter, default button", h.first) << h.second << Route::DefaultButton << int(Qt::Key_Enter);
    }
}

// Open the list (or the editor), move or type, press the key: the item is
// picked or the edit kept, and no button of the dialog is pressed; the
// next key presses the button that carries Return.
void TestReturnKeyGuard::openHolderTakesTheKey()
{
    QFETCH(Holder, holder);
    QFETCH(Route, route);
    QFETCH(int, key);

    Dialog d(route);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
    QSignalSpy okPressed(d.ok, &QPushButton::pressed);
    QSignalSpy cancelPressed(d.cancel, &QPushButton::pressed);

    std::function<void()> check;
    switch (holder) {
    case Holder::ComboList:
        d.combo->setFocus();
        d.combo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        press(&d.dialog, Qt::Key_Up);
        check = [&d] {
            QCOMPARE(d.combo->currentText(), QStringLiteral("系统管理员"));
            QVERIFY(!QApplication::activePopupWidget());
        };
        break;
    case Holder::EditableComboList:
        d.editableCombo->setFocus();
        d.editableCombo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        press(&d.dialog, Qt::Key_Down);
        check = [&d] {
            QCOMPARE(d.editableCombo->currentText(), QStringLiteral("H265"));
            QVERIFY(!QApplication::activePopupWidget());
        };
        break;
    case Holder::CompleterList:
        d.completed->setFocus();
        type(&d.dialog, "192.168.1.1");
        QTRY_VERIFY(d.completed->completer()->popup()->isVisible());
        press(&d.dialog, Qt::Key_Down);
        press(&d.dialog, Qt::Key_Down);
        check = [&d] {
            QCOMPARE(d.completed->text(), QStringLiteral("192.168.1.11"));
            QVERIFY(!d.completed->completer()->popup()->isVisible());
        };
        break;
    case Holder::TableEditor:
        d.table->setFocus();
        d.table->setCurrentCell(0, 0);
        d.table->editItem(d.table->item(0, 0));
        QTRY_VERIFY(d.table->indexWidget(d.table->currentIndex()));
        type(&d.dialog, "amp-1");
        check = [&d] { QTRY_COMPARE(typedTableCell(d), QStringLiteral("amp-1")); };
        break;
    case Holder::TreeEditor:
        d.tree->setFocus();
        d.tree->setCurrentItem(d.tree->topLevelItem(0));
        d.tree->editItem(d.tree->topLevelItem(0));
        QTRY_VERIFY(d.tree->indexWidget(d.tree->currentIndex()));
        type(&d.dialog, "group-2");
        check = [&d] { QTRY_COMPARE(d.tree->topLevelItem(0)->text(0), QStringLiteral("group-2")); };
        break;
    }

    press(&d.dialog, key);
    check();
    QCOMPARE(okPressed.count(), 0);
    QCOMPARE(cancelPressed.count(), 0);
    QVERIFY(d.dialog.isVisible());

    // The editor has ended, the list has closed: the key is the dialog's.
    QTRY_VERIFY(!d.table->indexWidget(d.table->currentIndex()));
    QTRY_VERIFY(!d.tree->indexWidget(d.tree->currentIndex()));
    press(&d.dialog, key);
    QTRY_COMPARE(okPressed.count(), 1);
    QTRY_VERIFY(!d.dialog.isVisible());
    QCOMPARE(cancelPressed.count(), 0);
}

void TestReturnKeyGuard::returnOnClosedFieldsPressesOk_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("combo box") << QByteArray("combo");
    QTest::newRow("line edit with completer") << QByteArray("completed");
    QTest::newRow("table") << QByteArray("table");
}

// Where nothing is open, Return is still OK's.
void TestReturnKeyGuard::returnOnClosedFieldsPressesOk()
{
    QFETCH(QByteArray, field);
    Dialog d(Route::Shortcut);
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&d.dialog));
    QWidget* target = field == "combo" ? static_cast<QWidget*>(d.combo)
        : field == "completed"         ? static_cast<QWidget*>(d.completed)
                                       : static_cast<QWidget*>(d.table);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QSignalSpy okPressed(d.ok, &QPushButton::pressed);
    press(&d.dialog, Qt::Key_Return);
    QCOMPARE(okPressed.count(), 1);
    QTRY_VERIFY(!d.dialog.isVisible());
}

VELMORANT_WIDGET_TEST_MAIN(TestReturnKeyGuard)
#include "tst_returnkeyguard.moc"
