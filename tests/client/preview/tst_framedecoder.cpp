// The size a preview frame is decoded at: the smallest of libjpeg's fast
// reductions that covers the place; the decode giving exactly that size in
// the format the tiles paint, for frames of every colour space, baseline or
// progressive; when a kept frame is worth decoding again for a place that
// grew; frames that are damaged; the limits every frame is held to: size,
// working memory, scans, decode time, and the owner's stop; the pause that
// failed frames cost their client; the turns all decoders share, given to
// the clients that spent least lately and, for clients whose frames failed,
// only two at once; the window's processor, lent only while its thread
// idles; and the working memory the turns keep.

#include "preview/framedecoder.h"

#include "simjpeg.h"
#include "simpreviewnode.h"

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SimJpeg::Encoding)
Q_DECLARE_METATYPE(SimJpeg::Colour)

namespace {

// A blue picture whose top-left quarter is yellow.
QImage quarterPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(QRect(QPoint(0, 0), size / 2), Qt::yellow);
    return image;
}

QByteArray jpegOf(QSize size, SimJpeg::Colour colour = SimJpeg::Colour::YCbCr)
{
    SimJpeg::Encoding encoding;
    encoding.colour = colour;
    encoding.quality = 75;
    return SimJpeg::encode(quarterPicture(size), encoding);
}

QByteArray sharedHostileFrame(const char* name)
{
    QFile file(QDir(QStringLiteral(VELMORANT_HOSTILE_FRAMES)).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Refused at once for the memory it would take: 96 MiB of coefficients.
// Each call gives other bytes: a comment that counts.
QByteArray refusedFrame()
{
    static int count = 0;
    QByteArray frame = SimJpeg::craft({4096, 4096}, 3, true);
    const QByteArray number = QByteArray::number(++count);
    return frame.left(2) + QByteArray("\xFF\xFE\x00", 3) + char(2 + number.size()) + number + frame.mid(2);
}

// A frame that, with the limits lifted, decodes for minutes.
QByteArray endlessFrame()
{
    return SimJpeg::craft({2048, 2048}, 1, true, 100 * 1000);
}

// The limits lifted so that only a stop ends a decode; no pause.
FrameDecoder::Limits lifted()
{
    FrameDecoder::Limits limits;
    limits.scans = 1000 * 1000 * 1000;
    limits.decodeMs = 1000 * 1000 * 1000;
    limits.refusalPauseMs = 0;
    return limits;
}

constexpr qint64 Ms = 1000 * 1000; // in nanoseconds

// A decoder decoding on a thread of its own once started, until its frame
// is done or it is stopped. `spentNs`, when given: its client decoded a
// small frame before (a client known to be good), and then spent this
// much.
class Decoding
{
public:
    Decoding(const QByteArray& frame, qint64 spentNs = -1)
        : m_decoder(&m_stop)
    {
        if (spentNs >= 0) {
            m_decoder.keep(jpegOf(QSize(16, 16)));
            m_decoder.decode(QSize());
            m_decoder.charge(spentNs);
        }
        m_decoder.keep(frame);
        m_frame = frame;
    }
    ~Decoding()
    {
        stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    void start()
    {
        m_thread = std::thread([this] {
            m_decoder.decode(QSize(100, 60));
            m_threadCpuNs = FrameDecoder::threadCpuNs();
            m_done = true;
        });
    }
    // The processor time its thread had taken when decode() came back.
    qint64 threadCpuNs() const { return m_threadCpuNs; }
    void stop()
    {
        m_stop = true;
        FrameDecoder::stopRaised();
    }
    bool done() const { return m_done; }
    // Read once done.
    FrameDecoder::Outcome outcome() const { return m_decoder.outcome(); }
    // Decodes started, one before included.
    int decodes() const { return m_decoder.decodes(); }
    bool suspect() const { return m_decoder.suspect(); }
    qint64 charged() const { return m_decoder.cpuCharged(); }
    // Before it starts: its client spent this much besides.
    void charge(qint64 ns) { m_decoder.charge(ns); }
    // Before it starts: a frame decoded, on this thread, that is refused
    // after `ms` of decoding.
    void decodeCostlyFrame(int ms)
    {
        const FrameDecoder::Limits before = FrameDecoder::limits();
        FrameDecoder::Limits limits = before;
        limits.decodeMs = ms;
        FrameDecoder::setLimits(limits);
        m_decoder.keep(endlessFrame());
        m_decoder.decode(QSize());
        FrameDecoder::setLimits(before);
        m_decoder.keep(m_frame);
    }
    // Before it starts: one more small frame decoded, at once.
    void decodeSmallFrame()
    {
        const QByteArray frame = m_frame;
        m_decoder.keep(jpegOf(QSize(16, 16)));
        m_decoder.decode(QSize());
        m_decoder.keep(frame);
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_threadCpuNs{0};
    QByteArray m_frame;
    FrameDecoder m_decoder;
    std::thread m_thread;
};

using Decodings = std::vector<std::unique_ptr<Decoding>>;

// Every turn held by a decode that only a stop ends, of clients known to
// be good.
bool holdEveryTurn(Decodings& holders)
{
    for (int i = 0; i < FrameDecoder::decodesAtOnce(); ++i) {
        holders.push_back(std::make_unique<Decoding>(endlessFrame(), 0));
        holders.back()->start();
    }
    return QTest::qWaitFor([] { return FrameDecoder::decodesUnderWay() == FrameDecoder::decodesAtOnce(); }, 20000);
}

constexpr qint64 MiB = 1024 * 1024;

} // namespace

class TestFrameDecoder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void decodeSize_data();
    void decodeSize();
    void decodedAtThatSize_data();
    void decodedAtThatSize();
    void inkAsQtReadsIt_data();
    void inkAsQtReadsIt();
    void grownPlaces();
    void picturesShownAreNotOverwritten();
    void threePicturesTakeTurns();
    void failedFramesCostTheirClient();
    void alternatingFramesStayPaused();
    void aFailureStartsTheGoodRunAgain();
    void badFrames_data();
    void badFrames();
    void limits_data();
    void limits();
    void decodeTimeIsLimited();
    void decodeTimeLimitByDefault();
    void overTimeIsTriedOnceMore();
    void stopEndsADecode();
    void decodesAtOnceFollowTheAffinity();
    void aStoppedWaiterLeavesTheTurns();
    void turnsGoFirstToWhoSpentLeast();
    void aRestBuysNoMoreThanAFewMilliseconds();
    void oneWaiterIsWokenPerTurn();
    void cheapWaitingDecodesGoOnAtOnce_data();
    void cheapWaitingDecodesGoOnAtOnce();
    void theWindowsIdleProcessorIsLent();
    void aBusyWindowsThreadKeepsItsProcessor();
    void busyDecodersShareTheirTimeEqually();
    void failedFramesShareTwoTurns();
    void memoryIsKeptBetweenDecodes();
    void memoryIsGivenBack_data();
    void memoryIsGivenBack();
};

void TestFrameDecoder::cleanup()
{
    FrameDecoder::setLimits(FrameDecoder::Limits());
}

void TestFrameDecoder::decodeSize_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("no place known") << QSize(640, 360) << QSize() << QSize(640, 360);
    QTest::newRow("empty place") << QSize(640, 360) << QSize(0, 0) << QSize(80, 45);
    QTest::newRow("an eighth") << QSize(640, 360) << QSize(80, 45) << QSize(80, 45);
    QTest::newRow("a pixel more") << QSize(640, 360) << QSize(81, 45) << QSize(160, 90);
    QTest::newRow("a quarter") << QSize(640, 360) << QSize(150, 60) << QSize(160, 90);
    QTest::newRow("a half") << QSize(640, 360) << QSize(200, 180) << QSize(320, 180);
    QTest::newRow("more than half") << QSize(640, 360) << QSize(321, 10) << QSize(640, 360);
    QTest::newRow("taller than half") << QSize(640, 360) << QSize(10, 181) << QSize(640, 360);
    QTest::newRow("larger than the frame") << QSize(640, 360) << QSize(1000, 800) << QSize(640, 360);
    // Operation screen tiles and a window on 1920 x 1080 frames.
    QTest::newRow("full HD tile") << QSize(1920, 1080) << QSize(236, 117) << QSize(240, 135);
    QTest::newRow("full HD window") << QSize(1920, 1080) << QSize(700, 400) << QSize(960, 540);
    // libjpeg rounds a reduction that does not come out whole up.
    QTest::newRow("480 x 270, quarter") << QSize(480, 270) << QSize(100, 68) << QSize(120, 68);
    QTest::newRow("480 x 270, one row more") << QSize(480, 270) << QSize(100, 69) << QSize(240, 135);
    QTest::newRow("1366 x 768, eighth") << QSize(1366, 768) << QSize(171, 96) << QSize(171, 96);
}

void TestFrameDecoder::decodeSize()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, place);
    QFETCH(QSize, decoded);
    QCOMPARE(FrameDecoder::decodeSize(frame, place), decoded);
}

void TestFrameDecoder::decodedAtThatSize_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<SimJpeg::Encoding>("encoding");
    using SimJpeg::Colour;
    const auto with = [](Colour colour, bool progressive = false) {
        SimJpeg::Encoding encoding;
        encoding.colour = colour;
        encoding.progressive = progressive;
        return encoding;
    };
    QTest::newRow("eighth of 640 x 360") << QSize(640, 360) << QSize(60, 40) << with(Colour::YCbCr);
    QTest::newRow("quarter of 480 x 270") << QSize(480, 270) << QSize(100, 60) << with(Colour::YCbCr);
    QTest::newRow("half of 1920 x 1080") << QSize(1920, 1080) << QSize(900, 500) << with(Colour::YCbCr);
    QTest::newRow("whole") << QSize(480, 270) << QSize(400, 200) << with(Colour::YCbCr);
    QTest::newRow("grey") << QSize(640, 360) << QSize(100, 60) << with(Colour::Grey);
    QTest::newRow("RGB") << QSize(640, 360) << QSize(100, 60) << with(Colour::Rgb);
    QTest::newRow("CMYK, quarter") << QSize(640, 360) << QSize(100, 60) << with(Colour::Cmyk);
    QTest::newRow("CMYK, whole") << QSize(200, 120) << QSize() << with(Colour::Cmyk);
    QTest::newRow("YCCK, eighth") << QSize(640, 360) << QSize(60, 40) << with(Colour::Ycck);
    QTest::newRow("progressive, quarter") << QSize(640, 360) << QSize(100, 60) << with(Colour::YCbCr, true);
    QTest::newRow("progressive grey, half") << QSize(640, 360) << QSize(300, 150) << with(Colour::Grey, true);
    QTest::newRow("progressive CMYK, eighth") << QSize(640, 360) << QSize(60, 40) << with(Colour::Cmyk, true);
    SimJpeg::Encoding restarts = with(Colour::YCbCr);
    restarts.restartRows = 1;
    QTest::newRow("restart markers") << QSize(640, 360) << QSize(100, 60) << restarts;
    SimJpeg::Encoding wide = with(Colour::YCbCr);
    wide.sampling = {{4, 1}, {1, 1}, {1, 1}};
    QTest::newRow("4:1:1 sampling") << QSize(640, 360) << QSize(100, 60) << wide;
    SimJpeg::Encoding scans = with(Colour::YCbCr, true);
    scans.scans = FrameDecoder::Limits().scans;
    QTest::newRow("progressive, as many scans as allowed") << QSize(640, 360) << QSize(100, 60) << scans;
}

void TestFrameDecoder::decodedAtThatSize()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, place);
    QFETCH(SimJpeg::Encoding, encoding);
    const QByteArray jpeg = SimJpeg::encode(quarterPicture(frame), encoding);
    QVERIFY(!jpeg.isEmpty());
    FrameDecoder decoder;
    decoder.keep(jpeg);
    QVERIFY(decoder.waiting());
    const QImage image = decoder.decode(place);
    QVERIFY2(!image.isNull(), qPrintable(decoder.failure()));
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Decoded);
    QVERIFY(!decoder.waiting());
    QCOMPARE(image.size(), FrameDecoder::decodeSize(frame, place));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // The picture, not a blank: the top-left quarter is yellow, the rest
    // blue; grey keeps the yellow lighter than the blue.
    const QColor corner = image.pixelColor(image.width() / 8, image.height() / 8);
    const QColor rest = image.pixelColor(image.width() * 7 / 8, image.height() * 7 / 8);
    if (encoding.colour == SimJpeg::Colour::Grey) {
        QVERIFY2(corner.red() == corner.blue() && corner.red() > 180, qPrintable(corner.name()));
        QVERIFY2(rest.red() == rest.blue() && rest.red() < 120, qPrintable(rest.name()));
    } else {
        QVERIFY2(near(corner, Qt::yellow, 40), qPrintable(corner.name()));
        QVERIFY2(near(rest, QColor(40, 90, 160), 40), qPrintable(rest.name()));
    }
}

void TestFrameDecoder::inkAsQtReadsIt_data()
{
    QTest::addColumn<SimJpeg::Colour>("colour");
    QTest::newRow("CMYK") << SimJpeg::Colour::Cmyk;
    QTest::newRow("YCCK") << SimJpeg::Colour::Ycck;
}

void TestFrameDecoder::inkAsQtReadsIt()
{
    // Ink is stored inverted, as Adobe's writers store it; whole, the
    // pixels are those that Qt's own reader makes of the frame.
    QFETCH(SimJpeg::Colour, colour);
    SimJpeg::Encoding encoding;
    encoding.colour = colour;
    const QByteArray jpeg = SimJpeg::encode(SimJpeg::scene(QSize(320, 180)), encoding);
    const QImage qt = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!qt.isNull());
    FrameDecoder decoder;
    decoder.keep(jpeg);
    const QImage ours = decoder.decode(QSize());
    QCOMPARE(ours.size(), qt.size());
    QCOMPARE(ours, qt);
}

void TestFrameDecoder::grownPlaces()
{
    FrameDecoder decoder;
    QVERIFY(!decoder.smallerThan(QSize(100, 100))); // nothing decoded
    decoder.keep(jpegOf(QSize(640, 360)));
    QVERIFY(!decoder.smallerThan(QSize(100, 100))); // kept, not decoded
    QCOMPARE(decoder.decode(QSize(100, 60)).size(), QSize(160, 90));
    QVERIFY(!decoder.smallerThan(QSize(100, 60)));
    QVERIFY(!decoder.smallerThan(QSize(160, 90)));
    QVERIFY(decoder.smallerThan(QSize(161, 90)));
    QVERIFY(decoder.smallerThan(QSize(10, 91)));
    QVERIFY(decoder.smallerThan(QSize())); // no place: whole
    QCOMPARE(decoder.decode(QSize()).size(), QSize(640, 360));
    QVERIFY(!decoder.smallerThan(QSize(2000, 2000))); // whole already
    // A new frame is not decoded yet.
    decoder.keep(jpegOf(QSize(640, 360)));
    QVERIFY(decoder.waiting());
    QVERIFY(!decoder.smallerThan(QSize(2000, 2000)));
    // A refused frame is not decoded again for a larger place.
    decoder.keep(SimJpeg::craft(QSize(4096, 4096), 3, true));
    QVERIFY(decoder.decode(QSize(100, 60)).isNull());
    QVERIFY(!decoder.waiting());
    QVERIFY(!decoder.smallerThan(QSize(2000, 2000)));
    decoder.clear();
    QVERIFY(!decoder.hasFrame());

    // A frame taken over is kept in its own storage, and the storage of the
    // one before is handed back for the next; a cleared frame's storage too
    // (a link rebuilt sends frames of the same size again).
    FrameDecoder taker;
    QByteArray frame = jpegOf(QSize(640, 360));
    frame.reserve(2 * 1024 * 1024);
    const void* storage = frame.constData();
    taker.take(frame);
    QVERIFY(taker.waiting());
    QCOMPARE(taker.decode(QSize(100, 60)).size(), QSize(160, 90));
    taker.clear();
    QVERIFY(!taker.hasFrame());
    QByteArray next = jpegOf(QSize(640, 360));
    taker.take(next);
    QCOMPARE(static_cast<const void*>(next.constData()), storage);
    QVERIFY(next.capacity() >= 2 * 1024 * 1024);
}

void TestFrameDecoder::picturesShownAreNotOverwritten()
{
    // Two frames of one size and different colours.
    const auto frameOf = [](const QColor& colour) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        return SimPreviewNode::encodeJpeg(image, 90);
    };
    FrameDecoder decoder;
    decoder.keep(frameOf(Qt::red));
    QImage shown = decoder.decode(QSize());
    const uchar* first = shown.constBits();
    // While a tile holds the picture, the next frame goes elsewhere.
    decoder.keep(frameOf(Qt::blue));
    QImage next = decoder.decode(QSize());
    QVERIFY(next.constBits() != first);
    QVERIFY(QColor(shown.pixel(80, 45)).red() > 200);
    QVERIFY(QColor(next.pixel(80, 45)).blue() > 200);
    // Once the tile has let go of the first, it is decoded into again.
    shown = next;
    next = QImage();
    decoder.keep(frameOf(Qt::green));
    const QImage third = decoder.decode(QSize());
    QCOMPARE(third.constBits(), first);
    QVERIFY(QColor(third.pixel(80, 45)).green() > 200);
    QVERIFY(QColor(shown.pixel(80, 45)).blue() > 200);
}

void TestFrameDecoder::threePicturesTakeTurns()
{
    // The places show one picture and a newer one is on its way to them,
    // replaced by each newer still: three pictures serve, whenever the
    // places take what came.
    const QByteArray frame = jpegOf(QSize(160, 90));
    FrameDecoder decoder;
    QImage shown;
    QImage onItsWay;
    QSet<const uchar*> pictures;
    for (int i = 0; i < 12; ++i) {
        decoder.keep(frame);
        onItsWay = decoder.decode(QSize());
        pictures.insert(onItsWay.constBits());
        if (i % 3 == 2) {
            shown = onItsWay;
            onItsWay = QImage();
        }
    }
    QCOMPARE(pictures.size(), 3);
}

void TestFrameDecoder::failedFramesCostTheirClient()
{
    FrameDecoder::Limits limits;
    limits.refusalPauseMs = 60 * 1000;
    FrameDecoder::setLimits(limits);
    {
        // After a refusal the newest frame waits, whatever it is, and
        // nothing is decoded until the pause is over.
        FrameDecoder decoder;
        QVERIFY(decoder.due());
        decoder.keep(refusedFrame());
        QVERIFY(decoder.decode(QSize(100, 60)).isNull());
        QVERIFY(!decoder.due());
        decoder.keep(jpegOf(QSize(64, 32)));
        QVERIFY(decoder.decode(QSize(100, 60)).isNull());
        QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Deferred);
        QVERIFY(decoder.waiting());
        QCOMPARE(decoder.decodes(), 1);
    }
    limits.refusalPauseMs = 10;
    limits.longestRefusalPauseMs = 80;
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    QCOMPARE(decoder.pauseMs(), 0);
    // Refused frames, each of other bytes: the pause doubles with each, up
    // to the longest.
    for (int pause : {10, 20, 40, 80, 80}) {
        QTRY_VERIFY(decoder.due());
        decoder.keep(refusedFrame());
        QVERIFY(decoder.decode(QSize(100, 60)).isNull());
        QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Refused);
        QCOMPARE(decoder.pauseMs(), pause);
    }
    QCOMPARE(decoder.refusals(), 5);
    QCOMPARE(decoder.decodes(), 5);


    // Four good decodes make up for one failed frame: the pause steps back
    // after each four, and the client is in good standing after 4 x 4.
    const int level = decoder.penaltyLevel();
    QCOMPARE(level, 4);
    for (int pause : {80, 80, 80, 40, 40, 40, 40, 20, 20, 20, 20, 10, 10, 10, 10, 0}) {
        QTRY_VERIFY(decoder.due());
        decoder.keep(jpegOf(QSize(64, 32)));
        QVERIFY2(!decoder.decode(QSize(100, 60)).isNull(), qPrintable(decoder.failure()));
        QCOMPARE(decoder.pauseMs(), pause);
    }
    QCOMPARE(decoder.penaltyLevel(), 0);
    QVERIFY(decoder.due());

    // A damaged frame costs as a refused one does; a good one just after it
    // does not end the pause.
    decoder.keep(QByteArray(300, '\x5A'));
    decoder.decode(QSize(100, 60));
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Damaged);
    QCOMPARE(decoder.pauseMs(), 10);
    QTRY_VERIFY(decoder.due());
    decoder.keep(jpegOf(QSize(64, 32)));
    QVERIFY(!decoder.decode(QSize(100, 60)).isNull());
    QCOMPARE(decoder.pauseMs(), 10);
    // The pause stays when the link is rebuilt.
    decoder.clear();
    QCOMPARE(decoder.pauseMs(), 10);
    QCOMPARE(decoder.refusals(), 5);
}

void TestFrameDecoder::alternatingFramesStayPaused()
{
    // A good frame after each refused one: the client keeps showing
    // pictures, but only at its longest pause.
    FrameDecoder::Limits limits;
    limits.refusalPauseMs = 5;
    limits.longestRefusalPauseMs = 40;
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    for (int i = 0; i < 12; ++i) {
        QTRY_VERIFY(decoder.due());
        decoder.keep(i % 2 ? jpegOf(QSize(64, 32)) : refusedFrame());
        const QImage image = decoder.decode(QSize(100, 60));
        QCOMPARE(image.isNull(), i % 2 == 0);
    }
    QCOMPARE(decoder.pauseMs(), 40);
    QCOMPARE(decoder.refusals(), 6);
}

void TestFrameDecoder::aFailureStartsTheGoodRunAgain()
{
    FrameDecoder::Limits limits;
    limits.refusalPauseMs = 10;
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    const auto decodeOnce = [&decoder](const QByteArray& frame) {
        QTRY_VERIFY(decoder.due());
        decoder.keep(frame);
        decoder.decode(QSize(100, 60));
    };
    decodeOnce(refusedFrame());
    QCOMPARE(decoder.penaltyLevel(), 1);
    // Three good decodes of the four that would make up for it, then
    // another failure: the four start again.
    for (int i = 0; i < 3; ++i)
        decodeOnce(jpegOf(QSize(64, 32)));
    decodeOnce(refusedFrame());
    QCOMPARE(decoder.penaltyLevel(), 2);
    for (int i = 0; i < 3; ++i) {
        decodeOnce(jpegOf(QSize(64, 32)));
        QCOMPARE(decoder.penaltyLevel(), 2);
    }
    decodeOnce(jpegOf(QSize(64, 32)));
    QCOMPARE(decoder.penaltyLevel(), 1);
}

void TestFrameDecoder::badFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no JPEG") << QByteArray(300, '\x5A') << "Not a JPEG file";
    const QByteArray good = jpegOf(QSize(64, 32));
    QTest::newRow("header only") << good.left(good.indexOf("\xFF\xDA")) << "missing SOS";
    QTest::newRow("empty") << QByteArray() << "Empty input file";
}

void TestFrameDecoder::badFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    FrameDecoder decoder;
    decoder.keep(bytes);
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Damaged);
    QVERIFY2(decoder.failure().contains(failure), qPrintable(decoder.failure()));
    QVERIFY(!decoder.smallerThan(QSize(1000, 1000)));
}

void TestFrameDecoder::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<QString>("refusal"); // empty: decoded
    const QSize tile(320, 180);
    const QString memory = QStringLiteral("MiB of working memory");

    // The size a header claims: each side, and the area, on its own.
    QTest::newRow("8192 x 16") << SimJpeg::craft({8192, 16}, 1, false) << tile << QString();
    QTest::newRow("8193 x 16") << SimJpeg::craft({8193, 16}, 1, false) << tile << "8193 x 16 pixels";
    QTest::newRow("16 x 8193") << SimJpeg::craft({16, 8193}, 1, false) << tile << "16 x 8193 pixels";
    QTest::newRow("8192 x 4320") << SimJpeg::craft({8192, 4320}, 1, false) << tile << QString();
    QTest::newRow("8000 x 5000") << SimJpeg::craft({8000, 5000}, 1, false) << tile << "8000 x 5000 pixels";

    // The picture counts: whole, 4200 x 4200 pixels take more than 64 MiB.
    const QByteArray large = SimJpeg::craft({4200, 4200}, 1, false);
    QTest::newRow("4200 x 4200 for a tile") << large << tile << QString();
    QTest::newRow("4200 x 4200 whole") << large << QSize() << memory;
    QTest::newRow("4000 x 4000 whole") << SimJpeg::craft({4000, 4000}, 1, false) << QSize() << QString();
    // Just over and just within 64 MiB: the picture's 4 bytes a pixel, and
    // 416 KiB for a row of blocks and the rows of samples on their way.
    QTest::newRow("4096 x 4096 whole, 64.4 MiB") << SimJpeg::craft({4096, 4096}, 1, false) << QSize() << memory;
    QTest::newRow("4096 x 4064 whole, 63.9 MiB") << SimJpeg::craft({4096, 4064}, 1, false) << QSize() << QString();

    // A frame of several scans keeps every block's coefficients, 128 bytes
    // each, whatever the reduction: 96 MiB for 4096 x 4096 in YCbCr 4:4:4.
    QTest::newRow("progressive YCbCr 4096 x 4096")
        << SimJpeg::craft({4096, 4096}, 3, true) << tile << memory;
    QTest::newRow("baseline YCbCr 4096 x 4096") << SimJpeg::craft({4096, 4096}, 3, false) << tile << QString();
    QTest::newRow("progressive grey 4096 x 4096")
        << SimJpeg::craft({4096, 4096}, 1, true) << tile << QString();
    QTest::newRow("progressive CMYK 2048 x 4096")
        << SimJpeg::craft({2048, 4096}, 4, true) << tile << memory;
    SimJpeg::Craft ycck;
    ycck.size = QSize(2048, 2048);
    ycck.components = 4;
    ycck.ycck = true;
    QTest::newRow("progressive YCCK 2048 x 2048") << SimJpeg::craft(ycck) << tile << QString();

    // Scans, of any colour space: ordinary encoders write at most a few dozen.
    const int scans = 48;
    const QString tooMany = QStringLiteral("more than %1 scans").arg(scans);
    QTest::newRow("crafted, as many scans as allowed")
        << SimJpeg::craft({256, 256}, 3, true, scans) << tile << QString();
    QTest::newRow("crafted, one scan more") << SimJpeg::craft({256, 256}, 3, true, scans + 1) << tile << tooMany;
    QTest::newRow("crafted CMYK, one scan more")
        << SimJpeg::craft({256, 256}, 4, true, scans + 1) << tile << tooMany;
    SimJpeg::Encoding cmyk;
    cmyk.colour = SimJpeg::Colour::Cmyk;
    cmyk.progressive = true;
    cmyk.scans = scans + 1;
    QTest::newRow("CMYK, one scan more") << SimJpeg::encode(quarterPicture({640, 360}), cmyk) << tile << tooMany;
    SimJpeg::Encoding grey;
    grey.colour = SimJpeg::Colour::Grey;
    grey.progressive = true;
    grey.scans = scans + 1;
    QTest::newRow("grey, one scan more, whole") << SimJpeg::encode(quarterPicture({640, 360}), grey) << QSize()
                                                << tooMany;

    // The frames that a hostile node sent.
    for (const char* name :
         {"progressive-cmyk-8192x4320.jpg", "progressive-cmyk-3000-scans.jpg", "progressive-ycbcr-8192x4320.jpg"}) {
        const QByteArray frame = sharedHostileFrame(name);
        QTest::newRow(qPrintable(QStringLiteral("%1 for a tile").arg(name))) << frame << tile << memory;
        QTest::newRow(qPrintable(QStringLiteral("%1 whole").arg(name))) << frame << QSize() << memory;
    }
}

void TestFrameDecoder::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, place);
    QFETCH(QString, refusal);
    QVERIFY(!bytes.isEmpty());
    // Only the limit under test: no time limit on a busy machine.
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000;
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    decoder.keep(bytes);
    const QImage image = decoder.decode(place);
    if (refusal.isEmpty()) {
        QVERIFY2(!image.isNull(), qPrintable(decoder.failure()));
        QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Decoded);
    } else {
        QVERIFY(image.isNull());
        QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Refused);
        QVERIFY2(decoder.failure().contains(refusal), qPrintable(decoder.failure()));
    }
}

void TestFrameDecoder::decodeTimeIsLimited()
{
    // 48 passes over 128 x 128 blocks take more than a millisecond of CPU
    // time, however fast the machine.
    const QByteArray slow = SimJpeg::craft({1024, 1024}, 1, true, FrameDecoder::Limits().scans);
    FrameDecoder decoder;
    decoder.keep(slow);
    QVERIFY2(!decoder.decode(QSize(100, 100)).isNull(), qPrintable(decoder.failure()));
    FrameDecoder::Limits limits;
    limits.decodeMs = 1;
    FrameDecoder::setLimits(limits);
    decoder.keep(slow);
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Refused);
    QVERIFY2(decoder.failure().contains(QStringLiteral("more than 1 ms")), qPrintable(decoder.failure()));
}

void TestFrameDecoder::decodeTimeLimitByDefault()
{
    // Noise, finely coded, in ten scans: each of its 7.8 MB is entropy
    // coded, and its decode costs some 600 ms of CPU time whatever the
    // reduction (still well over 100 ms on a machine three times as fast),
    // within the memory and the scans a frame may take.
    QImage noise(2048, 2304, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    SimJpeg::Encoding fine;
    fine.progressive = true;
    fine.quality = 90;
    fine.sampling = {{1, 1}, {1, 1}, {1, 1}};
    const QByteArray slow = SimJpeg::encode(noise, fine);
    FrameDecoder decoder;
    decoder.keep(slow);
    QVERIFY(decoder.decode(QSize(320, 180)).isNull());
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Refused);
    QVERIFY2(decoder.failure().contains(QStringLiteral("more than 100 ms")), qPrintable(decoder.failure()));
    // Only the time stood in its way.
    FrameDecoder::Limits lifted;
    lifted.decodeMs = 60 * 1000;
    FrameDecoder::setLimits(lifted);
    QTRY_VERIFY(decoder.due()); // the refusal's pause
    decoder.keep(slow);
    QVERIFY2(!decoder.decode(QSize(320, 180)).isNull(), qPrintable(decoder.failure()));
}

void TestFrameDecoder::overTimeIsTriedOnceMore()
{
    // A busy machine stretches a decode's time: a frame refused for it
    // alone gets a second decode (after the pause, here none), the same
    // frame no third.
    const QByteArray slow = SimJpeg::craft({1024, 1024}, 1, true, FrameDecoder::Limits().scans);
    FrameDecoder::Limits limits;
    limits.decodeMs = 1;
    limits.refusalPauseMs = 0;
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    decoder.keep(slow);
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QVERIFY2(decoder.failure().contains(QStringLiteral("more than 1 ms")), qPrintable(decoder.failure()));
    QVERIFY(decoder.waiting()); // with no newer frame from the node too
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Refused);
    QVERIFY(!decoder.waiting());
    // Sent again, the same bytes are a frame like any other: it has its
    // decode, and a second one.
    decoder.keep(slow);
    QVERIFY(decoder.waiting());
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QVERIFY(decoder.waiting());
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QVERIFY(!decoder.waiting());
    QCOMPARE(decoder.refusals(), 4);
}

void TestFrameDecoder::stopEndsADecode()
{
    // Limits lifted: unstopped, this frame would take seconds, then decode.
    FrameDecoder::Limits limits;
    limits.scans = 1000 * 1000;
    limits.decodeMs = 1000 * 1000;
    FrameDecoder::setLimits(limits);
    std::atomic<bool> stop{false};
    FrameDecoder decoder(&stop);
    decoder.keep(SimJpeg::craft({512, 512}, 1, true, 200 * 1000));
    std::thread stopper([&stop] {
        while (FrameDecoder::decodesUnderWay() == 0)
            std::this_thread::yield();
        stop = true;
    });
    const QImage image = decoder.decode(QSize(64, 64));
    stopper.join();
    QVERIFY(image.isNull());
    QCOMPARE(decoder.outcome(), FrameDecoder::Outcome::Stopped);
}

void TestFrameDecoder::decodesAtOnceFollowTheAffinity()
{
    // As many as the processors this process may run on, not the machine's,
    // less one for the window's thread, at least one; two of them for
    // clients whose frames failed lately.
    cpu_set_t mine;
    QCOMPARE(sched_getaffinity(0, sizeof mine, &mine), 0);
    QCOMPARE(FrameDecoder::decodesAtOnce(), qMax(1, CPU_COUNT(&mine) - 1));
    QCOMPARE(FrameDecoder::suspectDecodesAtOnce(), qMin(2, FrameDecoder::decodesAtOnce()));
    // A thread kept to one processor counts one.
    int seen = 0;
    std::thread one([&seen, mine] {
        cpu_set_t single;
        CPU_ZERO(&single);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &single);
                break;
            }
        }
        if (sched_setaffinity(0, sizeof single, &single) == 0)
            seen = FrameDecoder::processorsToUse();
    });
    one.join();
    QCOMPARE(seen, 1);
}

void TestFrameDecoder::aStoppedWaiterLeavesTheTurns()
{
    FrameDecoder::setLimits(lifted());
    Decodings holders;
    QVERIFY(holdEveryTurn(holders));
    // A decode waiting for its turn ends at its stop, while every turn is
    // still held; none is given to it afterwards.
    {
        Decoding waiter(endlessFrame());
        waiter.start();
        QTRY_COMPARE(FrameDecoder::decodesWaiting(), 1);
        waiter.stop();
        QTRY_VERIFY_WITH_TIMEOUT(waiter.done(), 10000);
        QCOMPARE(waiter.outcome(), FrameDecoder::Outcome::Stopped);
        QCOMPARE(FrameDecoder::decodesUnderWay(), FrameDecoder::decodesAtOnce());
        QCOMPARE(FrameDecoder::decodesWaiting(), 0);
    }
    holders.clear();
    QCOMPARE(FrameDecoder::decodesUnderWay(), 0);
    // Every turn is there to be had again.
    QVERIFY(holdEveryTurn(holders));
    QCOMPARE(FrameDecoder::decodesWaiting(), 0);
}

void TestFrameDecoder::turnsGoFirstToWhoSpentLeast()
{
    FrameDecoder::setLimits(lifted());
    // Clients known to be good that spent, beside one another, 80 ms, 20 ms
    // in one piece, and 4 ms in pieces of 0.1 ms; and one none of whose
    // frames was decoded yet, which waits as one that spent a whole
    // decode's time beyond them.
    Decoding most(endlessFrame(), 0);
    Decoding onePiece(endlessFrame(), 0);
    Decoding manyPieces(endlessFrame(), 0);
    Decoding unknown(endlessFrame());
    Decodings holders;
    for (int i = 0; i < FrameDecoder::decodesAtOnce(); ++i)
        holders.push_back(std::make_unique<Decoding>(endlessFrame(), 0));
    // From here on they decode beside one another.
    for (Decoding* d : {&most, &onePiece, &manyPieces})
        d->decodeSmallFrame();
    most.charge(80 * Ms);
    onePiece.charge(20 * Ms);
    // Many small pieces cost what they add up to, not what one costs.
    for (int i = 0; i < 40; ++i)
        manyPieces.charge(Ms / 10);
    for (auto& holder : holders)
        holder->start();
    QVERIFY(QTest::qWaitFor([] { return FrameDecoder::decodesUnderWay() == FrameDecoder::decodesAtOnce(); }, 20000));
    // They wait in an order that is not theirs.
    Decoding* order[] = {&unknown, &onePiece, &most, &manyPieces};
    for (int i = 0; i < 4; ++i) {
        order[i]->start();
        QTRY_COMPARE(FrameDecoder::decodesWaiting(), i + 1);
    }
    // Each turn that comes free goes to the one that spent least; the
    // turn freed next is that of the one that just started.
    Decoding* expected[] = {&manyPieces, &onePiece, &most, &unknown};
    for (int i = 0; i < 4; ++i) {
        (i == 0 ? holders.front().get() : expected[i - 1])->stop();
        QTRY_COMPARE(FrameDecoder::decodesWaiting(), 3 - i);
        for (int j = 0; j < 4; ++j) {
            const int started = expected[j]->decodes() - (expected[j] == &unknown ? 0 : 2);
            QVERIFY2(started == (j <= i ? 1 : 0), qPrintable(QStringLiteral("turn %1, waiter %2").arg(i).arg(j)));
        }
    }
}

void TestFrameDecoder::aRestBuysNoMoreThanAFewMilliseconds()
{
    FrameDecoder::setLimits(lifted());
    // One that decoded on its own for a long time (1 s of CPU time), and
    // two that rested meanwhile: what the first spent while the processors
    // were free is not held against it. Back from their rest, the others
    // are taken to have spent 10 ms less than it: one that spent 5 ms since
    // goes before it, one that spent 15 ms after it.
    Decoding busy(endlessFrame(), 0);
    Decoding rested5(endlessFrame(), 0);
    Decoding rested15(endlessFrame(), 0);
    Decodings holders;
    for (int i = 0; i < FrameDecoder::decodesAtOnce(); ++i)
        holders.push_back(std::make_unique<Decoding>(endlessFrame(), 0));
    for (int i = 0; i < 20; ++i) {
        busy.charge(50 * Ms);
        busy.decodeSmallFrame();
    }
    rested5.decodeSmallFrame();
    rested5.charge(5 * Ms);
    rested15.decodeSmallFrame();
    rested15.charge(15 * Ms);
    for (auto& holder : holders)
        holder->start();
    QVERIFY(QTest::qWaitFor([] { return FrameDecoder::decodesUnderWay() == FrameDecoder::decodesAtOnce(); }, 20000));
    Decoding* order[] = {&rested15, &busy, &rested5};
    for (int i = 0; i < 3; ++i) {
        order[i]->start();
        QTRY_COMPARE(FrameDecoder::decodesWaiting(), i + 1);
    }
    holders.at(0)->stop();
    QTRY_COMPARE(FrameDecoder::decodesWaiting(), 2);
    QCOMPARE(rested5.decodes(), 3);
    rested5.stop();
    QTRY_COMPARE(FrameDecoder::decodesWaiting(), 1);
    QCOMPARE(busy.decodes(), 22);
    QCOMPARE(rested15.decodes(), 2);
}

void TestFrameDecoder::oneWaiterIsWokenPerTurn()
{
    FrameDecoder::setLimits(lifted());
    constexpr int Waiting = 20;
    Decodings waiters;
    for (int i = 0; i < Waiting; ++i)
        waiters.push_back(std::make_unique<Decoding>(endlessFrame(), 0));
    Decodings holders;
    QVERIFY(holdEveryTurn(holders));
    for (auto& waiter : waiters)
        waiter->start();
    QTRY_COMPARE(FrameDecoder::decodesWaiting(), Waiting);
    // A turn coming free wakes the one it goes to, not every waiter to
    // look whether it is theirs.
    std::vector<Decoding*> stopped;
    Decoding* freed = holders.front().get();
    for (int i = 0; i < 3; ++i) {
        const qint64 before = FrameDecoder::waiterWakeups();
        freed->stop();
        stopped.push_back(freed);
        QTRY_COMPARE(FrameDecoder::decodesWaiting(), Waiting - 1 - i);
        QThread::msleep(100);
        const qint64 woken = FrameDecoder::waiterWakeups() - before;
        QVERIFY2(woken <= 2, qPrintable(QStringLiteral("%1 waiters woken").arg(woken)));
        // The turn freed next is the one just given.
        const auto given = std::find_if(waiters.begin(), waiters.end(), [&stopped](const auto& w) {
            return w->decodes() == 2 && std::find(stopped.begin(), stopped.end(), w.get()) == stopped.end();
        });
        QVERIFY(given != waiters.end());
        freed = given->get();
    }
}

void TestFrameDecoder::cheapWaitingDecodesGoOnAtOnce_data()
{
    QTest::addColumn<QString>("waiter");
    QTest::addColumn<bool>("holdersStopped");
    QTest::addColumn<bool>("runByAHolder");
    QTest::newRow("cheap") << "cheap" << false << true;
    QTest::newRow("costly lately") << "costly" << false << false;
    QTest::newRow("never decoded") << "unknown" << false << false;
    QTest::newRow("holders stopped") << "cheap" << true << false;
}

void TestFrameDecoder::cheapWaitingDecodesGoOnAtOnce()
{
    QFETCH(QString, waiter);
    QFETCH(bool, holdersStopped);
    QFETCH(bool, runByAHolder);
    // Every decode ends after a second of decoding, or at its stop.
    FrameDecoder::Limits limits = lifted();
    limits.decodeMs = 1000;
    FrameDecoder::setLimits(limits);
    // What the first decodes of a process cost once is not the client's.
    Decoding(endlessFrame(), 0);
    Decoding w(endlessFrame(), waiter == QLatin1String("unknown") ? -1 : 0);
    if (waiter == QLatin1String("costly")) {
        w.decodeCostlyFrame(1000);
    } else if (waiter == QLatin1String("cheap")) {
        // Its small frame cost what it did (much more under the
        // sanitizers); what a decode took lately halves every second, to
        // a quarter of a millisecond here.
        const double halvings = std::log2(double(w.charged()) / (0.25 * Ms));
        if (halvings > 0)
            QThread::msleep(static_cast<unsigned long>(std::ceil(halvings * 1000)));
    }
    Decodings holders;
    QVERIFY(holdEveryTurn(holders));
    w.start();
    QTRY_COMPARE(FrameDecoder::decodesWaiting(), 1);
    if (holdersStopped) {
        for (auto& h : holders)
            h->stop();
    }
    // A holder's thread whose own decode ends while a decode waits runs
    // that one itself, and only then comes back, when the waiting client's
    // decodes were cheap lately and the holder is not stopped; its thread
    // then took the time of both. Else the waiting client's own thread is
    // woken to run it. The holders' own decodes took about as long as one
    // another.
    QTRY_VERIFY_WITH_TIMEOUT(w.done(), 60000);
    qint64 least = std::numeric_limits<qint64>::max();
    for (auto& h : holders) {
        QTRY_VERIFY_WITH_TIMEOUT(h->done(), 60000);
        least = qMin(least, h->threadCpuNs());
    }
    int ranTheWaiters = 0;
    for (auto& h : holders)
        ranTheWaiters += h->threadCpuNs() > least + 500 * Ms ? 1 : 0;
    QCOMPARE(ranTheWaiters, runByAHolder ? 1 : 0);
    QCOMPARE(w.outcome(), FrameDecoder::Outcome::Refused);
}

namespace {

// Clients known to be good, more than the turns, each decoding 1080p frames
// one after another until the object goes.
class BusyDecoders
{
public:
    explicit BusyDecoders(int count)
    {
        const QByteArray frame = SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(1920, 1080)), 80);
        for (int i = 0; i < count; ++i) {
            m_decoders.push_back(std::make_unique<FrameDecoder>(&m_stop));
            m_decoders.back()->keep(jpegOf(QSize(16, 16)));
            m_decoders.back()->decode(QSize());
        }
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this, i, frame] {
                FrameDecoder& d = *m_decoders[size_t(i)];
                while (!m_stop) {
                    d.keep(frame);
                    d.decode(QSize());
                }
            });
        }
    }
    ~BusyDecoders()
    {
        m_stop = true;
        FrameDecoder::stopRaised();
        for (std::thread& t : m_threads)
            t.join();
    }
    // Decodes started by the one that started fewest.
    int leastDecodes() const
    {
        int least = std::numeric_limits<int>::max();
        for (const auto& d : m_decoders)
            least = qMin(least, d->decodes());
        return least;
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::unique_ptr<FrameDecoder>> m_decoders;
    std::vector<std::thread> m_threads;
};

// This thread is the window's while the object lives; the limits lifted.
class WatchedWindow
{
public:
    WatchedWindow()
    {
        FrameDecoder::setLimits(lifted());
        FrameDecoder::watchWindowThread();
    }
    ~WatchedWindow() { FrameDecoder::unwatchWindowThread(); }
    WatchedWindow(const WatchedWindow&) = delete;
    WatchedWindow& operator=(const WatchedWindow&) = delete;
};

} // namespace

void TestFrameDecoder::theWindowsIdleProcessorIsLent()
{
    if (FrameDecoder::lendableDecodes() == 0)
        QSKIP("one processor: none is left to the window's thread");
    const WatchedWindow window;
    const int atOnce = FrameDecoder::decodesAtOnce();
    BusyDecoders busy(atOnce + 3);
    // This thread, the window's, sleeps in long stretches: while decodes
    // wait, its processor too is used, by one decode more and no more.
    bool lent = false;
    for (int look = 0; look < 300 && !lent; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int held = FrameDecoder::turnsHeld();
        QVERIFY2(held <= atOnce + 1, qPrintable(QString::number(held)));
        lent = held == atOnce + 1 && FrameDecoder::decodesWaiting() > 0;
    }
    QVERIFY(lent);
}

void TestFrameDecoder::aBusyWindowsThreadKeepsItsProcessor()
{
    if (FrameDecoder::lendableDecodes() == 0)
        QSKIP("one processor: none is left to the window's thread");
    const WatchedWindow window;
    const int atOnce = FrameDecoder::decodesAtOnce();
    BusyDecoders busy(atOnce + 3);
    // The window's thread, this one, gets busy: once the decoders see it,
    // and the decodes under way then have ended, no more decodes run at
    // once than the processors less the window's, however long it stays
    // busy and however busy the machine.
    const int start = busy.leastDecodes();
    while (FrameDecoder::lendingWindowsProcessor() && busy.leastDecodes() < start + 50) {
    }
    const int from = busy.leastDecodes() + 2;
    int most = 0;
    while (busy.leastDecodes() < from + 20)
        most = qMax(most, busy.leastDecodes() >= from ? FrameDecoder::decodesUnderWay() : 0);
    QVERIFY2(most <= atOnce, qPrintable(QStringLiteral("%1 decodes at once").arg(most)));
    QCOMPARE(most, atOnce);
}

void TestFrameDecoder::busyDecodersShareTheirTimeEqually()
{
    // More clients than turns, each decoding one frame after another: half
    // of 1920 x 1080 frames, half of 320 x 180, some 30 times cheaper. Each
    // gets about an equal share of the decoders' time, whatever a piece of
    // its work costs: by the CPU time each was given, which a busy machine
    // does not change.
    const int count = 2 * FrameDecoder::decodesAtOnce() + 2;
    const QByteArray costly = SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(1920, 1080)), 80);
    const QByteArray cheap = SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(320, 180)), 80);
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<FrameDecoder>> decoders;
    for (int i = 0; i < count; ++i) {
        decoders.push_back(std::make_unique<FrameDecoder>(&stop));
        // Known to be good before they start.
        decoders.back()->keep(jpegOf(QSize(16, 16)));
        decoders.back()->decode(QSize());
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            FrameDecoder& d = *decoders[size_t(i)];
            while (!stop) {
                d.keep(i % 2 ? cheap : costly);
                d.decode(QSize());
            }
        });
    }
    const auto total = [&decoders] {
        qint64 ns = 0;
        for (const auto& d : decoders)
            ns += d->cpuCharged();
        return ns;
    };
    const auto joinAll = qScopeGuard([&] {
        stop = true;
        FrameDecoder::stopRaised();
        for (std::thread& t : threads)
            t.join();
    });
    // Measured once all are under way, over 10 s of the decoders' time.
    QVERIFY(QTest::qWaitFor([&] { return total() >= 2000 * Ms; }, 600000));
    std::vector<qint64> from;
    for (const auto& d : decoders)
        from.push_back(d->cpuCharged());
    const qint64 totalFrom = total();
    QVERIFY(QTest::qWaitFor([&] { return total() - totalFrom >= 10000 * Ms; }, 600000));
    std::vector<qint64> given;
    QStringList shares;
    for (int i = 0; i < count; ++i) {
        given.push_back(decoders[size_t(i)]->cpuCharged() - from[size_t(i)]);
        shares << QStringLiteral("%1 %2 ms in %3").arg(i % 2 ? "cheap" : "costly").arg(given.back() / Ms)
                      .arg(decoders[size_t(i)]->decodes());
    }
    const double mean = double(total() - totalFrom) / count;
    for (int i = 0; i < count; ++i)
        QVERIFY2(given[size_t(i)] >= mean / 2 && given[size_t(i)] <= mean * 2, qPrintable(shares.join(", ")));
}

void TestFrameDecoder::failedFramesShareTwoTurns()
{
    // Clients whose frames are refused after 30 ms of decoding each, more
    // of them than there are turns, no pause between: however long their
    // decodes run, no more than two run at once. A client never refused
    // meanwhile decodes in the turns they leave.
    FrameDecoder::Limits limits;
    limits.scans = 1000 * 1000;
    limits.decodeMs = 30;
    limits.refusalPauseMs = 0;
    FrameDecoder::setLimits(limits);
    const int count = FrameDecoder::decodesAtOnce() + 3;
    const QByteArray endless = endlessFrame();
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<FrameDecoder>> decoders;
    for (int i = 0; i < count; ++i)
        decoders.push_back(std::make_unique<FrameDecoder>(&stop));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            FrameDecoder& d = *decoders[size_t(i)];
            while (!stop) {
                d.keep(endless);
                d.decode(QSize());
            }
        });
    }
    const auto joinAll = qScopeGuard([&] {
        stop = true;
        FrameDecoder::stopRaised();
        for (std::thread& t : threads)
            t.join();
    });
    const auto refused = [&decoders] {
        int n = 0;
        for (const auto& d : decoders)
            n += d->refusals();
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return refused() >= 10 * count; }, 600000));
    FrameDecoder good;
    good.keep(jpegOf(QSize(64, 32)));
    QVERIFY(!good.decode(QSize()).isNull());
    QVERIFY(!good.suspect());
    for (int i = 0; i < 10; ++i) {
        good.keep(jpegOf(QSize(64, 32)));
        QVERIFY(!good.decode(QSize()).isNull());
    }
    QVERIFY(QTest::qWaitFor([&] { return refused() >= 20 * count; }, 600000));
    QCOMPARE(FrameDecoder::mostSuspectDecodesSeen(), FrameDecoder::suspectDecodesAtOnce());
    // Each refused client stays apart for a while after its refusal.
    stop = true;
    FrameDecoder::stopRaised();
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    QThread::msleep(2000);
    for (const auto& d : decoders)
        QVERIFY(d->suspect());
    QVERIFY(FrameDecoder::cpuWasted() >= 20 * count * 30 * Ms);
}

void TestFrameDecoder::memoryIsKeptBetweenDecodes()
{
    // The coefficients of all the blocks of this frame take 49 MiB.
    const QByteArray hungry = SimJpeg::hungryFrame();
    const qint64 pages = 49 * MiB / qint64(sysconf(_SC_PAGESIZE));
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000; // only the memory counts here
    limits.keepMemoryMs = 0;     // everything given back after each decode
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    decoder.keep(jpegOf(QSize(64, 32)));
    QVERIFY(!decoder.decode(QSize()).isNull());
    QCOMPARE(FrameDecoder::memoryKept(), 0);

    // Decoded into fresh memory: it is made resident before the decode's
    // time starts, so that the kernel's faults are not charged.
    limits.keepMemoryMs = 60 * 1000;
    FrameDecoder::setLimits(limits);
    qint64 made = FrameDecoder::memoryMadeResident();
    decoder.keep(hungry);
    QVERIFY2(!decoder.decode(QSize(160, 90)).isNull(), qPrintable(decoder.failure()));
    QVERIFY2(decoder.chargedFaults() < pages / 10, qPrintable(QString::number(decoder.chargedFaults())));
    QVERIFY2(FrameDecoder::memoryMadeResident() - made >= 45 * MiB,
             qPrintable(QString::number(FrameDecoder::memoryMadeResident() - made)));
    QVERIFY(FrameDecoder::memoryKept() >= 45 * MiB);

    // A steady stream of such frames is decoded in the memory kept.
    for (int i = 0; i < 3; ++i) {
        made = FrameDecoder::memoryMadeResident();
        decoder.keep(hungry);
        QVERIFY2(!decoder.decode(QSize(160, 90)).isNull(), qPrintable(decoder.failure()));
        QCOMPARE(FrameDecoder::memoryMadeResident(), made);
        QVERIFY2(decoder.chargedFaults() < pages / 10, qPrintable(QString::number(decoder.chargedFaults())));
    }
    // No more than one turn's worth.
    QVERIFY(FrameDecoder::memoryKept() <= limits.memoryBytes);
}

void TestFrameDecoder::memoryIsGivenBack_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("small frames") << jpegOf(QSize(64, 32));
    // Refused before they take any memory: the large frame's is not counted
    // again for each of them.
    QTest::newRow("frames damaged at the header") << QByteArray(300, '\x5A');
}

void TestFrameDecoder::memoryIsGivenBack()
{
    QFETCH(QByteArray, after);
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000;
    limits.keepMemoryMs = 100;
    limits.refusalPauseMs = 0; // every damaged frame takes its turn
    FrameDecoder::setLimits(limits);
    FrameDecoder decoder;
    decoder.keep(SimJpeg::hungryFrame());
    QVERIFY2(!decoder.decode(QSize(160, 90)).isNull(), qPrintable(decoder.failure()));
    QVERIFY(FrameDecoder::memoryKept() >= 45 * MiB);
    // Other frames after one large one: the memory they do not need goes
    // back once the large one is a while past.
    const auto decodeAndLook = [&decoder, &after] {
        decoder.keep(after);
        decoder.decode(QSize());
        return FrameDecoder::memoryKept() < 2 * MiB;
    };
    QTRY_VERIFY_WITH_TIMEOUT(decodeAndLook(), 10000);
}

QTEST_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
