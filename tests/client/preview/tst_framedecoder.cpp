// The size a preview frame is decoded at: the smallest of libjpeg's fast
// reductions that covers the place; the decode giving exactly that size in
// the format the tiles paint; when a kept frame is worth decoding again for
// a place that grew; and frames that are damaged, too large or CMYK.

#include "preview/framedecoder.h"

#include "simpreviewnode.h"

#include <QPainter>
#include <QtTest>

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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
    void picturesShownAreNotOverwritten();
    void badFrames_data();
    void badFrames();
    void cmykIsDecodedWhole();
};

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
    QCOMPARE(image.size(), FrameDecoder::decodeSize(frame, place));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // The picture, not a blank: the top-left quarter is yellow.
    const QColor corner = image.pixelColor(image.width() / 8, image.height() / 8);
    QVERIFY2(grey || (corner.red() > 200 && corner.green() > 200 && corner.blue() < 80),
             qPrintable(corner.name()));
    // Grey: the yellow quarter as a light grey, not a blank.
    QVERIFY2(!grey || (corner.red() == corner.blue() && corner.red() > 180), qPrintable(corner.name()));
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

void TestFrameDecoder::badFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no JPEG") << QByteArray(300, '\x5A') << "Not a JPEG file";
    const QByteArray good = jpegOf(QSize(64, 32));
    QTest::newRow("header only") << good.left(good.indexOf("\xFF\xDA")) << "missing SOS";
    // The frame's size in its SOF0 segment claims 9000 x 9000.
    QByteArray huge = good;
    const int sof = huge.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    huge[sof + 5] = char(0x23);
    huge[sof + 6] = char(0x28);
    huge[sof + 7] = char(0x23);
    huge[sof + 8] = char(0x28);
    QTest::newRow("too large") << huge << "9000 x 9000";
}

void TestFrameDecoder::badFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    FrameDecoder decoder;
    decoder.keep(bytes);
    QVERIFY(decoder.decode(QSize(100, 100)).isNull());
    QVERIFY2(decoder.failure().contains(failure), qPrintable(decoder.failure()));
    QVERIFY(!decoder.smallerThan(QSize(1000, 1000)));
}

void TestFrameDecoder::cmykIsDecodedWhole()
{
    // libjpeg gives no RGB of CMYK; such a frame is decoded whole by Qt.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 64;
    info.image_height = 32;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(64 * 4, 0); // no ink: white
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&info);
    std::free(out);

    FrameDecoder decoder;
    decoder.keep(bytes);
    const QImage image = decoder.decode(QSize(8, 4));
    QCOMPARE(image.size(), QSize(64, 32));
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

QTEST_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
