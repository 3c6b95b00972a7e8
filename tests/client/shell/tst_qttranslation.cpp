// Qt's own texts speak Chinese once the start has installed Qt's
// translation: the standard buttons of boxes and button rows, and the
// labels of Qt's file dialog, which the console shows for its file choices.

#include "shell/startup.h"
#include "widgettest.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

// Each test below runs after initTestCase has installed the translation, so a failure there marks
// every row, not only the first.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardButtons_data();
    void standardButtons();
    void fileDialogLabels_data();
    void fileDialogLabels();
};

void TestQtTranslation::initTestCase()
{
    // Qt's own English before.
    QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Cancel"));
    // The English check above runs before this, so a later Chinese text proves that this call
    // changed it and that the machine did not already show Chinese.
    QVERIFY(Startup::translate());
}

void TestQtTranslation::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
}

void TestQtTranslation::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox row(which);
    // Mnemonic marks are dropped and the text is cut at its first '(', so a label such as "取消(&C)"
    // compares as "取消"; a text without '(' is kept whole.
    QCOMPARE(row.button(which)->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0), text);
    QMessageBox box;
    // The int from the row serves both boxes because Qt gives QDialogButtonBox and QMessageBox
    // standard buttons the same values.
    box.setStandardButtons(QMessageBox::StandardButtons(button));
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0),
             text);
}

void TestQtTranslation::fileDialogLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("english");
    QTest::newRow("look in") << "lookInLabel" << "Look in:";
    QTest::newRow("file name") << "fileNameLabel" << "File &name:";
    QTest::newRow("file type") << "fileTypeLabel" << "Files of type:";
}

void TestQtTranslation::fileDialogLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, english);
    QFileDialog dialog;
    // The labels looked up by object name exist only in Qt's own dialog, not in a platform one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* shown = dialog.findChild<QLabel*>(label);
    QVERIFY(shown);
    QVERIFY2(shown->text() != english, qPrintable(shown->text()));
    // The expected text is looked up in the "QFileDialog" context with the row's English, '&'
    // included, as the key.
    QCOMPARE(shown->text(), QCoreApplication::translate("QFileDialog", english.toUtf8().constData()));
    // Chinese, not only different.
    bool han = false;
    // One Han character is enough; a translation into some other language that differs from the
    // English would fail here.
    for (QChar c : shown->text())
        han |= c.script() == QChar::Script_Han;
    QVERIFY2(han, qPrintable(shown->text()));
}

VELMORANT_WIDGET_TEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
