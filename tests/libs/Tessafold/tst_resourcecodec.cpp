// The resource records' wire form against byte images built from the
// record tables with the simulated installation's own codec: each record
// is written to its image and read back from it, every shorter prefix of an
// image fails cleanly, and absurd counts are refused before anything is
// allocated for them. Also the multi-function device's owned buffer.

#include "resourcecodec.h"
#include "tessafoldmanage.h"

#include "simbytes.h"

#include <QtTest>

using namespace ClientLib;
using namespace SimBytes;

Q_DECLARE_METATYPE(ClientLib::SIGNAL_RESOURCE)

namespace {

const QUuid kId(0x11223344, 0x5566, 0x7788, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01);
const QUuid kOther(0xA1A2A3A4, 0xB1B2, 0xC1C2, 1, 2, 3, 4, 5, 6, 7, 8);

// [u32 length][16 id][u32 N][N bytes] with the length the tables give.
QByteArray head(quint32 length, const QUuid& id, const QByteArray& nameUtf8)
{
    QByteArray out;
    putU32(out, length);
    putUuid(out, id);
    putU32(out, quint32(nameUtf8.size()));
    return out + nameUtf8;
}

QByteArray block(char fill)
{
    QByteArray b(256, '\0');
    for (int i = 0; i < 256; i += 7)
        b[i] = fill;
    return b;
}

SIGNAL_RESOURCE signalRecord(const QString& name, int type, char fill)
{
    SIGNAL_RESOURCE s;
    s.id = kId;
    s.name = name;
    s.signalType = type;
    const QByteArray b = block(fill);
    memcpy(s.cmd, b.constData(), 256);
    return s;
}

NODE node(const char* ip, quint8 master, quint8 channel, quint8 row, quint8 col)
{
    NODE n;
    qstrncpy(n.ip, ip, sizeof n.ip);
    n.master = master;
    n.channel = channel;
    n.row = row;
    n.col = col;
    return n;
}

QByteArray nodeImage(const char* ip, quint8 master, quint8 channel, quint8 row, quint8 col)
{
    QByteArray out;
    putFixed(out, QString::fromLatin1(ip), 20);
    putU8(out, master);
    putU8(out, channel);
    putU8(out, row);
    putU8(out, col);
    return out + QByteArray(4, '\0');
}

tagWALL_RESOURCE wallRecord()
{
    tagWALL_RESOURCE w;
    w.id = kId;
    w.name = QStringLiteral("大屏");
    w.parentId = ROOT_WALL_GROUP_ID;
    w.geometry.posRow = 1;
    w.geometry.posCol = 2;
    w.geometry.rows = 2;
    w.geometry.cols = 2;
    w.geometry.unitWidth = 1920;
    w.geometry.unitHeight = 1080;
    w.geometry.reserved = 7;
    w.wallType = WALL_TYPE_SEAT;
    w.nodeCount = 4;
    w.nodes = {node("10.0.0.21", 1, 0, 0, 0), node("10.0.0.31", 0, 1, 0, 1), node("", 0, 255, 1, 0),
               node("10.0.0.32", 0, 0, 1, 1)};
    return w;
}

QByteArray wallImage()
{
    const QByteArray name = QStringLiteral("大屏").toUtf8();
    QByteArray out = head(quint32(name.size() + 60 + 4 * 28), kId, name);
    putUuid(out, QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    putU8(out, 1);
    putU8(out, 2);
    putU8(out, 2);
    putU8(out, 2);
    putU16(out, 1920);
    putU16(out, 1080);
    putI32(out, 7);
    putU8(out, 1);
    out.append(QByteArray(3, '\0'));
    putU32(out, 4);
    out += nodeImage("10.0.0.21", 1, 0, 0, 0) + nodeImage("10.0.0.31", 0, 1, 0, 1)
        + nodeImage("", 0, 255, 1, 0) + nodeImage("10.0.0.32", 0, 0, 1, 1);
    return out;
}

QByteArray audioChannels()
{
    QByteArray ext;
    putText(ext, QStringLiteral("大厅广播"));
    putU32(ext, 1);
    putText(ext, QStringLiteral("走廊"));
    putU32(ext, 3);
    return ext;
}

MDEV_RESOURCE deviceRecord(const QByteArray& ext)
{
    MDEV_RESOURCE d;
    d.id = kId;
    d.name = QStringLiteral("功放");
    qstrncpy(d.ip, "10.0.0.38", sizeof d.ip);
    d.mdevType = MDEV_AUDIO_OUT;
    d.channelCount = 2;
    d.setExt(ext);
    return d;
}

QByteArray deviceImage(const QByteArray& ext)
{
    const QByteArray name = QStringLiteral("功放").toUtf8();
    QByteArray out = head(quint32(name.size() + 52 + ext.size()), kId, name);
    putFixed(out, QStringLiteral("10.0.0.38"), 20);
    putU8(out, 1);
    putU8(out, 2);
    out.append(QByteArray(2, '\0'));
    putU32(out, quint32(ext.size()));
    return out + ext;
}

USER_RESOURE userRecord()
{
    USER_RESOURE u;
    u.id = kId;
    u.name = QStringLiteral("值班员");
    u.password = QStringLiteral("密码pw");
    u.level = USER_LEVEL_USER;
    u.reservedId = kOther;
    return u;
}

QByteArray userImage()
{
    const QByteArray name = QStringLiteral("值班员").toUtf8();
    const QByteArray pw = QStringLiteral("密码pw").toUtf8();
    QByteArray out = head(quint32(name.size() + pw.size() + 48), kId, name);
    putU32(out, quint32(pw.size()));
    out += pw;
    putU32(out, 2);
    putUuid(out, kOther);
    return out;
}

ACCESS_RESOURCE accessRecord()
{
    ACCESS_RESOURCE a;
    a.id = kId;
    a.userId = kId;
    a.signalRights = {{kOther, RIGHTS_FULL}, {kId, RIGHTS_NORMAL | RIGHT_TEMP_DISPLAY}};
    ACCESS_WALL w;
    w.wallId = kOther;
    w.startRow = 0;
    w.startCol = 1;
    w.endRow = 2;
    w.endCol = 3;
    a.wallRights = {w};
    a.modeRights = {};
    a.audioRights = {{kOther, 4}};
    return a;
}

QByteArray accessImage()
{
    QByteArray out = head(56 + 20 * 3 + 24, kId, QByteArray());
    putUuid(out, kId);
    putU32(out, 2);
    putUuid(out, kOther);
    putI32(out, 0x07);
    putUuid(out, kId);
    putI32(out, 0x11);
    putU32(out, 1);
    putUuid(out, kOther);
    for (int v : {0, 1, 2, 3})
        putU16(out, quint16(v));
    putU32(out, 0);
    putU32(out, 1);
    putUuid(out, kOther);
    putI32(out, 4);
    return out;
}

MODE_RESOURCE modeRecord()
{
    MODE_RESOURCE m;
    m.id = kId;
    m.name = QStringLiteral("日常");
    m.wallId = kOther;
    m.ownerId = kId;
    MODE_WININFO w;
    w.signalId = kOther;
    w.rect = {-10, 20, 1920, 1080};
    w.winId = 9;
    w.signalType = SIGTYPE_IPC;
    m.windows = {w};
    VRTQAUDIO a;
    a.signalId = kOther;
    a.userId = kId;
    a.channel = 2;
    a.param = 0x80 | 40;
    a.reserved = 0;
    m.audios = {a};
    return m;
}

QByteArray modeImage()
{
    const QByteArray name = QStringLiteral("日常").toUtf8();
    QByteArray out = head(quint32(name.size() + 64 + 44 * 2), kId, name);
    putUuid(out, kOther);
    putUuid(out, kId);
    putU32(out, 1);
    putUuid(out, kOther);
    putI32(out, -10);
    putI32(out, 20);
    putU32(out, 1920);
    putU32(out, 1080);
    putI32(out, 0);
    putU32(out, 9);
    putI32(out, 5);
    putU32(out, 1);
    putUuid(out, kOther);
    putUuid(out, kId);
    putI32(out, 2);
    putI32(out, 0xA8);
    putI32(out, 0);
    return out;
}

tagGROUP_RESOURCE groupRecord()
{
    tagGROUP_RESOURCE g;
    g.id = kId;
    g.name = QStringLiteral("会议");
    g.leafKind = RES_WALL;
    g.childCount = 2;
    g.children = {{kOther, 1}, {kId, 0}};
    return g;
}

QByteArray groupImage(bool children)
{
    const QByteArray name = QStringLiteral("会议").toUtf8();
    QByteArray out = head(quint32(name.size() + 32 + (children ? 40 : 0)), kId, name);
    putU32(out, 1);
    putU32(out, 2);
    if (children) {
        putUuid(out, kOther);
        putU32(out, 1);
        putUuid(out, kId);
        putU32(out, 0);
    }
    return out;
}

// Reads one record of type T from the image; the reader must end exactly at
// its end, and writing the record again must give the same bytes.
template <typename T>
void roundTrip(const QByteArray& image)
{
    WireReader r(image);
    T back;
    QVERIFY(ResourceCodec::read(r, back));
    QCOMPARE(r.pos(), image.size());
    QCOMPARE(ResourceCodec::write(back), image);
}

// Every prefix shorter than the image fails and never reads past it.
template <typename T>
void everyPrefixFails(const QByteArray& image)
{
    for (int n = 0; n < image.size(); ++n) {
        const QByteArray cut = image.left(n);
        WireReader r(cut.constData(), cut.size());
        T rec;
        QVERIFY2(!ResourceCodec::read(r, rec), qPrintable(QStringLiteral("prefix %1").arg(n)));
        QVERIFY(!r.ok());
        QVERIFY(r.pos() <= n);
    }
}

} // namespace

class TestResourceCodec : public QObject
{
    Q_OBJECT

private slots:
    void signalImages_data();
    void signalImages();
    void cameraSourceIsFollowedByTheNextRecord();
    void recordImages();
    void groupForms();
    void truncatedRecordsFail();
    void namesCutAtNulForSomeKinds();
    void addressFieldsWithoutNul();
    void absurdCounts_data();
    void absurdCounts();
    void listsAreAllOrNothing();
    void deviceCopiesOwnTheirBytes();
    void audioRoutes();
    void rawRecordImages();
    void singletonReadersMoveTheOffset();
};

void TestResourceCodec::signalImages_data()
{
    QTest::addColumn<SIGNAL_RESOURCE>("record");
    QTest::addColumn<QByteArray>("image");

    // Three Chinese characters are nine UTF-8 bytes: N counts bytes.
    const QByteArray chinese = QStringLiteral("信号一").toUtf8();
    QTest::newRow("DHD, Chinese name") << signalRecord(QStringLiteral("信号一"), SIGTYPE_DHD, 'a')
                                       << head(9 + 284, kId, chinese) + QByteArray::fromHex("01000000")
                                              + block('a');
    QTest::newRow("camera carries its block twice")
        << signalRecord(QStringLiteral("ABCD"), SIGTYPE_IPC, 'c')
        << head(544, kId, "ABCD") + QByteArray::fromHex("05000000") + block('c') + block('c');
    QTest::newRow("empty name") << signalRecord(QString(), SIGTYPE_UNSET, 0)
                                << head(284, kId, QByteArray()) + QByteArray(4 + 256, '\0');
}

void TestResourceCodec::signalImages()
{
    QFETCH(SIGNAL_RESOURCE, record);
    QFETCH(QByteArray, image);
    QCOMPARE(ResourceCodec::write(record), image);
    QCOMPARE(int(SimBytes::u32(image, 0)), image.size());
    roundTrip<SIGNAL_RESOURCE>(image);
}

void TestResourceCodec::cameraSourceIsFollowedByTheNextRecord()
{
    QByteArray payload;
    putU32(payload, 2);
    payload += ResourceCodec::write(signalRecord(QStringLiteral("ABCD"), SIGTYPE_IPC, 'x'));
    payload += ResourceCodec::write(signalRecord(QStringLiteral("后一个"), SIGTYPE_CV, 'y'));
    payload += "surplus";
    QVector<SIGNAL_RESOURCE*> out;
    QVERIFY(ResourceCodec::readList(payload, out));
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.at(1)->name, QStringLiteral("后一个"));
    QCOMPARE(out.at(1)->signalType, int(SIGTYPE_CV));
    QCOMPARE(out.at(1)->cmd[0], uchar('y'));
    QCOMPARE(out.at(0)->kind, int(RES_SIGNAL));
    QCOMPARE(out.at(0)->length, 0); // the readers keep no length but the user's
    qDeleteAll(out);
}

void TestResourceCodec::recordImages()
{
    QCOMPARE(ResourceCodec::write(wallRecord()), wallImage());
    roundTrip<tagWALL_RESOURCE>(wallImage());
    QCOMPARE(ResourceCodec::write(deviceRecord(audioChannels())), deviceImage(audioChannels()));
    roundTrip<MDEV_RESOURCE>(deviceImage(audioChannels()));
    // Without extra data: N + 52 and nothing after the extLen word.
    QCOMPARE(ResourceCodec::write(deviceRecord(QByteArray())), deviceImage(QByteArray()));
    roundTrip<MDEV_RESOURCE>(deviceImage(QByteArray()));
    QCOMPARE(ResourceCodec::write(userRecord()), userImage());
    roundTrip<USER_RESOURE>(userImage());
    QCOMPARE(ResourceCodec::write(accessRecord()), accessImage());
    roundTrip<ACCESS_RESOURCE>(accessImage());
    QCOMPARE(ResourceCodec::write(modeRecord()), modeImage());
    roundTrip<MODE_RESOURCE>(modeImage());

    // The user reader alone keeps the received length.
    const QByteArray user = userImage();
    WireReader r(user);
    USER_RESOURE u;
    QVERIFY(ResourceCodec::read(r, u));
    QCOMPARE(u.length, userImage().size());
    QCOMPARE(u.password, QStringLiteral("密码pw"));
    QCOMPARE(u.reservedId, kOther);

    const QByteArray bare = deviceImage(QByteArray());
    WireReader rm(bare);
    MDEV_RESOURCE d;
    QVERIFY(ResourceCodec::read(rm, d));
    QCOMPARE(d.ext, nullptr);
    QCOMPARE(d.extLen, 0);
}

void TestResourceCodec::groupForms()
{
    const tagGROUP_RESOURCE g = groupRecord();
    QCOMPARE(ResourceCodec::write(g, ResourceCodec::GroupForm::WithChildren), groupImage(true));
    QCOMPARE(ResourceCodec::write(g, ResourceCodec::GroupForm::NoChildren), groupImage(false));
    // Sized as if the children were there, that tail zero.
    QByteArray zeroTail = groupImage(false) + QByteArray(40, '\0');
    zeroTail.replace(0, 4, QByteArray::fromHex("4e000000")); // 6 + 32 + 40
    QCOMPARE(ResourceCodec::write(g, ResourceCodec::GroupForm::ZeroTail), zeroTail);

    const QByteArray image = groupImage(true);
    WireReader r(image);
    tagGROUP_RESOURCE back;
    QVERIFY(ResourceCodec::read(r, back));
    QCOMPARE(back.children.size(), 2);
    QCOMPARE(back.children.at(0).id, kOther);
    QCOMPARE(back.children.at(0).isGroup, 1);
    QCOMPARE(ResourceCodec::write(back, ResourceCodec::GroupForm::WithChildren), groupImage(true));
}

void TestResourceCodec::truncatedRecordsFail()
{
    everyPrefixFails<SIGNAL_RESOURCE>(ResourceCodec::write(signalRecord("ABCD", SIGTYPE_IPC, 'c')));
    everyPrefixFails<tagWALL_RESOURCE>(wallImage());
    everyPrefixFails<MDEV_RESOURCE>(deviceImage(audioChannels()));
    everyPrefixFails<USER_RESOURE>(userImage());
    everyPrefixFails<ACCESS_RESOURCE>(accessImage());
    everyPrefixFails<MODE_RESOURCE>(modeImage());
    everyPrefixFails<tagGROUP_RESOURCE>(groupImage(true));
}

void TestResourceCodec::namesCutAtNulForSomeKinds()
{
    const QByteArray name("ab\0cd", 5);
    QByteArray sig = head(5 + 284, kId, name) + QByteArray(260, '\0');
    WireReader rs(sig);
    SIGNAL_RESOURCE s;
    QVERIFY(ResourceCodec::read(rs, s));
    QCOMPARE(s.name, QStringLiteral("ab"));

    QByteArray acc = head(5 + 56, kId, name) + QByteArray(16 + 16, '\0');
    WireReader ra(acc);
    ACCESS_RESOURCE a;
    QVERIFY(ResourceCodec::read(ra, a));
    QCOMPARE(a.name, QString::fromUtf8(name.constData(), name.size()));
    QCOMPARE(a.name.size(), 5);
}

void TestResourceCodec::addressFieldsWithoutNul()
{
    QByteArray image = wallImage();
    const int firstCell = image.size() - 4 * 28;
    image.replace(firstCell, 20, QByteArray(20, '7')); // no NUL in the cell's address
    WireReader r(image);
    tagWALL_RESOURCE w;
    QVERIFY(ResourceCodec::read(r, w));
    QCOMPARE(w.nodes.size(), 4);
    QCOMPARE(QByteArray(w.nodes.at(0).ip), QByteArray()); // cleared, not unterminated
    QCOMPARE(w.nodes.at(0).master, quint8(1));
    QCOMPARE(QByteArray(w.nodes.at(1).ip), QByteArray("10.0.0.31"));

    QByteArray dev = deviceImage(QByteArray());
    dev.replace(4 + 16 + 4 + 6, 20, QByteArray(20, '9'));
    WireReader rd(dev);
    MDEV_RESOURCE d;
    QVERIFY(ResourceCodec::read(rd, d));
    QCOMPARE(QByteArray(d.ip), QByteArray());
}

void TestResourceCodec::absurdCounts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("image");

    auto patched = [](QByteArray image, int at, quint32 v) {
        QByteArray word;
        putU32(word, v);
        return image.replace(at, 4, word);
    };
    const int wallCount = wallImage().size() - 4 * 28 - 4;
    QTest::newRow("wall nodeCount huge") << int(RES_WALL) << patched(wallImage(), wallCount, 0x7FFFFFFF);
    QTest::newRow("wall nodeCount negative") << int(RES_WALL) << patched(wallImage(), wallCount, 0xFFFFFFFF);
    QTest::newRow("wall nodeCount one too many") << int(RES_WALL) << patched(wallImage(), wallCount, 5);
    const int extAt = 4 + 16 + 4 + 6 + 24;
    QTest::newRow("extLen negative") << int(RES_MDEV) << patched(deviceImage(audioChannels()), extAt, 0x80000000);
    QTest::newRow("extLen past the end") << int(RES_MDEV)
                                         << patched(deviceImage(audioChannels()), extAt, audioChannels().size() + 1);
    QTest::newRow("name length huge") << int(RES_USER) << patched(userImage(), 20, 0xFFFFFFF0);
    QTest::newRow("password length huge") << int(RES_USER) << patched(userImage(), 24 + 9, 0x40000000);
    QTest::newRow("access signal count huge") << int(RES_ACCESS) << patched(accessImage(), 24 + 16, 0x10000000);
    QTest::newRow("mode window count huge") << int(RES_MODE) << patched(modeImage(), 24 + 6 + 32, 0x0FFFFFFF);
    QTest::newRow("childCount huge") << int(RES_GROUP) << patched(groupImage(true), 24 + 6 + 4, 0x7FFFFFFF);
    QTest::newRow("childCount negative") << int(RES_GROUP) << patched(groupImage(true), 24 + 6 + 4, 0xFFFFFFFE);
}

void TestResourceCodec::absurdCounts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, image);
    WireReader r(image);
    bool ok = true;
    switch (kind) {
    case RES_WALL: { tagWALL_RESOURCE w; ok = ResourceCodec::read(r, w); break; }
    case RES_MDEV: { MDEV_RESOURCE d; ok = ResourceCodec::read(r, d); break; }
    case RES_USER: { USER_RESOURE u; ok = ResourceCodec::read(r, u); break; }
    case RES_ACCESS: { ACCESS_RESOURCE a; ok = ResourceCodec::read(r, a); break; }
    case RES_MODE: { MODE_RESOURCE m; ok = ResourceCodec::read(r, m); break; }
    case RES_GROUP: { tagGROUP_RESOURCE g; ok = ResourceCodec::read(r, g); break; }
    }
    QVERIFY(!ok);
    QVERIFY(!r.ok());
}

void TestResourceCodec::listsAreAllOrNothing()
{
    QVector<USER_RESOURE*> out{new USER_RESOURE};
    QByteArray payload;
    putU32(payload, 0);
    QVERIFY(ResourceCodec::readList(payload, out)); // n = 0: true, nothing appended
    QCOMPARE(out.size(), 1);

    // A count the payload cannot hold is refused before any allocation.
    payload.clear();
    putU32(payload, 0xFFFFFFFF);
    payload += userImage();
    QVERIFY(!ResourceCodec::readList(payload, out));
    QCOMPARE(out.size(), 1);

    // Two announced, one and a half there: nothing appended.
    payload.clear();
    putU32(payload, 2);
    payload += userImage() + userImage().left(30);
    QVERIFY(!ResourceCodec::readList(payload, out));
    QCOMPARE(out.size(), 1);

    QVERIFY(!ResourceCodec::readList(QByteArray("\1\0", 2), out));
    qDeleteAll(out);
}

void TestResourceCodec::deviceCopiesOwnTheirBytes()
{
    // Records pass by value; each copy frees only its own buffer (ASan
    // reports a double free or a use after free here otherwise).
    MDEV_RESOURCE* original = new MDEV_RESOURCE(deviceRecord(audioChannels()));
    MDEV_RESOURCE copy = *original;
    MDEV_RESOURCE assigned;
    assigned = copy;
    QVERIFY(copy.ext != original->ext);
    QVERIFY(assigned.ext != copy.ext);
    delete original;
    QCOMPARE(copy.extBytes(), audioChannels());
    QCOMPARE(assigned.extLen, audioChannels().size());
    QCOMPARE(ResourceCodec::write(assigned), deviceImage(audioChannels()));
    const MDEV_RESOURCE& same = assigned;
    assigned = same; // self-assignment keeps the bytes
    QCOMPARE(assigned.extBytes(), audioChannels());
    assigned.setExt(QByteArray());
    QCOMPARE(assigned.ext, nullptr);
    QCOMPARE(assigned.extLen, 0);
}

void TestResourceCodec::audioRoutes()
{
    QByteArray payload;
    putU32(payload, 3);
    for (int i = 0; i < 3; ++i) {
        putUuid(payload, kOther);
        putUuid(payload, i == 1 ? kId : kOther);
        putI32(payload, i);
        putI32(payload, 0x80 | (10 * i));
        putI32(payload, -1);
    }
    QVector<VRTQAUDIO> out(1);
    QVERIFY(ResourceCodec::readAudioList(payload, QUuid(), out));
    QCOMPARE(out.size(), 4); // the old entry stays in front
    QCOMPARE(out.at(3).param, 0x80 | 20);
    QVector<VRTQAUDIO> mine;
    QVERIFY(ResourceCodec::readAudioList(payload, kId, mine));
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.at(0).channel, 1);
    // More announced than sent: nothing appended.
    QVERIFY(!ResourceCodec::readAudioList(payload.left(payload.size() - 1), QUuid(), mine));
    QCOMPARE(mine.size(), 1);
}

void TestResourceCodec::rawRecordImages()
{
    tagWININFO win;
    win.signalType = SIGTYPE_DHD;
    win.winId = 0x01020304;
    win.rect = {-2, 3, 640, 480};
    win.userId = kId;
    win.signalId = kOther;
    win.cmd[0] = 'h';
    const QByteArray image = ResourceCodec::rawImage(win);
    QByteArray expected;
    putI32(expected, 1);
    putU32(expected, 0x01020304);
    putI32(expected, -2);
    putI32(expected, 3);
    putU32(expected, 640);
    putU32(expected, 480);
    putI32(expected, 0);
    putUuid(expected, kId);
    putI32(expected, 0);
    putUuid(expected, kOther);
    expected += 'h' + QByteArray(255, '\0');
    QCOMPARE(image, expected);

    tagCHANGEWININFO change;
    change.signalType = 5;
    change.winId = 7;
    change.signalId = kId;
    QByteArray expectedChange;
    putI32(expectedChange, 5);
    putU32(expectedChange, 7);
    putUuid(expectedChange, kId);
    expectedChange += QByteArray(256, '\0');
    QCOMPARE(ResourceCodec::rawImage(change), expectedChange);

    WireReader r(expected);
    tagWININFO back;
    QVERIFY(ResourceCodec::readRaw(r, back));
    QCOMPARE(back.rect.x, -2);
    QCOMPARE(back.signalId, kOther);
    WireReader shortReader(expected.left(319));
    QVERIFY(!ResourceCodec::readRaw(shortReader, back));
}

void TestResourceCodec::singletonReadersMoveTheOffset()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    QByteArray data = QByteArray("xx") + userImage() + wallImage();
    int offset = 2;
    const USER_RESOURE u = lib->userResParse(offset, data);
    QCOMPARE(u.name, QStringLiteral("值班员"));
    QCOMPARE(offset, 2 + userImage().size());
    const tagWALL_RESOURCE w = lib->wallResParse(offset, data);
    QCOMPARE(w.nodes.size(), 4);
    QCOMPARE(offset, data.size());

    // A record that does not fit: a default record, and the offset at the end.
    QByteArray cut = modeImage().left(70);
    offset = 0;
    const MODE_RESOURCE m = lib->sceneModeResParse(offset, cut);
    QVERIFY(m.name.isEmpty());
    QCOMPARE(offset, cut.size());
    offset = -5;
    QVERIFY(lib->signalResParse(offset, data).name.isEmpty());

    QByteArray geometry = wallImage().mid(24 + 6 + 16, 12);
    offset = 0;
    QCOMPARE(int(lib->videowallParse(offset, geometry).unitHeight), 1080);
    QCOMPARE(offset, 12);
    const QByteArray cells = wallImage().right(4 * 28);
    QCOMPARE(lib->nodeParse(cells, 4).size(), 4);
    QVERIFY(lib->nodeParse(cells, 5).isEmpty());
    QVERIFY(lib->nodeParse(cells, -1).isEmpty());
}

QTEST_GUILESS_MAIN(TestResourceCodec)
#include "tst_resourcecodec.moc"
