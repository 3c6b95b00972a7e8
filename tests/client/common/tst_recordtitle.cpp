// The titles of dialogs that show one record or several: the record named
// after the dialog's own title, a long name cut where a title bar would,
// and several names by the first few and their count.

#include "common/recordtitle.h"

#include <QtTest>

class TestRecordTitle : public QObject
{
    Q_OBJECT

private slots:
    void one_data();
    void one();
    void several_data();
    void several();
};

void TestRecordTitle::one_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A name of exactly MaxNameChars characters, which is shown whole.
    const QString forty = QString(QStringLiteral("长")).repeated(RecordTitle::MaxNameChars);
    QTest::newRow("address") << "127.0.0.1" << "设备配置：127.0.0.1";
    // An empty name still gets the dialog title and the separator.
    QTest::newRow("empty") << "" << "设备配置：";
    QTest::newRow("as long as is shown") << forty << "设备配置：" + forty;
    // One character over the limit keeps the first 39 and adds an ellipsis (U+2026).
    QTest::newRow("one character more") << forty + "尾" << "设备配置：" + forty.left(39) + QChar(0x2026);
    QTest::newRow("far longer") << forty.repeated(5) << "设备配置：" + forty.left(39) + QChar(0x2026);
}

void TestRecordTitle::one()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(RecordTitle::of(QStringLiteral("设备配置"), name), title);
}

void TestRecordTitle::several_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("title");
    // With no names the title stands alone, without a separator.
    QTest::newRow("none") << QStringList() << "设备配置";
    QTest::newRow("one") << QStringList{"10.0.0.1"} << "设备配置：10.0.0.1";
    QTest::newRow("three") << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}
                           << "设备配置：10.0.0.1、10.0.0.2、10.0.0.3";
    // Beyond three names, the first three are followed by "等", the count and the unit given.
    QTest::newRow("four") << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}
                          << "设备配置：10.0.0.1、10.0.0.2、10.0.0.3等4台";
    // A single long name is cut like the one in one().
    QTest::newRow("long names cut") << QStringList{QString(50, QLatin1Char('x'))}
                                    << "设备配置：" + QString(39, QLatin1Char('x')) + QChar(0x2026);
}

void TestRecordTitle::several()
{
    QFETCH(QStringList, names);
    QFETCH(QString, title);
    QCOMPARE(RecordTitle::ofSeveral(QStringLiteral("设备配置"), names, QStringLiteral("台")), title);
}

QTEST_APPLESS_MAIN(TestRecordTitle)
#include "tst_recordtitle.moc"
