// The text of a dragged device output: what the node list writes, and the
// only form a drop on a wall's grid takes; anything else, from whatever
// program it was dragged, is refused.

#include "common/nodetext.h"

#include <QtTest>

class TestNodeText : public QObject
{
    Q_OBJECT

private slots:
    void make();
    void parse_data();
    void parse();
};

void TestNodeText::make()
{
    // The written number is the channel plus one: channel 1 is output 2.
    QCOMPARE(NodeText::make(QStringLiteral("10.0.0.7"), 1), QStringLiteral("10.0.0.7-2"));
    QCOMPARE(NodeText::make(QStringLiteral("192.168.1.20"), 0), QStringLiteral("192.168.1.20-1"));
}

void TestNodeText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("channel");

    QTest::newRow("output 2") << "10.0.0.7-2" << true << "10.0.0.7" << 1;
    QTest::newRow("output 1") << "192.168.1.20-1" << true << "192.168.1.20" << 0;
    // 255 is the highest output accepted; it reads back as channel 254.
    QTest::newRow("channel 255") << "255.255.255.255-255" << true << "255.255.255.255" << 254;
    // Leading zeros are accepted and dropped from the address; "002" reads as channel 1.
    QTest::newRow("leading zeros") << "010.000.0.07-002" << true << "10.0.0.7" << 1;

    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("no dash") << "10.0.0.7" << false << "" << 0;
    QTest::newRow("no channel") << "10.0.0.7-" << false << "" << 0;
    QTest::newRow("no address") << "-1" << false << "" << 0;
    // Outputs run from 1 to 255, so 0 and 256 are refused.
    QTest::newRow("channel 0") << "10.0.0.7-0" << false << "" << 0;
    QTest::newRow("channel 256") << "10.0.0.7-256" << false << "" << 0;
    QTest::newRow("channel negative") << "10.0.0.7--1" << false << "" << 0;
    QTest::newRow("two dashes") << "10.0.0.7-2-3" << false << "" << 0;
    QTest::newRow("octet 256") << "10.0.0.256-1" << false << "" << 0;
    QTest::newRow("three parts") << "10.0.7-1" << false << "" << 0;
    QTest::newRow("five parts") << "10.0.0.0.7-1" << false << "" << 0;
    QTest::newRow("host name") << "wall-1" << false << "" << 0;
    // An address of twenty bytes or more is refused, as it would not fit a cell's address with its
    // NUL.
    QTest::newRow("twenty bytes") << "10.0.0.7aaaaaaaaaaaa-1" << false << "" << 0;
    QTest::newRow("long digits") << "1000000000.0.0.7-1" << false << "" << 0;
    // Nothing is trimmed: a blank before or a line break after is refused.
    QTest::newRow("blank before") << " 10.0.0.7-1" << false << "" << 0;
    QTest::newRow("line after") << "10.0.0.7-1\n" << false << "" << 0;
    QTest::newRow("sign") << "10.0.0.+7-1" << false << "" << 0;
    // A full-width digit does not count as a digit.
    QTest::newRow("wide digits") << QStringLiteral("１0.0.0.7-1") << false << "" << 0;
    QTest::newRow("ipv6") << "::1-1" << false << "" << 0;
}

void TestNodeText::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, ip);
    QFETCH(int, channel);
    // Sentinels that a failed parse must leave unchanged.
    QString gotIp = QStringLiteral("untouched");
    int gotChannel = -7;
    QCOMPARE(NodeText::parse(text, &gotIp, &gotChannel), ok);
    QCOMPARE(gotIp, ok ? ip : QStringLiteral("untouched"));
    QCOMPARE(gotChannel, ok ? channel : -7);
    if (ok) {
        QVERIFY(gotIp.toUtf8().size() < 20); // fits a cell's address with its NUL
        // Writing the parsed values back gives the plain form, leading zeros gone.
        QCOMPARE(NodeText::make(gotIp, gotChannel), QStringLiteral("%1-%2").arg(ip).arg(channel + 1));
    }
}

QTEST_APPLESS_MAIN(TestNodeText)
#include "tst_nodetext.moc"
