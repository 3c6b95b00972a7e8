// The channel block of an audio-output device: the bytes written by hand
// here, read within the block's length whatever its words claim.

#include "common/channelblock.h"

#include <QtTest>

#include <cstring>
#include <memory>

using Entries = QVector<ChannelBlock::Entry>;
// Registers Entry as a metatype so that QVector<Entry> can be a column of read_data's table and be
// compared in read.
Q_DECLARE_METATYPE(ChannelBlock::Entry)

namespace {

// Writes v as four little-endian bytes, the form the block's length and channel words take: 1
// gives 01 00 00 00, and -1 gives ff ff ff ff.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// "左" and "右" are three bytes each in UTF-8.
const QByteArray kLeft = QByteArray::fromHex("e5b7a6");
const QByteArray kRight = QByteArray::fromHex("e58fb3");

// Each entry is a length word, that many name bytes and a channel word, so the two take 4 + 3 + 4
// twice, 22 bytes.
QByteArray twoChannels()
{
    return le32(3) + kLeft + le32(1) + le32(3) + kRight + le32(2);
}

} // namespace

class TestChannelBlock : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void writeGivesTheLayout();
    void nullAndEmpty();
};

void TestChannelBlock::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<Entries>("expected");
    QTest::addColumn<bool>("complete");

    const Entries both{{QStringLiteral("左"), 1}, {QStringLiteral("右"), 2}};
    const Entries first{{QStringLiteral("左"), 1}};
    QTest::newRow("two channels") << twoChannels() << 2 << both << true;
    QTest::newRow("fewer asked than held") << twoChannels() << 1 << first << true;
    // Both held entries are still returned, but reading is incomplete since no third entry
    // follows.
    QTest::newRow("more asked than held") << twoChannels() << 3 << both << false;
    QTest::newRow("count zero") << twoChannels() << 0 << Entries() << true;
    QTest::newRow("empty name") << (le32(0) + le32(7)) << 1 << Entries{{QString(), 7}} << true;
    // The second name claims 40 bytes where only 7 remain, so only the first entry is kept.
    QTest::newRow("length past the end")
        << (le32(3) + kLeft + le32(1) + le32(40) + kRight + le32(2)) << 2 << first << false;
    QTest::newRow("negative length") << (le32(3) + kLeft + le32(1) + le32(-1) + le32(2)) << 2 << first << false;
    // A length near the top of the int range must not send the reading past the block's 11 bytes.
    QTest::newRow("huge length") << (le32(0x7FFFFFFF) + kLeft + le32(1)) << 1 << Entries() << false;
    QTest::newRow("missing channel word") << (le32(3) + kLeft + QByteArray(3, '\0')) << 1 << Entries() << false;
    // Three bytes cannot hold even one length word.
    QTest::newRow("short length word") << QByteArray(3, '\x01') << 1 << Entries() << false;
    QTest::newRow("name fills the rest, no channel") << (le32(3) + kLeft) << 1 << Entries() << false;
}

void TestChannelBlock::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(Entries, expected);
    QFETCH(bool, complete);

    // A copy of exactly the block's bytes, so that ASan sees a read past it.
    std::unique_ptr<char[]> exact(new char[size_t(bytes.size())]);
    std::memcpy(exact.get(), bytes.constData(), size_t(bytes.size()));
    // The size given is that of the exact copy, so any byte read beyond it lands outside the
    // allocation.
    const ChannelBlock::Reading reading = ChannelBlock::read(exact.get(), bytes.size(), count);
    QCOMPARE(reading.entries, expected);
    QCOMPARE(reading.complete, complete);
}

void TestChannelBlock::writeGivesTheLayout()
{
    const Entries both{{QStringLiteral("左"), 1}, {QStringLiteral("右"), 2}};
    QCOMPARE(ChannelBlock::write(both), twoChannels());
    // 22 is the 2 × (4 + 3 + 4) of twoChannels.
    QCOMPARE(ChannelBlock::write(both).size(), 22);
    QCOMPARE(ChannelBlock::write({}), QByteArray());
}

void TestChannelBlock::nullAndEmpty()
{
    // Null data with a nonzero length gives no entries and is incomplete.
    QVERIFY(ChannelBlock::read(nullptr, 8, 1).entries.isEmpty());
    QVERIFY(!ChannelBlock::read(nullptr, 8, 1).complete);
    // A negative size is refused even over valid bytes.
    QVERIFY(!ChannelBlock::read(twoChannels().constData(), -1, 1).complete);
    // The QByteArray form: an empty block asked for no entries is complete, and a negative count
    // gives none.
    QVERIFY(ChannelBlock::read(QByteArray(), 0).complete);
    QVERIFY(ChannelBlock::read(QByteArray(), -3).entries.isEmpty());
}

QTEST_APPLESS_MAIN(TestChannelBlock)
#include "tst_channelblock.moc"
