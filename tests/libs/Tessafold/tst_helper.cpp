// Helper's conversions as tables, quirks included.

#include "helper.h"

#include <QtTest>

class TestHelper : public QObject
{
    Q_OBJECT

private slots:
    void isIP_data();
    void isIP();
    void parseIpv4_data();
    void parseIpv4();
    void hexStrToByteArray_data();
    void hexStrToByteArray();
    void byteArrayToHexStr();
    void decimalToStrHex_data();
    void decimalToStrHex();
    void convertHexChar();
    void isMAC_data();
    void isMAC();
    void numberTexts();
    void asciiRoundTrip_data();
    void asciiRoundTrip();
    void bits();
    void limitString_data();
    void limitString();
    void xorStopsAtKeyByte();
    void copyFileToPath();
    void getNumber();
};

void TestHelper::isIP_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ip");
    QTest::newRow("v4") << "192.168.1.10" << true;
    QTest::newRow("v6 loopback") << "::1" << false;
    QTest::newRow("word") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("octet too big") << "192.168.1.256" << false;
}

void TestHelper::isIP()
{
    QFETCH(QString, text);
    QFETCH(bool, ip);
    QCOMPARE(Helper::isIP(text), ip);
}

void TestHelper::parseIpv4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("stream url") << "rtsp://192.168.1.64:554/h264/ch1/main/av_stream" << "192.168.1.64";
    // The digits of a password must not run into the address.
    QTest::newRow("password before host") << "rtsp://admin:12345678@192.168.1.64" << "192.168.1.64";
    QTest::newRow("no address") << "rtsp://camera/stream" << "";
    QTest::newRow("three numbers") << "1.2.3" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not a dot between octets") << "10x20x30x40" << "";
    QTest::newRow("octet too big") << "http://300.1.1.1/" << "";
}

void TestHelper::parseIpv4()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QCOMPARE(Helper::parseIpv4(text), address);
}

void TestHelper::hexStrToByteArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("frame word") << "0c000000" << QByteArray("\x0C\x00\x00\x00", 4);
    QTest::newRow("blank between pairs") << "01 AB" << QByteArray("\x01\xAB", 2);
    QTest::newRow("odd length drops last digit") << "abc" << QByteArray("\xAB", 1);
    // A blank inside a pair counts -1: 1 * 16 - 1 = 0x0F, and the lone 2 is dropped.
    QTest::newRow("blank inside a pair") << "1 2" << QByteArray("\x0F", 1);
    QTest::newRow("invalid digit is not rejected") << "G1" << QByteArray("\xF1", 1);
    QTest::newRow("empty") << "" << QByteArray();
}

void TestHelper::hexStrToByteArray()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Helper::HexStrToByteArray(text), bytes);
}

void TestHelper::byteArrayToHexStr()
{
    QCOMPARE(Helper::ByteArrayToHexStr(QByteArray("\x00\x7F\xFF", 3)), QStringLiteral("00 7F FF"));
    QCOMPARE(Helper::ByteArrayToHexStr(QByteArray("\x01\xAB", 2)), QStringLiteral("01 AB"));
    QCOMPARE(Helper::ByteArrayToHexStr(QByteArray()), QString());
}

void TestHelper::decimalToStrHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 255 << 8 << "000000ff";
    QTest::newRow("not cut") << 4096 << 2 << "1000";
    QTest::newRow("zero") << 0 << 2 << "00";
}

void TestHelper::decimalToStrHex()
{
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(Helper::DecimalToStrHex(value, width), text);
}

void TestHelper::convertHexChar()
{
    QCOMPARE(int(Helper::ConvertHexChar('0')), 0);
    QCOMPARE(int(Helper::ConvertHexChar('9')), 9);
    QCOMPARE(int(Helper::ConvertHexChar('A')), 10);
    QCOMPARE(int(Helper::ConvertHexChar('f')), 15);
    QCOMPARE(int(Helper::ConvertHexChar('g')), -1);
    QCOMPARE(int(Helper::ConvertHexChar(' ')), -1);
}

void TestHelper::isMAC_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mac");
    QTest::newRow("dashes") << "00-1a-2b-3c-4d-5e" << true;
    QTest::newRow("colons") << "00:1A:2B:3C:4D:5E" << true;
    QTest::newRow("commas") << "00,1A,2B,3C,4D,5E" << true;
    QTest::newRow("short") << "00-1a-2b-3c-4d" << false;
    QTest::newRow("trailing") << "00-1a-2b-3c-4d-5e-" << false;
}

void TestHelper::isMAC()
{
    QFETCH(QString, text);
    QFETCH(bool, mac);
    QCOMPARE(Helper::isMAC(text), mac);
}

void TestHelper::numberTexts()
{
    QCOMPARE(Helper::StrHexToDecimal(QStringLiteral("ff")), 255);
    QCOMPARE(Helper::StrHexToDecimal(QStringLiteral("zz")), 0);
    QCOMPARE(Helper::StrDecimalToDecimal(QStringLiteral("42")), 42);
    QCOMPARE(Helper::StrDecimalToDecimal(QStringLiteral("4x")), 0);
    QCOMPARE(Helper::StrBinToDecimal(QStringLiteral("101")), 5);
    QCOMPARE(Helper::StrHexToStrBin(QStringLiteral("1a5")), QStringLiteral("10100101"));
    QCOMPARE(Helper::DecimalToStrBin1(5), QStringLiteral("00000101"));
    QCOMPARE(Helper::DecimalToStrBin2(5), QStringLiteral("0000000000000101"));
    QCOMPARE(Helper::StrBinToStrHex(QStringLiteral("101")), QStringLiteral("05"));
    QCOMPARE(Helper::StrBinToStrHex(QStringLiteral("11111111")), QStringLiteral("ff"));
    QCOMPARE(Helper::StrHexToStr(QStringLiteral("41 42 00 43")), QStringLiteral("AB"));
}

void TestHelper::asciiRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("controls") << QByteArray("\x00\x01\x0D\x0A\x1F", 5) << "\\NUL\\SOH\\CR\\LF\\US";
    QTest::newRow("printable") << QByteArray("Ab~") << "Ab~";
    QTest::newRow("blank, del, backslash, high")
        << QByteArray("a \x7F\\\xC3", 5) << "a\\x20\\x7F\\x5C\\xc3";
}

void TestHelper::asciiRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Helper::ByteArrayToAsciiStr(bytes), text);
    QCOMPARE(Helper::AsciiStrToByteArray(text), bytes);
}

void TestHelper::bits()
{
    const QByteArray bytes("\x80\x01", 2);
    const QBitArray bits = Helper::bytesToBits(bytes);
    QCOMPARE(bits.size(), 16);
    QVERIFY(bits.testBit(0));
    QVERIFY(bits.testBit(15));
    QCOMPARE(bits.count(true), 2);
    QCOMPARE(Helper::bitsToBytes(bits), bytes);
    QBitArray three(3);
    three.setBit(0);
    QCOMPARE(Helper::bitsToBytes(three), QByteArray("\x80", 1));
}

void TestHelper::limitString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("result");
    QTest::newRow("two chinese, limit 3") << QStringLiteral("中文") << 3 << QStringLiteral("中");
    QTest::newRow("fits") << "abc" << 3 << "abc";
    QTest::newRow("nothing fits") << QStringLiteral("中") << 1 << "";
    QTest::newRow("mixed") << QStringLiteral("a中b") << 3 << QStringLiteral("a中");
}

void TestHelper::limitString()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, result);
    QCOMPARE(Helper::getLimitString(text, limit), result);
}

void TestHelper::xorStopsAtKeyByte()
{
    const QString once = Helper::getXorEncryptDecrypt(QStringLiteral("abc"), 0x21);
    QCOMPARE(Helper::getXorEncryptDecrypt(once, 0x21), QStringLiteral("abc"));
    // A byte equal to the key turns into NUL and ends the result.
    QCOMPARE(Helper::getXorEncryptDecrypt(QStringLiteral("ab!cd"), '!'), Helper::getXorEncryptDecrypt(QStringLiteral("ab"), '!'));
}

void TestHelper::copyFileToPath()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.bin"));
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("one");
    f.close();
    const QString target = dir.filePath(QStringLiteral("b.bin"));
    QString windowsTarget = target;
    windowsTarget.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QVERIFY(Helper::copyFileToPath(source, windowsTarget, false));
    QVERIFY(QFile::exists(target));
    QVERIFY(!Helper::copyFileToPath(source, target, false)); // exists, no overwrite
    QVERIFY(Helper::copyFileToPath(source, target, true));
    QVERIFY(Helper::copyFileToPath(source, source, false));
    QVERIFY(!Helper::copyFileToPath(dir.filePath(QStringLiteral("none")), target, true));
}

void TestHelper::getNumber()
{
    QCOMPARE(Helper::getNumber(QStringLiteral("ch12 and 7x300")), (QList<int>{12, 7, 300}));
    QVERIFY(Helper::getNumber(QStringLiteral("none")).isEmpty());
}

QTEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
