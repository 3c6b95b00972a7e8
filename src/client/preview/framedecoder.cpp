#include "framedecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace {
// Storage grown by a larger frame is given back once frames are this small again.
constexpr int LargestKeptFrame = 1024 * 1024;
}

void FrameDecoder::keep(const QByteArray& jpeg)
{
    if (m_jpeg.capacity() > LargestKeptFrame && jpeg.size() <= LargestKeptFrame)
        m_jpeg = QByteArray();
    m_jpeg.resize(jpeg.size());
    std::memcpy(m_jpeg.data(), jpeg.constData(), size_t(jpeg.size()));
    m_decoded = false;
    m_decodedSize = QSize();
}

void FrameDecoder::clear()
{
    m_jpeg.clear();
    m_decoded = false;
    m_frameSize = QSize();
    m_decodedSize = QSize();
}

QImage FrameDecoder::decode(QSize place)
{
    QBuffer buffer;
    buffer.setData(m_jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    m_frameSize = reader.size();
    const QSize size = decodeSize(m_frameSize, place);
    if (size.isValid())
        reader.setScaledSize(size);
    QImage image = reader.read();
    // Colour frames come as RGB32, the format a pixmap of an opaque picture
    // keeps; a grey or other one is converted here rather than on the GUI
    // thread when it is drawn.
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    m_decoded = true;
    m_decodedSize = image.size();
    return image;
}

bool FrameDecoder::smallerThan(QSize place) const
{
    if (!m_decoded || m_decodedSize.isEmpty() || m_decodedSize == m_frameSize)
        return false;
    if (!place.isValid())
        return true;
    return m_decodedSize.width() < place.width() || m_decodedSize.height() < place.height();
}

QSize FrameDecoder::decodeSize(QSize frame, QSize place)
{
    // Qt's JPEG reader has libjpeg reduce by M/8, M being 8 times the asked
    // size over the frame's (the smaller of the two ratios) rounded up, and
    // resamples the result to the asked size where the two differ. libjpeg
    // rounds its output up, and reduces fast only by 1/2, 1/4 and 1/8.
    // Asking for frame * M/8 rounded down keeps Qt on that M: nothing is left
    // to do when the division is exact, else a one-pixel resample of the
    // reduced picture. Asking for the rounded-up size would make Qt pick
    // (M+1)/8, a slow reduction, and resample all of it.
    if (!place.isValid() || frame.isEmpty())
        return QSize();
    const QSize least(qMax(place.width(), 1), qMax(place.height(), 1));
    for (int eighths : {1, 2, 4}) {
        const QSize reduced(frame.width() * eighths / 8, frame.height() * eighths / 8);
        if (reduced.width() >= least.width() && reduced.height() >= least.height())
            return reduced;
    }
    return QSize();
}
