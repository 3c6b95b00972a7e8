// The code tables through the singleton, as the pages call them: codes to
// texts and back, the RTSP templates per brand, and the two readings of a
// signal's parameter block, including blocks that lie about their lengths.

#include "codetables.h"
#include "tessafoldmanage.h"

#include "simbytes.h"

#include <QtTest>

using namespace ClientLib;

namespace {
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// The parsers read a fixed 256-byte command block, so every test command is padded with NULs to
// that size; start must not be longer than 256 bytes.
QByteArray block(const QByteArray& start)
{
    return start + QByteArray(256 - start.size(), '\0');
}

// Gives the parsers a writable pointer into b's own buffer, so it stays valid only while b lives
// and is not resized.
uchar* bytes(QByteArray& b)
{
    return reinterpret_cast<uchar*>(b.data());
}
} // namespace

class TestCodeTables : public QObject
{
    Q_OBJECT

private slots:
    void signalTypes_data();
    void signalTypes();
    void signalTypeParse_data();
    void signalTypeParse();
    void cameraTypes_data();
    void cameraTypes();
    void protocols_data();
    void protocols();
    void deviceTypes_data();
    void deviceTypes();
    void rtsp_data();
    void rtsp();
    void pictureBlock();
    void pictureHostWithoutNul();
    void cameraBlock();
    void cameraBlockLengthsPastTheEnd_data();
    void cameraBlockLengthsPastTheEnd();
    void cameraPackerRefusesWhatDoesNotFit();
};

// Codes 0 to 6 each have a long and a short text; codes past either end of the table, such as 7
// and -1, give empty strings for both.
void TestCodeTables::signalTypes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("longText");
    QTest::addColumn<QString>("shortText");
    QTest::newRow("0") << 0 << "Unset"
                       << "Unset";
    QTest::newRow("1") << 1 << QStringLiteral("DHD信号") << "DHD";
    QTest::newRow("2") << 2 << QStringLiteral("AHD信号") << "AHD";
    QTest::newRow("3") << 3 << QStringLiteral("模拟视频信号") << "CV";
    QTest::newRow("4") << 4 << QStringLiteral("网络抓屏信号") << "NET";
    QTest::newRow("5") << 5 << QStringLiteral("IP视频信号") << "IPC";
    QTest::newRow("6") << 6 << QStringLiteral("音频信号") << "AUDIO";
    QTest::newRow("7") << 7 << QString() << QString();
    QTest::newRow("-1") << -1 << QString() << QString();
}

void TestCodeTables::signalTypes()
{
    QFETCH(int, code);
    QFETCH(QString, longText);
    QFETCH(QString, shortText);
    QCOMPARE(lib()->getSignalType(code), longText);
    QCOMPARE(lib()->getSimpleSignalType(code), shortText);
}

// Parsing is not the inverse of getSignalType for every code: empty text gives 0, while "Unset"
// and short texts such as "DHD" match nothing and give -1.
void TestCodeTables::signalTypeParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("Unset is unknown") << "Unset" << -1;
    QTest::newRow("DHD") << QStringLiteral("DHD信号") << 1;
    QTest::newRow("CV") << QStringLiteral("模拟视频信号") << 3;
    QTest::newRow("IPC") << QStringLiteral("IP视频信号") << 5;
    QTest::newRow("audio") << QStringLiteral("音频信号") << 6;
    QTest::newRow("short text") << "DHD" << -1;
}

void TestCodeTables::signalTypeParse()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(lib()->signalTypeParse(text), code);
}

// Codes 0 to 7 map to a brand text and parse back to themselves; any code outside that range,
// above or below, falls back to brand 7's text.
void TestCodeTables::cameraTypes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parsed"); // the text parsed back
    const QStringList texts = {QStringLiteral("未设置"),         QStringLiteral("海康威视(hik)"),
                               QStringLiteral("大华(dahua)"),    QStringLiteral("雄迈(xm)"),
                               QStringLiteral("宇视(uniview)"),  QStringLiteral("天地伟业(tiandy)"),
                               QStringLiteral("科达(kedacom)"), QStringLiteral("天视通(topsee)")};
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d", i) << i << texts.at(i) << i;
    QTest::newRow("9 gives brand 7") << 9 << texts.at(7) << 7;
    QTest::newRow("-1 gives brand 7") << -1 << texts.at(7) << 7;
}

void TestCodeTables::cameraTypes()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, parsed);
    QCOMPARE(lib()->getCameraType(code), text);
    QCOMPARE(lib()->cameraTypeParse(text), parsed);
    // Unknown text also parses to 7, and a match must be the whole text: "hik" alone is not the
    // brand 1 text "海康威视(hik)".
    QCOMPARE(lib()->cameraTypeParse(QString()), 7);
    QCOMPARE(lib()->cameraTypeParse(QStringLiteral("hik")), 7);
}

// Only codes 0 and 1 have their own names; every other code, including negative ones, reads as
// "RTP", and "RTP" parses back to 2.
void TestCodeTables::protocols_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parsed");
    QTest::newRow("0") << 0 << QStringLiteral("未设置") << 0;
    QTest::newRow("1") << 1 << "ONVIF" << 1;
    QTest::newRow("2") << 2 << "RTP" << 2;
    QTest::newRow("5") << 5 << "RTP" << 2;
    QTest::newRow("-3") << -3 << "RTP" << 2;
}

void TestCodeTables::protocols()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, parsed);
    QCOMPARE(lib()->getProtocol(code), text);
    QCOMPARE(lib()->protocolParse(text), parsed);
    // Matching is case-sensitive, so lowercase "onvif" misses code 1 and takes the fallback 2.
    QCOMPARE(lib()->protocolParse(QStringLiteral("onvif")), 2);
}

// Code 5 lies past the table and falls back to code 0's text, which parses to 0, the same as any
// unknown text.
void TestCodeTables::deviceTypes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parsed");
    QTest::newRow("0") << 0 << QStringLiteral("无") << 0;
    QTest::newRow("1") << 1 << QStringLiteral("音频输出") << 1;
    QTest::newRow("2") << 2 << QStringLiteral("IPC转发") << 2;
    QTest::newRow("3") << 3 << QStringLiteral("回显服务") << 3;
    QTest::newRow("4") << 4 << QStringLiteral("串口服务") << 4;
    QTest::newRow("5") << 5 << QStringLiteral("无") << 0;
}

void TestCodeTables::deviceTypes()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, parsed);
    QCOMPARE(lib()->getMDevType(code), text);
    QCOMPARE(lib()->mdevTypeParse(text), parsed);
    QCOMPARE(lib()->mdevTypeParse(QStringLiteral("other")), 0);
}

// Each brand 1 to 7 fills the host "cam" and channel 2 into its own template, with the main or sub
// stream chosen by the flag; brands 5, 6 and 7 leave the channel out, and brands 0 and 8 have no
// template and give an empty string.
void TestCodeTables::rtsp_data()
{
    QTest::addColumn<int>("brand");
    QTest::addColumn<bool>("mainStream");
    QTest::addColumn<QString>("url");
    QTest::newRow("1 main") << 1 << true << "rtsp://cam/h264/ch2/main/av_stream";
    QTest::newRow("1 sub") << 1 << false << "rtsp://cam/h264/ch2/sub/av_stream";
    QTest::newRow("2 main") << 2 << true << "rtsp://cam/cam/realmonitor?channel=2&subtype=0";
    QTest::newRow("2 sub") << 2 << false << "rtsp://cam/cam/realmonitor?channel=2&subtype=1";
    // The host in all three "%1" places.
    QTest::newRow("3 main") << 3 << true << "rtsp://cam/user=cam&password=cam&channel=2&stream=0.sdp?real_stream";
    QTest::newRow("3 sub") << 3 << false << "rtsp://cam/user=cam&password=cam&channel=2&stream=1.sdp?real_stream";
    QTest::newRow("4 main") << 4 << true << "rtsp://cam/media/video1";
    QTest::newRow("4 sub") << 4 << false << "rtsp://cam/media/video2";
    QTest::newRow("5 main") << 5 << true << "rtsp://cam/1";
    QTest::newRow("5 sub") << 5 << false << "rtsp://cam/2";
    QTest::newRow("6 main") << 6 << true << "rtsp://cam/id=0";
    QTest::newRow("6 sub") << 6 << false << "rtsp://cam/id=1";
    QTest::newRow("7 main") << 7 << true << "rtsp://cam/mpeg4";
    QTest::newRow("7 sub") << 7 << false << "rtsp://cam/mpeg4cif";
    QTest::newRow("0") << 0 << true << QString();
    QTest::newRow("8") << 8 << true << QString();
}

void TestCodeTables::rtsp()
{
    QFETCH(int, brand);
    QFETCH(bool, mainStream);
    QFETCH(QString, url);
    QCOMPARE(lib()->GetRtspString(brand, QStringLiteral("cam"), 2, mainStream), url);
}

// The 16-byte host field is followed by four 32-bit words: the first is left 0, then the channel 3
// and the audio and relative-mouse flags as 1 each.
void TestCodeTables::pictureBlock()
{
    QByteArray start("10.1.2.3\0\0\0\0\0\0\0\0", 16);
    SimBytes::putI32(start, 0);
    SimBytes::putI32(start, 3);
    SimBytes::putI32(start, 1);
    SimBytes::putI32(start, 1);
    QByteArray cmd = block(start);
    tagSIGNAL s;
    // A host that ends with a NUL inside its field makes the parse return 1.
    QCOMPARE(lib()->getCmdParse(s, bytes(cmd)), 1);
    QCOMPARE(QByteArray(s.host), QByteArray("10.1.2.3"));
    QCOMPARE(s.channel, 3);
    QVERIFY(s.audio);
    QVERIFY(s.relativeMouse);

    unsigned char out[256];
    // Writing the parsed signal back must reproduce all 256 bytes, zero padding included, so the
    // writer keeps the reader's field order.
    CodeTables::writeSignalBlock(s, out);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 256), cmd);
}

// A host field holding 16 bytes without a NUL makes the parse return 0 and leaves the host empty,
// but the words after it are still read: the channel comes out as 4.
void TestCodeTables::pictureHostWithoutNul()
{
    QByteArray start("255.255.255.2555", 16); // sixteen bytes, no end
    SimBytes::putI32(start, 0);
    SimBytes::putI32(start, 4);
    QByteArray cmd = block(start);
    tagSIGNAL s;
    QCOMPARE(lib()->getCmdParse(s, bytes(cmd)), 0);
    QCOMPARE(qstrnlen(s.host, sizeof s.host), size_t(0));
    QCOMPARE(s.channel, 4);
}

void TestCodeTables::cameraBlock()
{
    // Empty user and password: two zero bytes, then the brand at byte 2.
    QByteArray start = QByteArray::fromHex("0000 04 02 01 00 2a02 05 000000");
    const QByteArray mainUrl = QStringLiteral("rtsp://摄像机/1").toUtf8();
    start += char(mainUrl.size()) + mainUrl + char(0);
    QByteArray cmd = block(start);
    IPC ipc;
    lib()->getCmdParse(ipc, bytes(cmd));
    QCOMPARE(ipc.userName, QString());
    QCOMPARE(ipc.password, QString());
    // Byte 2 holds 4, byte 3 holds 2, byte 4 holds 1, bytes 6 and 7 hold 0x2a and 0x02 (554 with
    // the low byte first), and byte 8 holds the channel 5.
    QCOMPARE(int(ipc.cameraType), int(CAMERA_UNIVIEW));
    QCOMPARE(int(ipc.protocol), int(PROTOCOL_RTP));
    QCOMPARE(int(ipc.mainCodec), int(CODEC_H265));
    QCOMPARE(int(ipc.port), 554);
    QCOMPARE(int(ipc.channel), 5);
    QCOMPARE(ipc.mainUrl, QStringLiteral("rtsp://摄像机/1"));
    QCOMPARE(ipc.subUrl, QString());

    // "管理员" is 9 UTF-8 bytes for 3 characters and "pässword" is 9 bytes for 8, so the round trip
    // checks byte counts, not character counts.
    ipc.userName = QStringLiteral("管理员");
    ipc.password = QStringLiteral("pässword");
    unsigned char packed[256];
    QVERIFY(CodeTables::writeIpc(ipc, packed));
    IPC back;
    QVERIFY(CodeTables::readIpc(packed, back));
    QCOMPARE(back.userName, ipc.userName);
    QCOMPARE(back.password, ipc.password);
    QCOMPARE(back.mainUrl, ipc.mainUrl);
    QCOMPARE(int(back.port), 554);
    QCOMPARE(int(packed[0]), 9); // UTF-8 bytes, not characters
}

// Each row gives a length prefix that points past byte 256, at a different place in the block.
void TestCodeTables::cameraBlockLengthsPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("cmd");
    QTest::addColumn<QString>("userName");
    QByteArray full(256, 'u');
    full[0] = char(255); // user name of 255 bytes, password length past the end
    // Bytes 1 to 255 hold the user name, so the password length would sit at byte 256, one past
    // the end.
    QTest::newRow("password past the end") << full << QString(255, QLatin1Char('u'));
    // User "A" (length 1), an empty password, then the fixed fields from byte 3, so the main URL
    // length 0xf5 sits at byte 13 and claims bytes 14 to 258.
    QByteArray urls = block(QByteArray::fromHex("01 41 00 01 02 00 00 2a02 01 000000 f5"));
    QTest::newRow("main url past the end") << urls << "A";
    QByteArray last(256, 'x');
    last[0] = 0;
    last[1] = 0;
    last[12] = char(200); // main URL of 200 bytes ends at 212; sub URL says 120 more
    last[213] = char(120);
    QTest::newRow("sub url past the end") << last << QString();
}

void TestCodeTables::cameraBlockLengthsPastTheEnd()
{
    QFETCH(QByteArray, cmd);
    QFETCH(QString, userName);
    QCOMPARE(cmd.size(), 256);
    IPC ipc;
    // The read fails but keeps what it read before the bad length: the full user name in the first
    // row, and in every row an empty sub URL.
    QVERIFY(!CodeTables::readIpc(bytes(cmd), ipc));
    QCOMPARE(ipc.userName, userName);
    QCOMPARE(ipc.subUrl, QString());
    // The return value is not checked here; the call must only read the same block without running
    // past it.
    lib()->getCmdParse(ipc, bytes(cmd)); // the same, through the singleton, no crash
}

// With empty user and password the fixed part is 14 bytes: two name length bytes, ten bytes of
// fixed fields, and the two URL length bytes; 256 - 14 leaves 242 bytes for the URLs.
void TestCodeTables::cameraPackerRefusesWhatDoesNotFit()
{
    IPC ipc;
    ipc.mainUrl = QString(200, QLatin1Char('m'));
    ipc.subUrl = QString(42, QLatin1Char('s'));
    unsigned char out[256];
    QVERIFY(CodeTables::writeIpc(ipc, out)); // 242 bytes of text fit exactly
    ipc.subUrl += QLatin1Char('s');
    // One byte more than the 242 that fit, so the packer refuses instead of cutting.
    QVERIFY(!CodeTables::writeIpc(ipc, out));
    ipc.subUrl.clear();
    ipc.mainUrl = QString(256, QLatin1Char('m'));
    // A 256-byte main URL is refused on its own, with the sub URL empty.
    QVERIFY(!CodeTables::writeIpc(ipc, out));
}

QTEST_GUILESS_MAIN(TestCodeTables)
#include "tst_codetables.moc"
