// The device records as conversion tables: function names and masks, the
// network, configuration and master records and the version text, read from
// bytes the simulated device writes with its own codec and written to bytes
// spelled out here.

#include "devicerecords.h"
#include "tessafoldmanage.h"

#include "simbytes.h"
#include "simdevice.h"

#include <QtTest>

#include <cstring>

using namespace ClientLib;

namespace {

using SimBytes::hex;

// A text field of `size` bytes holding exactly these UTF-8 bytes.
QByteArray field(const QByteArray& utf8, int size)
{
    return utf8 + QByteArray(size - utf8.size(), '\0');
}

// Decodes the text as UTF-8 before repeating it, so a character such as "网" counts as one
// character but three bytes.
QString repeat(const char* text, int times)
{
    return QString::fromUtf8(text).repeated(times);
}

// Every cell gets channel 1; row and column are cut to one byte each.
SimDevice::MasterNode cell(const char* ip, int row, int col)
{
    SimDevice::MasterNode n;
    n.ip = QString::fromLatin1(ip);
    n.channel = 1;
    n.row = quint8(row);
    n.col = quint8(col);
    return n;
}

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

} // namespace

class TestDeviceRecords : public QObject
{
    Q_OBJECT

private slots:
    void functionNames_data();
    void functionNames();
    void functionMask_data();
    void functionMask();

    void readNetCfg_data();
    void readNetCfg();
    void readingAgainKeepsOneMacText();
    void writeNetCfg_data();
    void writeNetCfg();

    void readDevCfg_data();
    void readDevCfg();
    void writeDevCfg();

    void readMaster_data();
    void readMaster();
    void masterCellAddressWithoutNul();
    void writeMasterRoundTrip();
    void writeMasterRefusals_data();
    void writeMasterRefusals();

    void readVersion_data();
    void readVersion();

    void shortRecordsLeaveOutputsAlone_data();
    void shortRecordsLeaveOutputsAlone();
};

// ------------------------------------------------------------------ functions

void TestDeviceRecords::functionNames_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("names");
    // 0x309 sets bits 0, 3, 8 and 9, and the names come in display order, not bit order: bit 8's
    // name comes before bit 3's.
    QTest::newRow("0x309") << 0x309 << QStringList{"视频输入", "预览转发", "主控", "KVM"};
    // Bit 7 has no name and is dropped; 0xFFFF gives exactly the nine named bits, and bits 10 to
    // 15 name nothing.
    QTest::newRow("unnamed bit") << 0x080 << QStringList{};
    QTest::newRow("none") << 0 << QStringList{};
    QTest::newRow("all, in display order")
        << 0xFFFF
        << QStringList{"视频输入", "视频输出", "数据服务器", "IPC服务器", "预览转发", "主控", "KVM", "音频输出", "音频输入"};
    QTest::newRow("audio out before audio in") << 0x030 << QStringList{"音频输出", "音频输入"};
    QTest::newRow("high bits only") << 0xFC00 << QStringList{};
}

void TestDeviceRecords::functionNames()
{
    QFETCH(int, mask);
    QFETCH(QStringList, names);
    QCOMPARE(lib()->GetFunction(quint16(mask)), names);
}

void TestDeviceRecords::functionMask_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("mask");
    // Names are matched whole and case-sensitively; unknown names add no bit and a repeated name
    // sets its bit once.
    QTest::newRow("unknown name adds nothing") << QStringList{"主控", "KVM", "other"} << 0x208;
    QTest::newRow("empty") << QStringList{} << 0;
    QTest::newRow("case matters") << QStringList{"kvm", "ipc服务器"} << 0;
    QTest::newRow("repeat") << QStringList{"主控", "主控"} << 0x008;
    // The nine names give bits 0 to 6, 8 and 9, which is 0x37F, whatever order the list is in.
    QTest::newRow("all nine")
        << QStringList{"音频输入", "音频输出", "KVM", "主控", "预览转发", "IPC服务器", "数据服务器", "视频输出", "视频输入"}
        << 0x37F;
}

void TestDeviceRecords::functionMask()
{
    QFETCH(QStringList, names);
    QFETCH(int, mask);
    QCOMPARE(lib()->GetFuncMask(names), mask);
    // The device's own table reads the names the same way.
    QCOMPARE(int(SimDevice::functionBits(names)), mask);
}

// ------------------------------------------------------------ network record

void TestDeviceRecords::readNetCfg_data()
{
    // The address field is 20 bytes and the further-address field 60 bytes; the MAC text is
    // lowercase hex pairs joined by dashes.
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("extraIps");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("macText");

    QTest::newRow("address then NULs") << "192.168.1.20" << "" << hex("001A2B3C4D5E") << "00-1a-2b-3c-4d-5e";
    QTest::newRow("address filling its field") << "192.168.100.200:8204" << "" << hex("FFFFFFFFFFFF")
                                               << "ff-ff-ff-ff-ff-ff";
    // Six three-byte characters and two ASCII: 20 bytes, no NUL.
    QTest::newRow("multi-byte text filling its field") << repeat("网", 6) + "ab" << "" << hex("000000000001")
                                                       << "00-00-00-00-00-01";
    // Twenty three-byte characters fill the 60-byte field with no NUL.
    QTest::newRow("further addresses, 60 bytes")
        << "10.0.0.1" << repeat("一", 20) << hex("0A0B0C0D0E0F") << "0a-0b-0c-0d-0e-0f";
}

void TestDeviceRecords::readNetCfg()
{
    QFETCH(QString, ip);
    QFETCH(QString, extraIps);
    QFETCH(QByteArray, mac);
    QFETCH(QString, macText);

    SimDevice::Network n;
    n.ip = ip;
    n.gateway = QStringLiteral("192.168.1.1");
    n.mask = QStringLiteral("255.255.255.0");
    n.extraIps = extraIps;
    n.mac = mac;
    n.speed = 100;
    NET_SDK::NETCFG cfg;
    QVERIFY(DeviceRecords::readNetCfg(SimDevice::networkRecord(n), &cfg));
    QCOMPARE(cfg.ip, ip);
    QCOMPARE(cfg.gateway, n.gateway);
    QCOMPARE(cfg.mask, n.mask);
    QCOMPARE(cfg.extraIps, extraIps);
    QCOMPARE(cfg.mac, mac);
    QCOMPARE(cfg.macText, macText);
    QCOMPARE(cfg.speed, 100);
}

// Reading the same record twice must give one MAC text, so readNetCfg replaces macText rather than
// adding to it.
void TestDeviceRecords::readingAgainKeepsOneMacText()
{
    SimDevice::Network n;
    n.mac = hex("001A2B3C4D5E");
    const QByteArray record = SimDevice::networkRecord(n);
    NET_SDK::NETCFG cfg;
    QVERIFY(DeviceRecords::readNetCfg(record, &cfg));
    QVERIFY(DeviceRecords::readNetCfg(record, &cfg));
    QCOMPARE(cfg.macText, QStringLiteral("00-1a-2b-3c-4d-5e"));
}

void TestDeviceRecords::writeNetCfg_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("extraIps");
    QTest::addColumn<QByteArray>("mac");
    // The written record has three 20-byte address fields, then these 60 and 6 bytes.
    QTest::addColumn<QByteArray>("ipField");    // 20 bytes
    QTest::addColumn<QByteArray>("extraField"); // 60 bytes
    QTest::addColumn<QByteArray>("macField");   // 6 bytes

    const QByteArray zeroMac(6, '\0');
    QTest::newRow("plain") << "192.168.1.20" << "" << hex("001A2B3C4D5E") << field("192.168.1.20", 20)
                           << field("", 60) << hex("001A2B3C4D5E");
    // Text of exactly 20 bytes fills the field with no NUL after it.
    QTest::newRow("20 bytes, no terminator") << "192.168.100.200:8204" << "" << zeroMac
                                             << QByteArray("192.168.100.200:8204") << field("", 60) << zeroMac;
    // 19 ASCII bytes and a three-byte character: the character does not fit
    // and is left out whole.
    QTest::newRow("character at the 20-byte cut")
        << repeat("1", 19) + "网" << "" << zeroMac << field(QByteArray(19, '1'), 20) << field("", 60) << zeroMac;
    QTest::newRow("multi-byte text filling 20 bytes")
        << repeat("网", 6) + "ab" << "" << zeroMac << (repeat("网", 6) + "ab").toUtf8() << field("", 60) << zeroMac;
    QTest::newRow("35 bytes of further addresses")
        << "1.2.3.4" << "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4" << zeroMac << field("1.2.3.4", 20)
        << field("10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4", 60) << zeroMac;
    // 20 three-byte characters are 60 bytes; a 21st would cut the field.
    QTest::newRow("character at the 60-byte cut")
        << "" << repeat("一", 21) << zeroMac << field("", 20) << repeat("一", 20).toUtf8() << zeroMac;
    // 59 bytes and a three-byte character make 62, so the character is left out whole and one NUL
    // pads the field to 60.
    QTest::newRow("59 ASCII and a character")
        << "" << repeat("a", 59) + "一" << zeroMac << field("", 20) << field(QByteArray(59, 'a'), 60) << zeroMac;
    // A MAC shorter than six bytes is padded with zeros, and a longer one keeps only its first six
    // bytes.
    QTest::newRow("short MAC padded") << "" << "" << hex("0102") << field("", 20) << field("", 60)
                                      << hex("010200000000");
    QTest::newRow("long MAC cut") << "" << "" << hex("0102030405060708") << field("", 20) << field("", 60)
                                  << hex("010203040506");
}

void TestDeviceRecords::writeNetCfg()
{
    QFETCH(QString, ip);
    QFETCH(QString, extraIps);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, ipField);
    QFETCH(QByteArray, extraField);
    QFETCH(QByteArray, macField);

    NET_SDK::NETCFG cfg;
    cfg.ip = ip;
    cfg.gateway = QStringLiteral("192.168.1.1");
    cfg.mask = QStringLiteral("255.255.255.0");
    cfg.extraIps = extraIps;
    // macText is never sent; only the raw mac bytes go into the record.
    cfg.macText = QStringLiteral("not sent");
    cfg.mac = mac;
    cfg.speed = 1000;

    // 20 + 20 + 20 + 60 + 6 bytes of fields, then 2 flag bytes and a 4-byte speed, make 132 bytes.
    QByteArray expected = ipField + field("192.168.1.1", 20) + field("255.255.255.0", 20) + extraField + macField;
    expected += hex("00 01"); // reserved, then the flag of a save
    SimBytes::putU32(expected, 1000);
    QCOMPARE(expected.size(), 132);
    QCOMPARE(DeviceRecords::writeNetCfg(cfg), expected);
}

// ------------------------------------------------------ configuration record

void TestDeviceRecords::readDevCfg_data()
{
    // inputType is the low byte of the word and reserved2 the high byte.
    QTest::addColumn<int>("byte4to7");   // as a little-endian word
    QTest::addColumn<QList<int>>("fields"); // inputType, inputCount, outputCount, reserved2

    QTest::newRow("plain") << 0x00020101 << QList<int>{1, 1, 2, 0};
    // 0x7F80FF00 gives the bytes 00, FF, 80, 7F, which read as signed bytes 0, -1, -128 and 127.
    QTest::newRow("0xFF is -1") << int(0x7F80FF00) << QList<int>{0, -1, -128, 127};
}

void TestDeviceRecords::readDevCfg()
{
    QFETCH(int, byte4to7);
    QFETCH(QList<int>, fields);

    SimDevice::Config c;
    // reserved is a 16-bit field, and the function mask 0x309 must come back as the same four
    // names that GetFunction gives.
    c.reserved = -2;
    c.functions = 0x309;
    c.inputType = qint8(byte4to7 & 0xFF);
    c.inputCount = qint8((byte4to7 >> 8) & 0xFF);
    c.outputCount = qint8((byte4to7 >> 16) & 0xFF);
    c.reserved2 = qint8((byte4to7 >> 24) & 0xFF);
    for (int i = 0; i < 24; ++i)
        c.reserved3[i] = char(0xA0 + i);

    NET_SDK::DEVCFG cfg;
    // A stale name list must be replaced, not added to.
    cfg.functions = QStringList{"stale"};
    QVERIFY(DeviceRecords::readDevCfg(SimDevice::configRecord(c), &cfg));
    QCOMPARE(cfg.reserved, qint16(-2));
    QCOMPARE(cfg.functions, (QStringList{"视频输入", "预览转发", "主控", "KVM"}));
    QCOMPARE(QList<int>({cfg.inputType, cfg.inputCount, cfg.outputCount, cfg.reserved2}), fields);
    QCOMPARE(QByteArray(cfg.reserved3, 24), c.reserved3);
}

// The expected bytes: 0x1234 low byte first, the mask 0x0208 from "主控" and "KVM" with "other"
// dropped, INPUT_VGA as 02, -1 as FF, 300 & 0xFF = 44 = 0x2C, the 7, then 24 zero bytes in place
// of reserved3.
void TestDeviceRecords::writeDevCfg()
{
    NET_SDK::DEVCFG cfg;
    cfg.reserved = 0x1234;
    cfg.functions = QStringList{"主控", "KVM", "other"};
    cfg.inputType = NET_SDK::INPUT_VGA;
    cfg.inputCount = -1;
    cfg.outputCount = 300; // only the low byte travels
    cfg.reserved2 = 7;
    std::memset(cfg.reserved3, 0x55, sizeof cfg.reserved3); // never sent back
    QCOMPARE(DeviceRecords::writeDevCfg(cfg), hex("3412 0802 02 FF 2C 07") + QByteArray(24, '\0'));
}

// ------------------------------------------------------------- master record

void TestDeviceRecords::readMaster_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("extras");
    QTest::newRow("extra entries only") << 0 << 2;
    QTest::newRow("nodes only") << 4 << 0;
    QTest::newRow("both") << 2 << 1;
    QTest::newRow("neither") << 0 << 0;
    // 255 is the largest node count one byte holds.
    QTest::newRow("a full byte of nodes") << 255 << 0;
}

void TestDeviceRecords::readMaster()
{
    QFETCH(int, nodes);
    QFETCH(int, extras);

    QList<SimDevice::MasterNode> cells;
    // Cells run sixteen to a row: cell i sits at row i / 16, column i % 16, so the 255th lands at
    // row 15, column 14.
    for (int i = 0; i < nodes; ++i)
        cells.append(cell("192.168.1.100", i / 16, i % 16));
    QList<QByteArray> extra;
    for (int i = 0; i < extras; ++i)
        extra.append(QByteArray(28, char('x' + i)));
    // The numbers after the two 1s give the wall position, its rows and columns and the unit size,
    // in the order the checks below read them.
    const QByteArray record = SimDevice::masterRecord(1, 1, 2, 3, 4, 5, 1920, 1080, cells, extra);

    tagMASTER_RESOURCE m;
    // readMaster appends the nodes it reads to the list, so the node already there makes the size
    // nodes + 1.
    m.nodes.append(NODE()); // appended to, not replaced
    QVERIFY(DeviceRecords::readMaster(record, &m));
    QCOMPARE(int(m.wallType), 1);
    QCOMPARE(int(m.hdmiOut), 1);
    QCOMPARE(int(m.nodeCount), nodes);
    QCOMPARE(int(m.extraCount), extras);
    QCOMPARE(int(m.geometry.posRow), 2);
    QCOMPARE(int(m.geometry.posCol), 3);
    QCOMPARE(int(m.geometry.rows), 4);
    QCOMPARE(int(m.geometry.cols), 5);
    QCOMPARE(int(m.geometry.unitWidth), 1920);
    QCOMPARE(int(m.geometry.unitHeight), 1080);
    QCOMPARE(m.nodes.size(), nodes + 1);
    QCOMPARE(m.extra.size(), extras);
    if (nodes > 0) {
        const NODE& last = m.nodes.last();
        QCOMPARE(QString::fromLatin1(last.ip), QStringLiteral("192.168.1.100"));
        QCOMPARE(int(last.channel), 1);
        QCOMPARE(int(last.row), (nodes - 1) / 16);
        QCOMPARE(int(last.col), (nodes - 1) % 16);
    }
    for (int i = 0; i < extras; ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.extra.at(i).bytes), 28), extra.at(i));
}

void TestDeviceRecords::masterCellAddressWithoutNul()
{
    // The second of two cells is 28 bytes without a NUL: its address field
    // must not run on into the bytes after it.
    QByteArray record = SimDevice::masterRecord(0, 0, 1, 1, 1, 2, 1920, 1080,
                                                {cell("10.0.0.1", 0, 0), cell("10.0.0.2", 0, 1)}, {});
    // Overwrites the second cell, which starts one entry after the head, with 28 'A' bytes and no
    // NUL.
    record.replace(DeviceRecords::kMasterHead + DeviceRecords::kMasterEntry, DeviceRecords::kMasterEntry,
                   QByteArray(DeviceRecords::kMasterEntry, 'A'));
    tagMASTER_RESOURCE m;
    QVERIFY(DeviceRecords::readMaster(record, &m));
    QCOMPARE(m.nodes.size(), 2);
    QCOMPARE(QString::fromLatin1(m.nodes.at(0).ip), QStringLiteral("10.0.0.1"));
    const NODE& bad = m.nodes.at(1);
    // The reader forces a NUL into the address field, so the 'A' bytes read back as an empty
    // address.
    QVERIFY(std::memchr(bad.ip, 0, sizeof bad.ip));
    QCOMPARE(QString::fromLatin1(bad.ip), QString());
    QCOMPARE(int(bad.row), int('A')); // the rest of the cell as it came
}

void TestDeviceRecords::writeMasterRoundTrip()
{
    // What a wall page does: load, replace the wall's part, save; the kept
    // fields and the extra entries travel back unchanged.
    QByteArray record = SimDevice::masterRecord(0, 0, 1, 1, 1, 1, 1920, 1080, {cell("10.0.0.9", 0, 0)},
                                                {QByteArray(28, 'e')});
    // Bytes 0, 1, 4 and 5 get values the simulator never writes, to show that the writer sends
    // back what the reader kept.
    record[0] = char(0x11);
    record[1] = char(0x22);
    record[4] = char(0x33);
    record[5] = char(0x44);
    tagMASTER_RESOURCE m;
    QVERIFY(DeviceRecords::readMaster(record, &m));
    QByteArray out;
    QVERIFY(DeviceRecords::writeMaster(m, &out));
    QCOMPARE(out, record);

    // Fewer entries counted than listed: the first ones go.
    m.nodes.append(m.nodes.first());
    // The extra copy is past nodeCount, so only the first counted node is written and the output
    // stays the same.
    QVERIFY(DeviceRecords::writeMaster(m, &out));
    QCOMPARE(out, record);
}

void TestDeviceRecords::writeMasterRefusals_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("nodeCount");
    QTest::addColumn<int>("extras");
    QTest::addColumn<int>("extraCount");
    QTest::addColumn<QString>("why");

    // 256 cells would go out as a count of 0: refused, not wrapped.
    QTest::newRow("256 nodes") << 256 << 0 << 0 << 0 << "过多";
    // 300 cut to a byte is 44, so this row checks the list's size, not only the stored count.
    QTest::newRow("300 nodes counted as 44") << 300 << 44 << 0 << 0 << "过多";
    QTest::newRow("256 extra entries") << 0 << 0 << 256 << 0 << "过多";
    QTest::newRow("count beyond the list") << 3 << 4 << 0 << 0 << "不符";
    QTest::newRow("extra count beyond the list") << 0 << 0 << 1 << 2 << "不符";
}

void TestDeviceRecords::writeMasterRefusals()
{
    QFETCH(int, nodes);
    QFETCH(int, nodeCount);
    QFETCH(int, extras);
    QFETCH(int, extraCount);
    QFETCH(QString, why);

    tagMASTER_RESOURCE m;
    m.nodes.resize(nodes);
    m.nodeCount = quint8(nodeCount);
    m.extra.resize(extras);
    m.extraCount = quint8(extraCount);
    // The refusal must log a warning that names the master configuration and its reason; QtTest
    // fails the test if that message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("主控配置.*%1").arg(why)));
    QByteArray out("untouched");
    QVERIFY(!DeviceRecords::writeMaster(m, &out));
    // A refused write leaves the output buffer as it was.
    QCOMPARE(out, QByteArray("untouched"));
}

// -------------------------------------------------------------- version text

void TestDeviceRecords::readVersion_data()
{
    // The version field is 24 bytes; every CR and LF is dropped, wherever it stands.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    QTest::newRow("line break and NULs") << field("V2.0.1\r\n", 24) << "V2.0.1";
    QTest::newRow("breaks inside") << field("V2.\n1.7\r", 24) << "V2.1.7";
    // This string is exactly 24 bytes, so it is taken whole without a NUL.
    QTest::newRow("24 bytes, no NUL") << QByteArray("V2.1.7-build-20240101-xy") << "V2.1.7-build-20240101-xy";
    QTest::newRow("UTF-8") << field("V2.1.7 测试版", 24) << "V2.1.7 测试版";
    // Bytes after the 24-byte field are ignored.
    QTest::newRow("more bytes than the field") << (field("V1", 24) + "trailing") << "V1";
}

void TestDeviceRecords::readVersion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    QString out;
    QVERIFY(DeviceRecords::readVersion(bytes, &out));
    QCOMPARE(out, version);
}

// -------------------------------------------------------------- short records

void TestDeviceRecords::shortRecordsLeaveOutputsAlone_data()
{
    // Each row is one byte short of what its reader needs, or shorter still: 132 bytes for the
    // network record, 32 for configuration, the 20-byte master head plus 28 per entry, and 24 for
    // the version.
    QTest::addColumn<int>("record"); // 0 network, 1 configuration, 2 master, 3 version
    QTest::addColumn<QByteArray>("bytes");

    SimDevice::Network n;
    n.ip = QStringLiteral("1.2.3.4");
    QTest::newRow("network, 131 bytes") << 0 << SimDevice::networkRecord(n).left(131);
    QTest::newRow("configuration, 31 bytes") << 1 << SimDevice::configRecord(SimDevice::Config()).left(31);
    QTest::newRow("master head, 19 bytes") << 2 << QByteArray(19, '\0');
    const QByteArray master = SimDevice::masterRecord(0, 0, 1, 1, 1, 2, 1, 1, {cell("1.1.1.1", 0, 0)},
                                                      {QByteArray(28, 'e')});
    QTest::newRow("master, one entry byte missing") << 2 << master.left(master.size() - 1);
    // The two count bytes at 6 and 7 claim 255 nodes and 255 extra entries, 510 entries of 28
    // bytes, but the record ends at the 20-byte head.
    QTest::newRow("master counts 255 + 255, nothing after the head")
        << 2 << (hex("00000000 0000 FFFF") + QByteArray(12, '\0'));
    QTest::newRow("version, 23 bytes") << 3 << QByteArray(23, 'V');
    QTest::newRow("empty") << 0 << QByteArray();
}

// Every failed read must leave its output fields as they were: no partial node or extra entry
// appended and no MAC text filled in.
void TestDeviceRecords::shortRecordsLeaveOutputsAlone()
{
    QFETCH(int, record);
    QFETCH(QByteArray, bytes);

    switch (record) {
    case 0: {
        NET_SDK::NETCFG cfg;
        cfg.ip = QStringLiteral("kept");
        QVERIFY(!DeviceRecords::readNetCfg(bytes, &cfg));
        QCOMPARE(cfg.ip, QStringLiteral("kept"));
        QVERIFY(cfg.macText.isEmpty());
        break;
    }
    case 1: {
        NET_SDK::DEVCFG cfg;
        cfg.functions = QStringList{"kept"};
        QVERIFY(!DeviceRecords::readDevCfg(bytes, &cfg));
        QCOMPARE(cfg.functions, QStringList{"kept"});
        break;
    }
    case 2: {
        tagMASTER_RESOURCE m;
        m.hdmiOut = 9;
        QVERIFY(!DeviceRecords::readMaster(bytes, &m));
        QCOMPARE(int(m.hdmiOut), 9);
        QVERIFY(m.nodes.isEmpty());
        QVERIFY(m.extra.isEmpty());
        break;
    }
    default: {
        QString version = QStringLiteral("kept");
        QVERIFY(!DeviceRecords::readVersion(bytes, &version));
        QCOMPARE(version, QStringLiteral("kept"));
    }
    }
}

QTEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_devicerecords.moc"
