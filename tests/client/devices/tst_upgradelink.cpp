// The firmware upload's frame and pieces, and the verdict on the device's
// answer however it arrives.

#include "devices/upgradeframe.h"
#include "devices/upgradereply.h"

#include <QtTest>

namespace {

// Writes v low byte first. For example, le32(10) gives 0A 00 00 00 and le32(5) gives 05 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// The piece sizes in which a frame of `size` bytes goes out.
QList<int> piecesOf(qint64 size)
{
    QList<int> out;
    for (qint64 at = 0; at < size;) {
        // Asks pieceAt for the next piece at each offset until the offset reaches the frame size.
        // The sum of the returned sizes therefore equals the frame size.
        const int n = UpgradeFrame::pieceAt(size, at);
        out.append(n);
        at += n;
    }
    return out;
}

} // namespace

class TestUpgradeLink : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void rebootFrame();
    void replies_data();
    void replies();
};

void TestUpgradeLink::frames_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QList<int>>("pieces");

    // A frame is the image plus an 8-byte head. An empty image is a single 8-byte piece. 20472 + 8
    // = 20480 fills exactly one piece, and 100000 + 8 = 100008 = 4 × 20480 + 18088.
    QTest::newRow("empty image") << 0 << QList<int>{8};
    QTest::newRow("one byte") << 1 << QList<int>{9};
    QTest::newRow("20472: one full piece") << 20472 << QList<int>{20480};
    QTest::newRow("20473: a piece and one byte") << 20473 << QList<int>{20480, 1};
    QTest::newRow("100000") << 100000 << QList<int>{20480, 20480, 20480, 20480, 18088};
}

void TestUpgradeLink::frames()
{
    QFETCH(int, imageSize);
    QFETCH(QList<int>, pieces);

    QByteArray image(imageSize, Qt::Uninitialized);
    // The value i * 7 + 3 wraps modulo 256 in char, which gives a varying pattern. frame.mid(8) ==
    // image then checks the copied content, not just its length.
    for (int i = 0; i < imageSize; ++i)
        image[i] = char(i * 7 + 3);
    const QByteArray frame = UpgradeFrame::build(10, image);
    QCOMPARE(frame.size(), imageSize + 8);
    // The first word is the image size plus 4, and the second is the command. For a one-byte image
    // this gives 05 00 00 00 0A 00 00 00.
    QCOMPARE(frame.left(8), le32(quint32(imageSize + 4)) + le32(10));
    QVERIFY(frame.mid(8) == image);
    QCOMPARE(piecesOf(frame.size()), pieces);
}

void TestUpgradeLink::rebootFrame()
{
    // With an empty image, command 9 yields only the head, whose length word is 4.
    QCOMPARE(UpgradeFrame::build(9, QByteArray()), QByteArray::fromHex("0400000009000000"));
}

void TestUpgradeLink::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("verdict");

    const int needMore = int(UpgradeReply::Verdict::NeedMore);
    const int accepted = int(UpgradeReply::Verdict::Accepted);
    const int refused = int(UpgradeReply::Verdict::Refused);
    QTest::newRow("nothing") << QByteArray() << needMore;
    QTest::newRow("length word only") << le32(4) << needMore;
    QTest::newRow("seven bytes") << QByteArray::fromHex("04000000000000") << needMore;
    QTest::newRow("exactly eight, status 0") << le32(4) + le32(0) << accepted;
    // Only the status word in bytes 4 to 7 decides the verdict; the length word is ignored.
    QTest::newRow("length not looked at") << le32(0xFFFFFFFF) + le32(0) << accepted;
    QTest::newRow("status 3") << le32(4) + le32(3) << refused;
    QTest::newRow("status -1") << le32(4) + le32(0xFFFFFFFF) << refused;
    QTest::newRow("status 0 and a rest") << le32(12) + le32(0) + QByteArray("V2.2.0\0\0", 8) << accepted;
    // The status is read as a full little-endian 32-bit word. Any nonzero value, here 0x01000000,
    // is refused.
    QTest::newRow("status in its high byte") << le32(4) + le32(0x01000000) << refused;
}

void TestUpgradeLink::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, verdict);

    QCOMPARE(int(UpgradeReply::evaluate(reply)), verdict);
    // Fed a byte at a time, the verdict comes with the eighth byte and the
    // reader wants nothing after it.
    UpgradeReply r;
    for (int i = 0; i < reply.size(); ++i) {
        // room() stays positive while fewer than 8 bytes have been fed and is 0 afterwards, so the
        // loop stops at the eighth byte.
        QCOMPARE(r.room() > 0, i < 8);
        if (r.room() == 0)
            break;
        r.feed(reply.constData() + i, 1);
    }
    QCOMPARE(int(r.verdict()), verdict);
    QCOMPARE(r.bytes(), reply.left(8));
    // With fewer than 8 bytes the status is -1. Otherwise it is the second word read as unsigned,
    // so FF FF FF FF gives 4294967295, not -1.
    QCOMPARE(r.status(), reply.size() >= 8 ? qint64(qFromLittleEndian<quint32>(reply.constData() + 4)) : qint64(-1));
    // Fed at once, what came with the head is kept for the log.
    UpgradeReply whole;
    QCOMPARE(int(whole.feed(reply)), verdict);
    // A single feed keeps up to MaxKept bytes, including anything after the 8-byte head.
    QCOMPARE(whole.bytes(), reply.left(UpgradeReply::MaxKept));
}

QTEST_APPLESS_MAIN(TestUpgradeLink)
#include "tst_upgradelink.moc"
