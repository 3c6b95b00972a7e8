// The frame decoder on its own: frames in any number of pieces, bad length
// words, abandoned frames skipped byte-exact, stale bytes discarded.

#include "framestream.h"

#include "simbytes.h"

#include <QtTest>

#include <cstring>

namespace {
QByteArray frame(const QByteArray& body)
{
    QByteArray out;
    SimBytes::putU32(out, quint32(body.size()));
    return out + body;
}

// Feeds `bytes` in pieces of `step`, collecting the bodies of whole frames.
QList<QByteArray> feedAll(FrameStream& s, const QByteArray& bytes, int step, int* bad = nullptr, int* skipped = nullptr)
{
    QList<QByteArray> out;
    for (int pos = 0; pos < bytes.size();) {
        const int n = qMin(step, bytes.size() - pos);
        int off = 0;
        while (off < n) {
            int used = 0;
            const FrameStream::Event ev = s.feed(bytes.constData() + pos + off, n - off, &used);
            off += used;
            if (ev == FrameStream::Event::Frame)
                out.append(s.takeBody());
            else if (ev == FrameStream::Event::BadLength && bad)
                ++*bad;
            else if (ev == FrameStream::Event::Skipped && skipped)
                ++*skipped;
        }
        pos += n;
    }
    return out;
}
// As feedAll, but the bodies are written straight into the stream's
// buffer, as the socket reader does: at most `step` bytes are there at a
// time, and each write fills only half the room it was given (a short read).
QList<QByteArray> writeAll(FrameStream& s, const QByteArray& bytes, int step, QList<quintptr>* buffers = nullptr)
{
    QList<QByteArray> out;
    for (int pos = 0; pos < bytes.size();) {
        const int there = qMin(step, bytes.size() - pos);
        FrameStream::Event ev;
        int room = 0;
        if (char* at = s.bodySpace(there, &room)) {
            const int n = (room + 1) / 2;
            std::memcpy(at, bytes.constData() + pos, size_t(n));
            ev = s.bodyWritten(n);
            pos += n;
        } else {
            int used = 0;
            ev = s.feed(bytes.constData() + pos, int(qMin<quint32>(there, s.wanted())), &used);
            pos += used;
        }
        if (ev == FrameStream::Event::Frame) {
            // A copy of its own: sharing the buffer would make the stream
            // take a fresh one for the next frame.
            out.append(QByteArray(s.body().constData(), s.body().size()));
            if (buffers)
                buffers->append(quintptr(s.body().constData()));
        }
    }
    return out;
}
} // namespace

class TestFrameStream : public QObject
{
    Q_OBJECT

private slots:
    void framesInAnyPieces_data();
    void framesInAnyPieces();
    void bodiesWrittenInPlace_data();
    void bodiesWrittenInPlace();
    void roomGrowsWithWhatCame();
    void badLengths_data();
    void badLengths();
    void oversizeSkippedStaysInFrame();
    void abandonedFrameIsSkipped();
    void discardKeepsOwedBytes();
    void discardOfPartialLengthWord();
};

void TestFrameStream::framesInAnyPieces_data()
{
    QTest::addColumn<int>("step");
    for (int step : {1, 2, 3, 5, 11, 1000})
        QTest::newRow(qPrintable(QStringLiteral("step %1").arg(step))) << step;
}

void TestFrameStream::framesInAnyPieces()
{
    QFETCH(int, step);
    FrameStream s(8, 1024);
    const QByteArray a(8, 'a'), b(300, 'b'), c(9, 'c');
    const QList<QByteArray> got = feedAll(s, frame(a) + frame(b) + frame(c), step);
    QCOMPARE(got, (QList<QByteArray>{a, b, c}));
    QVERIFY(!s.midFrame());
}

void TestFrameStream::bodiesWrittenInPlace_data()
{
    QTest::addColumn<int>("step");
    for (int step : {5, 4096, 1 << 22})
        QTest::newRow(qPrintable(QStringLiteral("step %1").arg(step))) << step;
}

void TestFrameStream::bodiesWrittenInPlace()
{
    QFETCH(int, step);
    FrameStream s(8, 4 << 20);
    // A frame larger than the first reservation, then smaller ones, then
    // one of the same size again.
    QByteArray large((5 << 20) / 4, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 251);
    const QByteArray small(9, 's'), middle(300, 'm');
    QList<quintptr> buffers;
    const QList<QByteArray> got =
        writeAll(s, frame(large) + frame(small) + frame(middle) + frame(large), step, &buffers);
    QCOMPARE(got.size(), 4);
    QVERIFY(got.at(0) == large);
    QCOMPARE(got.at(1), small);
    QCOMPARE(got.at(2), middle);
    QVERIFY(got.at(3) == large);
    QVERIFY(!s.midFrame());
    // The buffer the large frame needed served every frame after it.
    QCOMPARE(buffers.at(1), buffers.at(0));
    QCOMPARE(buffers.at(3), buffers.at(0));

    // A write that put nothing there changes nothing.
    const QByteArray tail = frame(middle);
    int used = 0;
    QCOMPARE(s.feed(tail.constData(), 4, &used), FrameStream::Event::NeedMore);
    int room = 0;
    QVERIFY(s.bodySpace(100, &room));
    QCOMPARE(room, 100);
    QCOMPARE(s.bodyWritten(0), FrameStream::Event::NeedMore);
    QCOMPARE(s.owed(), 300);
    QCOMPARE(writeAll(s, tail.mid(4), step), QList<QByteArray>{middle});
}

void TestFrameStream::roomGrowsWithWhatCame()
{
    // A length word of 60 MB and a reader that could take it all at once:
    // the room given, and the buffer behind it, follow the bytes that came.
    const int length = 60 << 20;
    FrameStream s(8, 64u << 20);
    QByteArray head;
    SimBytes::putU32(head, quint32(length));
    int used = 0;
    QCOMPARE(s.feed(head.constData(), 4, &used), FrameStream::Event::NeedMore);
    int written = 0;
    QList<int> rooms;
    while (written < 8 << 20) {
        int room = 0;
        char* at = s.bodySpace(length, &room);
        QVERIFY(at);
        QVERIFY2(room <= qMax(1 << 20, written), qPrintable(QStringLiteral("room %1 after %2").arg(room).arg(written)));
        QVERIFY(s.body().capacity() <= qMax(1 << 20, 2 * written) + 64);
        std::memset(at, 'x', size_t(room));
        QCOMPARE(s.bodyWritten(room), FrameStream::Event::NeedMore);
        written += room;
        rooms << room;
    }
    QCOMPARE(rooms, (QList<int>{1 << 20, 1 << 20, 2 << 20, 4 << 20}));
    QCOMPARE(s.owed(), qint64(length - written));
}

void TestFrameStream::badLengths_data()
{
    QTest::addColumn<quint32>("length");
    QTest::newRow("zero") << 0u;
    QTest::newRow("below minimum") << 7u;
    QTest::newRow("above maximum") << 1025u;
    QTest::newRow("negative as signed") << 0xFFFFFFFFu;
}

void TestFrameStream::badLengths()
{
    QFETCH(quint32, length);
    FrameStream s(8, 1024);
    QByteArray bytes;
    SimBytes::putU32(bytes, length);
    bytes.append(QByteArray(16, 'x'));
    int used = 0;
    QCOMPARE(s.feed(bytes.constData(), bytes.size(), &used), FrameStream::Event::BadLength);
    QCOMPARE(used, 4); // nothing after the length word was taken
    QCOMPARE(s.lastLength(), length);
}

void TestFrameStream::oversizeSkippedStaysInFrame()
{
    FrameStream s(4, 16, FrameStream::Oversize::Skip);
    int skipped = 0;
    const QByteArray big(40, 'z'), small(8, 's');
    const QList<QByteArray> got = feedAll(s, frame(big) + frame(small), 7, nullptr, &skipped);
    QCOMPARE(skipped, 1);
    QCOMPARE(got, QList<QByteArray>{small});
}

void TestFrameStream::abandonedFrameIsSkipped()
{
    FrameStream s(8, 1024);
    const QByteArray stale = frame(QByteArray(20, 's'));
    int used = 0;
    QCOMPARE(s.feed(stale.constData(), 10, &used), FrameStream::Event::NeedMore);
    QVERIFY(s.midFrame());
    s.abandon();
    QCOMPARE(s.owed(), 14);
    const QByteArray fresh(8, 'f');
    const QList<QByteArray> got = feedAll(s, stale.mid(10) + frame(fresh), 3);
    QCOMPARE(got, QList<QByteArray>{fresh});
}

void TestFrameStream::discardKeepsOwedBytes()
{
    FrameStream s(8, 1024);
    // Two whole stale frames and the first 6 bytes of a third.
    const QByteArray third = frame(QByteArray(30, '3'));
    const QByteArray stale = frame(QByteArray(8, '1')) + frame(QByteArray(12, '2')) + third.left(6);
    QVERIFY(s.discard(stale.constData(), stale.size()));
    QVERIFY(s.skipping());
    QCOMPARE(s.owed(), 28);
    const QByteArray mine(8, 'm');
    QCOMPARE(feedAll(s, third.mid(6) + frame(mine), 5), QList<QByteArray>{mine});
}

void TestFrameStream::discardOfPartialLengthWord()
{
    FrameStream s(8, 1024);
    const QByteArray stale = frame(QByteArray(12, 'x'));
    QVERIFY(s.discard(stale.constData(), 2));
    QCOMPARE(s.owed(), -1); // the length is not known yet
    const QByteArray mine(9, 'm');
    QCOMPARE(feedAll(s, stale.mid(2) + frame(mine), 4), QList<QByteArray>{mine});
}

QTEST_GUILESS_MAIN(TestFrameStream)
#include "tst_framestream.moc"
