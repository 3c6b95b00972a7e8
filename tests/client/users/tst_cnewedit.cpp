// The user edit dialog on its own: the form it opens with in each mode, what
// it refuses with which box, the record it hands back (the password above
// all), and how it closes.

#include "messageboxrecorder.h"
#include "users/cnewedit.h"
#include "widgets/mycombobox.h"
#include "widgettest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ClientLib;

// Lets the record type be stored in a QVariant, which Qt's meta-type machinery needs before a
// custom type can travel through it.
Q_DECLARE_METATYPE(ClientLib::USER_RESOURE)

namespace {

// A fixed id, so an edited record can be checked at the end of ok() to keep the id it was opened
// with instead of getting a new one.
const QUuid kId("{0b7d2e44-8a11-4f5b-b3c2-77aa55cc3301}");
// A fixed reserved id; ok() checks that the record sent back carries the same reservedId as the
// one given, in both modes.
const QUuid kReserved("{9e1f0c3a-5b7d-4e2a-8c6b-0d1e2f3a4b5c}");

// The record an edit opens with. Its length of 77, its id and its password "duty5678" are the
// values that edit rows expect to come back unchanged. Its level USER_LEVEL_USER shows as combo
// index 2.
USER_RESOURE storedUser()
{
    USER_RESOURE u;
    u.length = 77;
    u.id = kId;
    u.name = QStringLiteral("值班员");
    u.reservedId = kReserved;
    u.level = USER_LEVEL_USER;
    u.password = QStringLiteral("duty5678");
    return u;
}

// Collects every record the dialog emits, one list per signal. A test then sees which signal
// fired, how often, and with what payload.
struct Sent {
    QList<USER_RESOURE> created;
    QList<USER_RESOURE> edited;
};

// Must be called before OK is clicked, because anything emitted earlier is not caught. The lambdas
// keep only the pointer, so sent must stay alive while the dialog can still emit.
void listen(CNewEdit* dialog, Sent* sent)
{
    QObject::connect(dialog, &CNewEdit::NewUserResInfo, [sent](USER_RESOURE u) { sent->created << u; });
    QObject::connect(dialog, &CNewEdit::EditUserResInfo, [sent](USER_RESOURE u) { sent->edited << u; });
}

} // namespace

// Each slot builds its own dialog. Each _data slot feeds rows to the slot of the same name.
class TestCNewEdit : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void editOpensWithNameAndLevelOnly();
    void ok_data();
    void ok();
    void refusedOkCanBeRepeated();
    void levelWithoutItemKept();
    void withoutUserInfoOnlyCreates();
    void returnIsOk();
    void closingSendsNothing_data();
    void closingSendsNothing();
};

// Minimum and maximum sizes are equal, so the dialog cannot be resized. Only the close button is
// in the title bar.
void TestCNewEdit::form()
{
    CNewEdit dialog;
    QCOMPARE(dialog.minimumSize(), QSize(400, 195));
    QCOMPARE(dialog.maximumSize(), QSize(400, 195));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("UserDlg"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(field<QLineEdit>(&dialog, "lineEdit_Password")->echoMode(), QLineEdit::Password);
    QVERIFY(field<QCheckBox>(&dialog, "checkBox")->isChecked());
    QCOMPARE(field<QCheckBox>(&dialog, "checkBox")->text(), QStringLiteral("新密码"));
    // Three levels in a fixed order. The tests treat a level value and its combo index as the same
    // number.
    auto* levels = field<MyCombobox>(&dialog, "comboBox");
    QCOMPARE(levels->count(), 3);
    QCOMPARE(levels->itemText(0), QStringLiteral("系统管理员"));
    QCOMPARE(levels->itemText(1), QStringLiteral("普通管理员"));
    QCOMPARE(levels->itemText(2), QStringLiteral("普通用户"));
    QVERIFY(!levels->isEditable());
    // A new user starts with the least rights.
    QCOMPARE(levels->currentIndex(), int(USER_LEVEL_USER));
    // Return fires OK through the button's shortcut; returnIsOk depends on this.
    QCOMPARE(field<QPushButton>(&dialog, "pushButton_OK")->shortcut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(field<QPushButton>(&dialog, "pushButton_Cancel")->shortcut(), QKeySequence(Qt::Key_Cancel));
}

// In edit mode only the name and level are copied to the form. The password field stays empty and
// "new password" stays checked.
void TestCNewEdit::editOpensWithNameAndLevelOnly()
{
    CNewEdit dialog;
    dialog.setUserInfo(false, storedUser());
    QCOMPARE(field<QLineEdit>(&dialog, "lineEdit_UserName")->text(), QStringLiteral("值班员"));
    QCOMPARE(field<QComboBox>(&dialog, "comboBox")->currentIndex(), 2);
    // The stored password never reaches the screen.
    QCOMPARE(field<QLineEdit>(&dialog, "lineEdit_Password")->text(), QString());
    QVERIFY(field<QCheckBox>(&dialog, "checkBox")->isChecked());

    // Creating never starts from the level of the record given.
    USER_RESOURE admin = storedUser();
    // A sysadmin level in the record would show as index 0 if create mode copied it. It must still
    // open at USER_LEVEL_USER.
    admin.level = USER_LEVEL_SYSADMIN;
    CNewEdit create;
    create.setUserInfo(true, admin);
    QCOMPARE(field<QLineEdit>(&create, "lineEdit_UserName")->text(), QString());
    QCOMPARE(field<QComboBox>(&create, "comboBox")->currentIndex(), int(USER_LEVEL_USER));
}

// Each row sets the form, clicks OK once, and then expects either exactly one refusal box or one
// emitted record.
void TestCNewEdit::ok_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("newPassword"); // "新密码" left checked
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("boxTitle"); // empty when accepted
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("sentPassword");

    // Each refusal reason comes with its own title: the empty-name text with the warning title,
    // the name-taken text with the error title.
    const QString empty = QStringLiteral("名称不能为空！");
    const QString taken = QStringLiteral("账户已存在！");
    const QString warn = QStringLiteral("警告");
    const QString error = QStringLiteral("错误提示");
    QTest::newRow("new, empty name") << true << "" << true << "pw" << 2 << warn << empty << "";
    QTest::newRow("edit, empty name") << false << "" << true << "pw" << 2 << warn << empty << "";
    // Names made only of spaces or tabs count as empty, so the check runs on the trimmed name.
    QTest::newRow("new, blanks") << true << "   " << true << "pw" << 1 << warn << empty << "";
    QTest::newRow("edit, blank and tab") << false << " \t" << true << "pw" << 2 << warn << empty << "";
    // Reserved names are refused in any letter case and after trimming, as " admin" and
    // "Administrator\t" show. Rejection needs the whole name to match, because "admin1" further
    // down is accepted.
    QTest::newRow("new, admin") << true << "admin" << true << "pw" << 0 << error << taken << "";
    QTest::newRow("new, Admin") << true << "Admin" << true << "pw" << 0 << error << taken << "";
    QTest::newRow("new, ADMINISTRATOR") << true << "ADMINISTRATOR" << true << "pw" << 0 << error << taken << "";
    QTest::newRow("edit, ADMINISTRATOR") << false << "ADMINISTRATOR" << true << "pw" << 0 << error << taken << "";
    QTest::newRow("new, blank then admin") << true << " admin" << true << "pw" << 2 << error << taken << "";
    QTest::newRow("edit, Administrator and a tab") << false << "Administrator\t" << true << "pw" << 2 << error << taken
                                                   << "";
    // Accepted rows check the password rule. A new user gets exactly what was typed, even when
    // "new password" is unchecked. An edit sends a typed password only when the box is checked and
    // the field is not empty. Otherwise the edit keeps "duty5678".
    QTest::newRow("new, blanks around") << true << " nopass " << true << "" << 2 << "" << "" << "";
    QTest::newRow("edit, blanks around") << false << "\t值班员  " << true << "" << 1 << "" << "" << "duty5678";
    QTest::newRow("new, admin1") << true << "admin1" << true << "pw" << 2 << "" << "" << "pw";
    QTest::newRow("new, empty password") << true << "新用户" << true << "" << 2 << "" << "" << "";
    QTest::newRow("new, unchecked, typed") << true << "新用户" << false << "n3w" << 1 << "" << "" << "n3w";
    QTest::newRow("edit, checked, empty keeps") << false << "值班员" << true << "" << 1 << "" << "" << "duty5678";
    QTest::newRow("edit, checked, typed") << false << "值班员" << true << "n3w" << 2 << "" << "" << "n3w";
    QTest::newRow("edit, unchecked, typed keeps") << false << "值班员" << false << "n3w" << 0 << "" << ""
                                                  << "duty5678";
    QTest::newRow("edit, renamed") << false << "夜班员" << false << "" << 2 << "" << "" << "duty5678";
}

// Each row fills the form after setUserInfo, clicks OK, and then checks one of two outcomes: a
// refusal or an accepted record.
void TestCNewEdit::ok()
{
    QFETCH(bool, isNew);
    QFETCH(QString, name);
    QFETCH(bool, newPassword);
    QFETCH(QString, password);
    QFETCH(int, level);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(QString, sentPassword);

    // Created before the dialog, so any box raised by OK is recorded.
    MessageBoxRecorder boxes;
    CNewEdit dialog;
    // New rows start from a default record, so their reservedId is the default one. Edit rows
    // start from storedUser, so its id, length and password can be checked.
    USER_RESOURE given = isNew ? USER_RESOURE() : storedUser();
    dialog.setUserInfo(isNew, given);
    Sent sent;
    listen(&dialog, &sent);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    field<QLineEdit>(&dialog, "lineEdit_UserName")->setText(name);
    field<QLineEdit>(&dialog, "lineEdit_Password")->setText(password);
    field<QCheckBox>(&dialog, "checkBox")->setChecked(newPassword);
    field<QComboBox>(&dialog, "comboBox")->setCurrentIndex(level);
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);

    // A refusal: exactly one box with no parent, a warning icon even under the error title, and
    // one button. The dialog stays open, finished is not emitted, and neither signal fires.
    if (!boxTitle.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 1);
        const MessageBoxes::Box& box = boxes.boxes.first();
        QCOMPARE(box.parent, nullptr);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, boxTitle);
        QCOMPARE(box.text, boxText);
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{QStringLiteral("确定")});
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(sent.created.isEmpty() && sent.edited.isEmpty());
        return;
    }
    // An acceptance: no box, the dialog closes with one finished, and exactly one of the two
    // signals fires, chosen by mode.
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(sent.created.size(), isNew ? 1 : 0);
    QCOMPARE(sent.edited.size(), isNew ? 0 : 1);
    const USER_RESOURE u = isNew ? sent.created.first() : sent.edited.first();
    // Without the blanks around it, as it is typed at login.
    QCOMPARE(u.name, name.trimmed());
    QCOMPARE(u.password, sentPassword);
    QCOMPARE(u.level, level);
    // The kind is always RES_USER, whatever record was given.
    QCOMPARE(u.kind, int(RES_USER));
    QCOMPARE(u.reservedId, given.reservedId);
    // A new user gets a fresh random (version 4) id and length 0. An edit keeps id kId and length
    // 77.
    if (isNew) {
        QVERIFY(!u.id.isNull());
        QCOMPARE(u.id.version(), QUuid::Random);
        QCOMPARE(u.length, 0);
    } else {
        QCOMPARE(u.id, kId);
        QCOMPARE(u.length, 77);
    }
}

// A refused OK leaves the dialog usable. The box count stays at 1, so the second click raised
// none, and the edit takes the second try's values.
void TestCNewEdit::refusedOkCanBeRepeated()
{
    MessageBoxRecorder boxes;
    CNewEdit dialog;
    dialog.setUserInfo(false, storedUser());
    Sent sent;
    listen(&dialog, &sent);
    dialog.show();
    field<QLineEdit>(&dialog, "lineEdit_UserName")->setText(QStringLiteral("Admin"));
    field<QLineEdit>(&dialog, "lineEdit_Password")->setText(QStringLiteral("first"));
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(sent.edited.isEmpty());

    field<QLineEdit>(&dialog, "lineEdit_UserName")->setText(QStringLiteral("夜班员"));
    field<QLineEdit>(&dialog, "lineEdit_Password")->setText(QStringLiteral("second"));
    field<QComboBox>(&dialog, "comboBox")->setCurrentIndex(1);
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    // "second" is sent because "new password" is still checked by default.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(sent.edited.size(), 1);
    QCOMPARE(sent.edited.first().name, QStringLiteral("夜班员"));
    QCOMPARE(sent.edited.first().password, QStringLiteral("second"));
    QCOMPARE(sent.edited.first().level, 1);
}

// Level 7 has no combo item. With the combo untouched, the record keeps level 7 instead of taking
// whatever index the combo shows.
void TestCNewEdit::levelWithoutItemKept()
{
    USER_RESOURE guest = storedUser();
    guest.level = 7;
    CNewEdit dialog;
    dialog.setUserInfo(false, guest);
    Sent sent;
    listen(&dialog, &sent);
    dialog.show();
    field<QLineEdit>(&dialog, "lineEdit_UserName")->setText(QStringLiteral("访客"));
    field<QCheckBox>(&dialog, "checkBox")->setChecked(false);
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.edited.size(), 1);
    QCOMPARE(sent.edited.first().name, QStringLiteral("访客"));
    QCOMPARE(sent.edited.first().level, 7);
}

// Without setUserInfo the dialog acts in create mode: OK emits only NewUserResInfo.
void TestCNewEdit::withoutUserInfoOnlyCreates()
{
    CNewEdit dialog;
    Sent sent;
    listen(&dialog, &sent);
    dialog.show();
    field<QLineEdit>(&dialog, "lineEdit_UserName")->setText(QStringLiteral("孤儿"));
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(sent.created.size(), 1);
    QVERIFY(sent.edited.isEmpty());
}

// Typing into the name field and pressing Return accepts the dialog. The default level and an
// empty password go out with the trimmed name.
void TestCNewEdit::returnIsOk()
{
    CNewEdit dialog;
    dialog.setUserInfo(true, USER_RESOURE());
    Sent sent;
    listen(&dialog, &sent);
    dialog.show();
    // The window is activated and waited for, so the typed keys and the Return shortcut reach it.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* name = field<QLineEdit>(&dialog, "lineEdit_UserName");
    name->setFocus();
    // A name and Return, in a hurry: an ordinary user, no blanks.
    QTest::keyClicks(name, " operator ");
    QTest::keyClick(name, Qt::Key_Return);
    // A retrying compare, in case the key press is handled after this line starts.
    QTRY_COMPARE(sent.created.size(), 1);
    QCOMPARE(sent.created.first().name, QStringLiteral("operator"));
    QCOMPARE(sent.created.first().level, int(USER_LEVEL_USER));
    QCOMPARE(sent.created.first().password, QString());
    QVERIFY(!dialog.isVisible());
}

// One row for each way of closing that WidgetTest provides.
void TestCNewEdit::closingSendsNothing_data()
{
    WidgetTest::closeWays();
}

// Every way of closing finishes the dialog once and sends nothing. This holds even with a new
// password typed in edit mode.
void TestCNewEdit::closingSendsNothing()
{
    QFETCH(WidgetTest::CloseBy, how);
    CNewEdit dialog;
    dialog.setUserInfo(false, storedUser());
    Sent sent;
    listen(&dialog, &sent);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // Activated first, as in returnIsOk, so that input sent to the dialog is delivered.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    field<QLineEdit>(&dialog, "lineEdit_Password")->setText(QStringLiteral("n3w"));
    WidgetTest::close(&dialog, field<QPushButton>(&dialog, "pushButton_Cancel"), how);
    // Waits until the dialog is hidden, because closing may not hide it at once.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QVERIFY(sent.created.isEmpty() && sent.edited.isEmpty());
}

VELMORANT_WIDGET_TEST_MAIN(TestCNewEdit)
#include "tst_cnewedit.moc"
