// The picture link's reply reader on its own: answers fed whole and in
// every split, lengths at and past the bounds, refused lengths that take
// nothing further, and the storage kept for the next answer, large frames
// and a body handed over included.

#include "preview/picturereplyreader.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

QByteArray header(qint32 frameId, qint32 length, quint16 v8 = 0, quint16 v10 = 0)
{
    QByteArray h(PictureLink::HeaderSize, '\0');
    qToLittleEndian<qint32>(frameId, h.data());
    qToLittleEndian<qint32>(length, h.data() + 4);
    qToLittleEndian<quint16>(v8, h.data() + 8);
    qToLittleEndian<quint16>(v10, h.data() + 10);
    return h;
}

} // namespace

Q_DECLARE_METATYPE(PictureReplyReader::Event)

class TestPictureReplyReader : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void everySplitGivesTheSameFrame();
    void refusedLengthTakesNothingMore();
    void bodyWrittenInPlace();
    void largeStorageIsKept();
    void messages();
};

void TestPictureReplyReader::answers_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<PictureReplyReader::Event>("event");
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("gathered");
    using E = PictureReplyReader::Event;
    QTest::newRow("short header") << header(1, 5).left(15) << E::NeedMore << 15 << 0;
    QTest::newRow("no newer frame") << header(7, 0) + "tail" << E::NoFrame << 16 << 0;
    QTest::newRow("frame, next answer left alone") << header(8, 3) + "abc" + header(9, 0) << E::Frame << 19 << 3;
    QTest::newRow("body still coming") << header(8, 10) + "abcd" << E::NeedMore << 20 << 4;
    QTest::newRow("negative") << header(8, -1) + "abc" << E::Refused << 16 << 0;
    QTest::newRow("most negative") << header(8, INT_MIN) << E::Refused << 16 << 0;
    QTest::newRow("one past 4 MiB") << header(8, PictureLink::MaxBody + 1) << E::Refused << 16 << 0;
    QTest::newRow("4 MiB announced") << header(8, PictureLink::MaxBody) << E::NeedMore << 16 << 0;
}

void TestPictureReplyReader::answers()
{
    QFETCH(QByteArray, stream);
    QFETCH(PictureReplyReader::Event, event);
    QFETCH(int, used);
    QFETCH(int, gathered);
    PictureReplyReader reader;
    int took = -1;
    QCOMPARE(reader.feed(stream.constData(), stream.size(), &took), event);
    QCOMPARE(took, used);
    QCOMPARE(reader.body().size(), gathered);
}

void TestPictureReplyReader::everySplitGivesTheSameFrame()
{
    const QByteArray answer = header(42, 9, 0x1234, 0xBEEF) + "JPEGBYTES";
    for (int cut = 0; cut <= answer.size(); ++cut) {
        PictureReplyReader reader;
        int used = 0;
        QCOMPARE(reader.feed(answer.constData(), cut, &used),
                 cut == answer.size() ? PictureReplyReader::Event::Frame : PictureReplyReader::Event::NeedMore);
        QCOMPARE(used, cut);
        if (cut < answer.size()) {
            QCOMPARE(reader.wanted(), cut < 16 ? 16 - cut : answer.size() - cut);
            QCOMPARE(reader.feed(answer.constData() + cut, answer.size() - cut, &used),
                     PictureReplyReader::Event::Frame);
        }
        QCOMPARE(reader.header().frameId, 42);
        QCOMPARE(reader.header().value8, quint16(0x1234));
        QCOMPARE(reader.header().value10, quint16(0xBEEF));
        QCOMPARE(reader.body(), QByteArray("JPEGBYTES"));
        QCOMPARE(reader.wanted(), 0);
    }
}

void TestPictureReplyReader::refusedLengthTakesNothingMore()
{
    PictureReplyReader reader;
    const QByteArray h = header(3, -16);
    int used = 0;
    QCOMPARE(reader.feed(h.constData(), h.size(), &used), PictureReplyReader::Event::Refused);
    QCOMPARE(reader.header().length, -16);
    QCOMPARE(reader.wanted(), 0);
    QVERIFY(!reader.inBody());
    const QByteArray more(64, 'x');
    QCOMPARE(reader.feed(more.constData(), more.size(), &used), PictureReplyReader::Event::NeedMore);
    QCOMPARE(used, 0);
    QVERIFY(reader.body().isEmpty());
    QVERIFY(!reader.bodySpace(1));

    reader.reset();
    const QByteArray next = header(4, 0);
    QCOMPARE(reader.feed(next.constData(), next.size(), &used), PictureReplyReader::Event::NoFrame);
}

void TestPictureReplyReader::bodyWrittenInPlace()
{
    PictureReplyReader reader;
    const QByteArray h = header(5, 6);
    int used = 0;
    QCOMPARE(reader.feed(h.constData(), h.size(), &used), PictureReplyReader::Event::NeedMore);
    QVERIFY(!reader.bodySpace(7)); // more than the answer holds
    std::memcpy(reader.bodySpace(4), "abcd", 4);
    // A device that gave only two of the four bytes asked for.
    QCOMPARE(reader.commitBody(2), PictureReplyReader::Event::NeedMore);
    QCOMPARE(reader.wanted(), 4);
    std::memcpy(reader.bodySpace(4), "cdef", 4);
    QCOMPARE(reader.commitBody(4), PictureReplyReader::Event::Frame);
    QCOMPARE(reader.body(), QByteArray("abcdef"));

    // The storage serves the next answer again.
    const char* storage = reader.body().constData();
    reader.reset();
    QVERIFY(reader.body().isEmpty());
    const QByteArray next = header(6, 3) + "xyz";
    QCOMPARE(reader.feed(next.constData(), next.size(), &used), PictureReplyReader::Event::Frame);
    QCOMPARE(reader.body(), QByteArray("xyz"));
    QCOMPARE(reader.body().constData(), storage);
}

namespace {
// Feeds one whole answer with a body of `size` bytes of `fill`.
PictureReplyReader::Event feedAnswer(PictureReplyReader& reader, int size, char fill = 'j')
{
    reader.reset();
    const QByteArray answer = header(1, size) + QByteArray(size, fill);
    int used = 0;
    return reader.feed(answer.constData(), answer.size(), &used);
}
constexpr int MiB = 1024 * 1024;
} // namespace

void TestPictureReplyReader::largeStorageIsKept()
{
    PictureReplyReader reader;
    // Frames of 2 MiB, one after another, are read into the same storage.
    QCOMPARE(feedAnswer(reader, 2 * MiB), PictureReplyReader::Event::Frame);
    const void* storage = reader.body().constData();
    QCOMPARE(feedAnswer(reader, 2 * MiB), PictureReplyReader::Event::Frame);
    QCOMPARE(static_cast<const void*>(reader.body().constData()), storage);

    // The frame is handed over without a copy, for storage of the taker's
    // own, which the next answer is read into, whoever made it.
    QByteArray taken(3 * MiB, 'x');
    const void* takersStorage = taken.constData();
    reader.swapBody(taken);
    QCOMPARE(static_cast<const void*>(taken.constData()), storage);
    QCOMPARE(taken.size(), 2 * MiB);
    QCOMPARE(feedAnswer(reader, 2 * MiB, 'k'), PictureReplyReader::Event::Frame);
    QCOMPARE(static_cast<const void*>(reader.body().constData()), takersStorage);
    QCOMPARE(reader.body().at(0), 'k');
    QCOMPARE(taken.at(0), 'j'); // untouched
    // Not before the frame is whole.
    reader.reset();
    const QByteArray part = header(2, 100) + "abc";
    int used = 0;
    QCOMPARE(reader.feed(part.constData(), part.size(), &used), PictureReplyReader::Event::NeedMore);
    reader.swapBody(taken);
    QCOMPARE(static_cast<const void*>(taken.constData()), storage);

    // Room for a body announced is made at once: it is not grown, and
    // copied, as its bytes come; what was gathered is only what came.
    reader.reset();
    QByteArray fresh;
    reader.swapBody(fresh); // not a frame yet: nothing changes hands
    const QByteArray large = header(3, 3 * MiB) + QByteArray(100, 'a');
    PictureReplyReader another;
    QCOMPARE(another.feed(large.constData(), large.size(), &used), PictureReplyReader::Event::NeedMore);
    QCOMPARE(another.body().size(), 100);
    QVERIFY(another.body().capacity() >= 3 * MiB);
    const void* room = another.body().constData();
    const QByteArray rest(3 * MiB - 100, 'b');
    QCOMPARE(another.feed(rest.constData(), rest.size(), &used), PictureReplyReader::Event::Frame);
    QCOMPARE(static_cast<const void*>(another.body().constData()), room);

    // After a run of small frames the large storage is given back.
    QCOMPARE(feedAnswer(reader, 2 * MiB), PictureReplyReader::Event::Frame);
    for (int i = 0; i < 15; ++i)
        QCOMPARE(feedAnswer(reader, 1000), PictureReplyReader::Event::Frame);
    reader.reset();
    QVERIFY(reader.body().capacity() >= 2 * MiB);
    QCOMPARE(feedAnswer(reader, 1000), PictureReplyReader::Event::Frame);
    reader.reset();
    QVERIFY(reader.body().capacity() <= MiB);
}

void TestPictureReplyReader::messages()
{
    QCOMPARE(PictureLink::hello(0x0105, 0x0A07), QByteArray::fromHex("0200000005070103"));
    QCOMPARE(PictureLink::request(-2), QByteArray::fromHex("feffffff0000000000000000"));
}

QTEST_APPLESS_MAIN(TestPictureReplyReader)
#include "tst_picturereplyreader.moc"
