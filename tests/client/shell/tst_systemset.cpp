// The settings dialog and "systemset.init": what it shows from the file,
// what OK writes back and sends, what the limit fields refuse, and that a
// page reaches its signal by signature text, as the main window connects it.

#include "shell/csystemset.h"
#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

// A page as the main window sees it: a slot reached by its signature text.
class PreviewPage : public QObject
{
    Q_OBJECT
public:
    // A copy of each SETTINGS the slot was called with; its size shows how many times the signal
    // reached this page.
    QList<SETTINGS> received;
public slots:
    // The parameter is a non-const reference so that its signature matches the "SETTINGS &" text
    // the tests connect by.
    void setPreviewnFps(SETTINGS& info) { received << info; }
};

class TestSystemSet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void editedValuesAreReadBack();
    void limitFieldsRefuseOutOfRange();
    void emptyLimitIsRefused_data();
    void emptyLimitIsRefused();
    void cancelKeepsTheFile();

private:
    static QString fileText();
    static void writeFile(const QString& text);

    // Made fresh in init and deleted in cleanup, which removes the folder with any
    // "systemset.init" a test left, so no test sees another's file.
    QTemporaryDir* m_dir = nullptr;
    // Restored in cleanup before the folder is deleted, so the process never stays in a removed
    // directory.
    QString m_previousDir;
};

void TestSystemSet::init()
{
    // The file lives in the working directory.
    m_previousDir = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestSystemSet::cleanup()
{
    QDir::setCurrent(m_previousDir);
    delete m_dir;
    m_dir = nullptr;
}

// An absent or unreadable file reads as an empty string, so a row that began without a file
// compares "" with "" when the dialog still wrote none.
QString TestSystemSet::fileText()
{
    QFile file(QStringLiteral("systemset.init"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A failed QVERIFY here leaves only this helper; the calling test goes on but is already recorded
// as failed.
void TestSystemSet::writeFile(const QString& text)
{
    QFile file(QStringLiteral("systemset.init"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(text.toUtf8());
}

void TestSystemSet::roundTrip_data()
{
    QTest::addColumn<QString>("stored");   // file before; empty: no file
    QTest::addColumn<QStringList>("shown"); // fps, ipc, pic
    QTest::addColumn<QString>("written");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("stored values") << "[General]\nnFps=15\nnIpcDecoLimit=8\nnPicDecoLimit=32\n"
                                   << QStringList{"15", "8", "32"}
                                   << "[General]\nnFps=15\nnIpcDecoLimit=8\nnPicDecoLimit=32\n"
                                   << QList<int>{15, 8, 32};
    // Limits outside what the fields let one type, 99 and 1, are shown and written back as they
    // were stored.
    QTest::newRow("hand-edited limit kept") << "[General]\nnFps=25\nnIpcDecoLimit=99\nnPicDecoLimit=1\n"
                                            << QStringList{"25", "99", "1"}
                                            << "[General]\nnFps=25\nnIpcDecoLimit=99\nnPicDecoLimit=1\n"
                                            << QList<int>{25, 99, 1};
    // 7 is not among the rates the box offers, so it stays at its first entry, 5, and OK writes
    // and sends 5 in place of 7.
    QTest::newRow("unknown rate shows the first") << "[General]\nnFps=7\nnIpcDecoLimit=4\nnPicDecoLimit=6\n"
                                                  << QStringList{"5", "4", "6"}
                                                  << "[General]\nnFps=5\nnIpcDecoLimit=4\nnPicDecoLimit=6\n"
                                                  << QList<int>{5, 4, 6};
}

void TestSystemSet::roundTrip()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, shown);
    QFETCH(QString, written);
    QFETCH(QList<int>, sent);

    if (!stored.isEmpty())
        writeFile(stored);

    // Made on the heap so it can be deleted before the file is read, at the point the test
    // chooses.
    auto* dialog = new CSystemSet;
    auto* ipc = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Ipc"));
    auto* pic = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Pic"));
    auto* fps = dialog->findChild<QComboBox*>(QStringLiteral("comBox_Fps"));
    QVERIFY(ipc && pic && fps);
    QCOMPARE(QStringList({fps->currentText(), ipc->text(), pic->text()}), shown);

    PreviewPage first, second;
    // The "2" and "1" prefixes are what SIGNAL and SLOT put in front; two pages check that one OK
    // reaches every connected page, each once.
    QVERIFY(QObject::connect(dialog, "2systemSetInfo(SETTINGS &)", &first, "1setPreviewnFps(SETTINGS &)"));
    QVERIFY(QObject::connect(dialog, "2systemSetInfo(SETTINGS &)", &second, "1setPreviewnFps(SETTINGS &)"));
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);

    QCOMPARE(finished.count(), 1);
    for (PreviewPage* page : {&first, &second}) {
        QCOMPARE(page->received.size(), 1);
        // The limits are checked as numbers, not as the text of the fields.
        const SETTINGS s = page->received.first();
        QCOMPARE(QList<int>({s.nFps, s.nIpcDecoLimit, s.nPicDecoLimit}), sent);
    }
    // The dialog is gone before the file is read, so the comparison sees the file as the dialog
    // leaves it.
    delete dialog;
    QCOMPARE(fileText(), written);
}

void TestSystemSet::editedValuesAreReadBack()
{
    {
        CSystemSet dialog;
        // No file exists in the fresh folder, so both fields start empty and the typed text is all
        // they hold.
        dialog.findChild<QComboBox*>(QStringLiteral("comBox_Fps"))->setCurrentText(QStringLiteral("20"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Ipc")), "12");
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Pic")), "3");
        dialog.show();
        // The dialog must be active for the Return key to act as it would from the keyboard.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Return); // Return is OK
        // Closing may follow only after further events, so this waits rather than checking once.
        QTRY_VERIFY(!dialog.isVisible());
    }
    // Only the rate is read from the file itself; the limits are checked below through a second
    // dialog reading the same file.
    const QSettings file(QStringLiteral("systemset.init"), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("nFps")).toString(), QStringLiteral("20"));

    // A new dialog shows only what it reads from the file, so these checks prove the write and the
    // read agree.
    CSystemSet again;
    QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("comBox_Fps"))->currentText(), QStringLiteral("20"));
    QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("lineEdit_Ipc"))->text(), QStringLiteral("12"));
    QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("lineEdit_Pic"))->text(), QStringLiteral("3"));
}

void TestSystemSet::limitFieldsRefuseOutOfRange()
{
    CSystemSet dialog;
    for (const char* name : {"lineEdit_Ipc", "lineEdit_Pic"}) {
        auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(name));
        // None of '0', 'a' or '-' is taken, so the field refuses a leading zero, letters and
        // signs.
        QTest::keyClicks(edit, "0a-");
        QCOMPARE(edit->text(), QString());
        // The second 3 is refused, since 33 lies above the highest value, while 32 is taken; with
        // at most two characters the field holds 1 to 32.
        QTest::keyClicks(edit, "33");
        QCOMPARE(edit->text(), QStringLiteral("3"));
        QTest::keyClicks(edit, "2");
        QCOMPARE(edit->text(), QStringLiteral("32"));
        QTest::keyClicks(edit, "1"); // at most two characters
        QCOMPARE(edit->text(), QStringLiteral("32"));
    }
}

void TestSystemSet::emptyLimitIsRefused_data()
{
    QTest::addColumn<QString>("stored"); // file before; empty: no file
    QTest::addColumn<QString>("ipc");    // the fields as OK finds them
    QTest::addColumn<QString>("pic");
    QTest::addColumn<QString>("named"); // the box's text
    // The object name of the field that must hold the focus once the box is gone.
    QTest::addColumn<QByteArray>("refocused");
    // True sends Return to the focused window in place of clicking OK.
    QTest::addColumn<bool>("byReturn");

    const QString ipcEmpty = QStringLiteral("ipc解码限制数不能为空！");
    const QString picEmpty = QStringLiteral("图片解码限制数不能为空！");
    const QString stored = QStringLiteral("[General]\nnFps=10\nnIpcDecoLimit=8\nnPicDecoLimit=16\n");
    // With both fields empty the box names the ipc limit, so that field is checked before the
    // picture one.
    QTest::newRow("no file, both empty") << QString() << "" << "" << ipcEmpty << QByteArray("lineEdit_Ipc") << false;
    QTest::newRow("no file, both empty, Return") << QString() << "" << "" << ipcEmpty << QByteArray("lineEdit_Ipc") << true;
    QTest::newRow("ipc emptied") << stored << "" << "16" << ipcEmpty << QByteArray("lineEdit_Ipc") << false;
    QTest::newRow("pic emptied") << stored << "8" << "" << picEmpty << QByteArray("lineEdit_Pic") << false;
    QTest::newRow("pic emptied, Return") << stored << "8" << "" << picEmpty << QByteArray("lineEdit_Pic") << true;
}

// An empty limit is asked for by its name: the dialog stays open, the file
// keeps what it held and the pages receive nothing; filled in, OK goes
// through.
void TestSystemSet::emptyLimitIsRefused()
{
    QFETCH(QString, stored);
    QFETCH(QString, ipc);
    QFETCH(QString, pic);
    QFETCH(QString, named);
    QFETCH(QByteArray, refocused);
    QFETCH(bool, byReturn);

    if (!stored.isEmpty())
        writeFile(stored);
    MessageBoxRecorder boxes;
    CSystemSet dialog;
    PreviewPage page;
    QVERIFY(QObject::connect(&dialog, "2systemSetInfo(SETTINGS &)", &page, "1setPreviewnFps(SETTINGS &)"));
    auto* ipcEdit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Ipc"));
    auto* picEdit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Pic"));
    ipcEdit->setText(ipc);
    picEdit->setText(pic);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // Both attempts below confirm the same way, so a row tests Return or OK throughout.
    auto confirm = [&] {
        if (byReturn)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    };
    confirm();
    // The box comes up only as events are handled, so the count is awaited.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, named);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("提示"));
    // The box offers a single button, with no way to cancel.
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.first()), QStringList{QStringLiteral("是(Y)")});
    QVERIFY(dialog.isVisible());
    QVERIFY(page.received.isEmpty());
    // When the row began without a file, "" here also proves that no file was written.
    QCOMPARE(fileText(), stored);
    // The focus is put back into the empty field the box named, for the operator to fill in.
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>(QLatin1String(refocused)));

    ipcEdit->setText(QStringLiteral("2"));
    picEdit->setText(QStringLiteral("3"));
    confirm();
    QTRY_VERIFY(!dialog.isVisible());
    // Still one: the second OK, with both limits filled in, shows no new box.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(page.received.size(), 1);
    QCOMPARE(page.received.first().nIpcDecoLimit, 2);
    QCOMPARE(page.received.first().nPicDecoLimit, 3);
    const QSettings file(QStringLiteral("systemset.init"), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("nIpcDecoLimit")).toString(), QStringLiteral("2"));
    QCOMPARE(file.value(QStringLiteral("nPicDecoLimit")).toString(), QStringLiteral("3"));
}

void TestSystemSet::cancelKeepsTheFile()
{
    // A file holding only the rate, so any key written on OK would show in the text compared
    // below.
    writeFile(QStringLiteral("[General]\nnFps=10\n"));
    CSystemSet dialog;
    PreviewPage page;
    QObject::connect(&dialog, "2systemSetInfo(SETTINGS &)", &page, "1setPreviewnFps(SETTINGS &)");
    // A change is typed before Cancel, so an unchanged file shows that Cancel writes nothing.
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Ipc")), "4");
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Cancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(page.received.isEmpty());
    QCOMPARE(fileText(), QStringLiteral("[General]\nnFps=10\n"));
}

VELMORANT_WIDGET_TEST_MAIN(TestSystemSet)
#include "tst_systemset.moc"
