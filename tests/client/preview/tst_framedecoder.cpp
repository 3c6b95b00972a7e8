// The size a preview frame is decoded at: the smallest of the JPEG decoder's
// reductions that covers the place, in whole pixels; Qt's reader giving
// exactly that size in the format the tiles paint; and when a kept frame is
// worth decoding again for a place that grew.

#include "preview/framedecoder.h"

#include "simpreviewnode.h"

#include <QPainter>
#include <QtTest>

namespace {

QByteArray jpegOf(QSize size, bool grey = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(QRect(QPoint(0, 0), size / 2), Qt::yellow);
    p.end();
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return SimPreviewNode::encodeJpeg(image, 75);
}

} // namespace

class TestFrameDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodeSize_data();
    void decodeSize();
    void decodedAtThatSize_data();
    void decodedAtThatSize();
    void grownPlaces();
    void notAJpeg();
};

void TestFrameDecoder::decodeSize_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<QSize>("decoded"); // invalid: whole
    QTest::newRow("no place known") << QSize(640, 360) << QSize() << QSize();
    QTest::newRow("empty place") << QSize(640, 360) << QSize(0, 0) << QSize(80, 45);
    QTest::newRow("an eighth") << QSize(640, 360) << QSize(80, 45) << QSize(80, 45);
    QTest::newRow("a pixel more") << QSize(640, 360) << QSize(81, 45) << QSize(160, 90);
    QTest::newRow("a quarter") << QSize(640, 360) << QSize(150, 60) << QSize(160, 90);
    QTest::newRow("a half") << QSize(640, 360) << QSize(200, 180) << QSize(320, 180);
    QTest::newRow("more than half") << QSize(640, 360) << QSize(321, 10) << QSize();
    QTest::newRow("taller than half") << QSize(640, 360) << QSize(10, 181) << QSize();
    // An operation screen tile on a 1920 x 1080 frame.
    QTest::newRow("full HD tile") << QSize(1920, 1080) << QSize(236, 127) << QSize(240, 135);
    QTest::newRow("full HD window") << QSize(1920, 1080) << QSize(700, 400) << QSize(960, 540);
    // Reductions that do not come out whole are rounded down, and must
    // still cover the place.
    QTest::newRow("480 x 270, quarter") << QSize(480, 270) << QSize(100, 67) << QSize(120, 67);
    QTest::newRow("480 x 270, one row more") << QSize(480, 270) << QSize(100, 68) << QSize(240, 135);
    QTest::newRow("1366 x 768, eighth") << QSize(1366, 768) << QSize(170, 96) << QSize(170, 96);
    QTest::newRow("tiny frame") << QSize(6, 6) << QSize(4, 4) << QSize();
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
    QTest::addColumn<bool>("grey");
    QTest::newRow("eighth of 640 x 360") << QSize(640, 360) << QSize(60, 40) << false;
    QTest::newRow("quarter of 480 x 270") << QSize(480, 270) << QSize(100, 60) << false;
    QTest::newRow("half of 1920 x 1080") << QSize(1920, 1080) << QSize(900, 500) << false;
    QTest::newRow("whole") << QSize(480, 270) << QSize(400, 200) << false;
    QTest::newRow("grey") << QSize(640, 360) << QSize(100, 60) << true;
}

void TestFrameDecoder::decodedAtThatSize()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, place);
    QFETCH(bool, grey);
    FrameDecoder decoder;
    decoder.keep(jpegOf(frame, grey));
    QVERIFY(decoder.waiting());
    const QImage image = decoder.decode(place);
    QVERIFY(!decoder.waiting());
    const QSize expected = FrameDecoder::decodeSize(frame, place);
    QCOMPARE(image.size(), expected.isValid() ? expected : frame);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // The picture, not a blank: the top-left quarter is yellow.
    const QColor corner = image.pixelColor(image.width() / 8, image.height() / 8);
    QVERIFY2(grey || (corner.red() > 200 && corner.green() > 200 && corner.blue() < 80),
             qPrintable(corner.name()));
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
    decoder.clear();
    QVERIFY(!decoder.hasFrame());
}

void TestFrameDecoder::notAJpeg()
{
    FrameDecoder decoder;
    decoder.keep(QByteArray(300, '\x5A'));
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QVERIFY(!decoder.smallerThan(QSize(1000, 1000)));
}

QTEST_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
