#include "framedecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {
// Storage grown by a larger frame is given back once frames are this small again.
constexpr int LargestKeptFrame = 1024 * 1024;
// No preview frame is larger: a header that claims more is refused rather
// than allowed to size the allocations.
constexpr int LargestSide = 8192;
constexpr qint64 LargestArea = qint64(8192) * 4320;
// libjpeg's own working memory, for progressive frames most of all.
constexpr long WorkingMemory = 256L * 1024 * 1024;
// A progressive frame of more scans than this is refused: each scan costs a
// pass over the whole picture.
constexpr int LargestScanCount = 500;
// Rows handed to libjpeg per call.
constexpr int RowsPerRead = 16;

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the step that was running. The
// steps below hold nothing that needs destroying between their setjmp and
// their calls into libjpeg.
struct ErrorJump
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (a damaged but decodable frame) are not worth a line per frame.
void quietMessage(j_common_ptr, int)
{
}

void limitScans(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->is_decompressor && decompress->input_scan_number > LargestScanCount) {
        std::snprintf(reinterpret_cast<ErrorJump*>(info->err)->message, JMSG_LENGTH_MAX, "more than %d scans",
                      LargestScanCount);
        std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
    }
}

struct Decompress
{
    jpeg_decompress_struct info;
    ErrorJump error;
    jpeg_progress_mgr progress;
};

bool readHeader(Decompress& d, const QByteArray& jpeg)
{
    if (setjmp(d.error.jump))
        return false;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool startDecompress(Decompress& d, unsigned eighths)
{
    if (setjmp(d.error.jump))
        return false;
    d.info.scale_num = eighths;
    d.info.scale_denom = 8;
    // Straight into the 32-bit pixels of Format_RGB32 (B, G, R, X in memory).
    d.info.out_color_space = JCS_EXT_BGRX;
    return jpeg_start_decompress(&d.info);
}

bool readRows(Decompress& d, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(d.error.jump))
        return false;
    JSAMPROW rows[RowsPerRead];
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = qMin<JDIMENSION>(RowsPerRead, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + (first + i) * bytesPerLine;
        if (jpeg_read_scanlines(&d.info, rows, count) == 0)
            return false;
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

} // namespace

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
    m_pictures[0] = QImage();
    m_pictures[1] = QImage();
    m_decoded = false;
    m_frameSize = QSize();
    m_decodedSize = QSize();
}

QImage FrameDecoder::decode(QSize place)
{
    m_decoded = true;
    m_decodedSize = QSize();
    m_failure.clear();
    QImage image;
    Decompress d;
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = errorExit;
    d.error.manager.emit_message = quietMessage;
    d.error.message[0] = 0;
    jpeg_create_decompress(&d.info);
    d.info.mem->max_memory_to_use = WorkingMemory;
    d.progress.progress_monitor = limitScans;
    d.info.progress = &d.progress;

    bool ok = readHeader(d, m_jpeg);
    if (ok) {
        m_frameSize = QSize(int(d.info.image_width), int(d.info.image_height));
        if (m_frameSize.width() > LargestSide || m_frameSize.height() > LargestSide
            || qint64(m_frameSize.width()) * m_frameSize.height() > LargestArea) {
            std::snprintf(d.error.message, sizeof d.error.message, "%d x %d pixels", m_frameSize.width(),
                          m_frameSize.height());
            ok = false;
        }
    }
    if (ok && d.info.num_components == 4) {
        // CMYK, which libjpeg does not turn into RGB: Qt's reader does, whole.
        jpeg_destroy_decompress(&d.info);
        image = decodeWithQt();
        if (image.isNull())
            m_failure = QStringLiteral("CMYK");
        m_decodedSize = image.size();
        return image;
    }
    if (ok)
        ok = startDecompress(d, unsigned(eighthsFor(m_frameSize, place)));
    if (ok) {
        QImage& picture = pictureOf(QSize(int(d.info.output_width), int(d.info.output_height)));
        // Written while this decoder alone holds it, so bits() copies nothing.
        ok = !picture.isNull() && readRows(d, picture.bits(), picture.bytesPerLine());
        image = picture;
    }
    jpeg_destroy_decompress(&d.info);
    if (!ok) {
        m_failure = QString::fromLatin1(d.error.message);
        return QImage();
    }
    m_decodedSize = image.size();
    return image;
}

QImage& FrameDecoder::pictureOf(QSize size)
{
    // A picture handed out is held by the tiles and windows until they have
    // a newer one; then it is decoded into again. Two take turns, so that a
    // steady stream of frames allocates nothing.
    for (QImage& picture : m_pictures) {
        if (picture.size() == size && picture.isDetached()) {
            // The GUI thread's last reads of it happen before its release
            // of it, which the count just read has seen.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    QImage& fresh = m_pictures[m_nextPicture];
    m_nextPicture = (m_nextPicture + 1) % 2;
    fresh = QImage(size, QImage::Format_RGB32);
    return fresh;
}

QImage FrameDecoder::decodeWithQt() const
{
    QBuffer buffer;
    buffer.setData(m_jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImage image = QImageReader(&buffer, "JPEG").read();
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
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

int FrameDecoder::eighthsFor(QSize frame, QSize place)
{
    // libjpeg reduces by M/8 in its inverse DCT, rounding the size up; by
    // 1/2, 1/4 and 1/8 it does so fast, in its SIMD code.
    if (!place.isValid() || frame.isEmpty())
        return 8;
    for (int eighths : {1, 2, 4}) {
        const QSize reduced = reducedSize(frame, eighths);
        if (reduced.width() >= qMax(place.width(), 1) && reduced.height() >= qMax(place.height(), 1))
            return eighths;
    }
    return 8;
}

QSize FrameDecoder::reducedSize(QSize frame, int eighths)
{
    return QSize((frame.width() * eighths + 7) / 8, (frame.height() * eighths + 7) / 8);
}

QSize FrameDecoder::decodeSize(QSize frame, QSize place)
{
    return reducedSize(frame, eighthsFor(frame, place));
}
