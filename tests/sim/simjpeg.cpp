/*
 * Builds JPEG test frames in two ways: encode drives libjpeg's compressor to write a QImage in a
 * chosen colour space, sampling, restart interval and scan layout, while craft writes the markers
 * itself to make header-only frames whose scans carry no coded data. The three named frames are
 * fixed craft calls sized for decode cost, and scene paints a repeatable picture to feed encode.
 * libjpeg's fatal errors leave through a setjmp/longjmp pair, so a refused encoding comes back as
 * an empty array rather than ending the process.
 */
#include "simjpeg.h"

#include <QPainter>
#include <QRandomGenerator>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// The manager must be the first member: libjpeg hands back info->err, and errorExit casts that
// pointer to the whole struct to reach the jump buffer.
struct ErrorJump
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr info)
{
    // libjpeg's error_exit must not return, so this jumps back to the setjmp in encode, whose
    // error path destroys the compressor and frees the output.
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Swallows warnings and trace messages, so an encode prints nothing.
void quiet(j_common_ptr, int)
{
}

// Inverted ink, as Adobe's writers store it and Qt's reader reads it back:
// red = c * k / 255 and so on.
void toInvertedCmyk(QRgb pixel, unsigned char* out)
{
    // Example: pixel (200, 100, 0) gives k = 200 and ink (255, 128, 0); reading back, 255 * 200 /
    // 255 = 200 and 128 * 200 / 255 is about 100.
    const int k = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel)));
    out[3] = uchar(k);
    // Rounds to nearest with the k / 2 term; a black pixel (k = 0) stores zero ink rather than
    // dividing by zero.
    const auto ink = [k](int value) { return uchar(k == 0 ? 0 : qMin(255, (value * 255 + k / 2) / k)); };
    out[0] = ink(qRed(pixel));
    out[1] = ink(qGreen(pixel));
    out[2] = ink(qBlue(pixel));
}

// One DC scan of all components, then the AC coefficients of each
// component in as many bands as the remaining scans allow.
std::vector<jpeg_scan_info> scanScript(int components, int scans)
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    const int acScans = scans - 1;
    for (int c = 0; c < components; ++c) {
        const int bands = acScans / components + (c < acScans % components ? 1 : 0);
        int first = 1;
        for (int b = 0; b < bands; ++b) {
            // Splits what remains of coefficients 1 to 63 evenly over the bands left, so the last
            // band always ends at 63.
            const int width = (63 - first + 1) / (bands - b);
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = first;
            ac.Se = first + width - 1;
            script.push_back(ac);
            first += width;
        }
    }
    return script;
}

// The big-endian length counts its own two bytes and the payload, but not the two marker bytes.
void putMarker(QByteArray& out, int marker, const QByteArray& payload)
{
    out.append(char(0xFF));
    out.append(char(marker));
    const int length = payload.size() + 2;
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    out.append(payload);
}

} // namespace

namespace SimJpeg {

QByteArray encode(const QImage& source, const Encoding& encoding)
{
    // After this, every scanline read below is 32-bit QRgb, whatever the source format was.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const bool ink = encoding.colour == Colour::Cmyk || encoding.colour == Colour::Ycck;
    const bool grey = encoding.colour == Colour::Grey;
    const int components = ink ? 4 : grey ? 1 : 3;

    jpeg_compress_struct info{};
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = errorExit;
    error.manager.emit_message = quiet;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<jpeg_scan_info> script;
    // Declared before setjmp, so they live in the frame the jump returns to; out and size are what
    // the error path frees.
    std::vector<unsigned char> row(size_t(image.width()) * size_t(components));
    // Nonzero only when errorExit has jumped here.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = components;
    // in_color_space describes the rows handed in; jpeg_set_colorspace below picks what the file
    // stores, e.g. RGB rows stored as YCbCr.
    info.in_color_space = ink ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    // Must come first: it resets the colour space, tables and sampling that the following calls
    // set.
    jpeg_set_defaults(&info);
    switch (encoding.colour) {
    case Colour::YCbCr: jpeg_set_colorspace(&info, JCS_YCbCr); break;
    case Colour::Grey: jpeg_set_colorspace(&info, JCS_GRAYSCALE); break;
    case Colour::Rgb: jpeg_set_colorspace(&info, JCS_RGB); break;
    case Colour::Cmyk: jpeg_set_colorspace(&info, JCS_CMYK); break;
    case Colour::Ycck: jpeg_set_colorspace(&info, JCS_YCCK); break;
    }
    // TRUE keeps the quantisation values within baseline's limit of 255.
    jpeg_set_quality(&info, encoding.quality, TRUE);
    // Entries past the component count are ignored; components without an entry keep the defaults.
    for (int c = 0; c < encoding.sampling.size() && c < components; ++c) {
        info.comp_info[c].h_samp_factor = encoding.sampling.at(c).x();
        info.comp_info[c].v_samp_factor = encoding.sampling.at(c).y();
    }
    info.restart_in_rows = encoding.restartRows;
    if (encoding.progressive) {
        if (encoding.scans > 0) {
            script = scanScript(components, encoding.scans);
            // script stays alive until encode returns, which covers the whole compression that
            // reads it.
            info.scan_info = script.data();
            info.num_scans = int(script.size());
        } else {
            jpeg_simple_progression(&info);
        }
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            unsigned char* at = row.data() + size_t(x) * size_t(components);
            if (ink) {
                toInvertedCmyk(pixels[x], at);
            } else if (grey) {
                at[0] = uchar(qGray(pixels[x]));
            } else {
                at[0] = uchar(qRed(pixels[x]));
                at[1] = uchar(qGreen(pixels[x]));
                at[2] = uchar(qBlue(pixels[x]));
            }
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the buffer jpeg_mem_dest allocated is freed.
    const QByteArray jpeg(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return jpeg;
}

// Writes SOI, an optional APP14 marker, one quantisation table of all ones, an 8-bit frame header,
// two Huffman tables, the same scan header repeated craft.scans times with no coded bytes between,
// and EOI.
QByteArray craft(const Craft& craft)
{
    // Out-of-range counts are clamped: 0 becomes 1 and 7 becomes 4.
    const int n = qBound(1, craft.components, 4);
    QByteArray jpeg("\xFF\xD8", 2);
    if (n == 4) // Adobe APP14: version 100, no flags, transform 0 (CMYK) or 2 (YCCK)
        putMarker(jpeg, 0xEE, QByteArray("Adobe\0\x00\x64\0\0\0\0", 11) + char(craft.ycck ? 2 : 0));
    putMarker(jpeg, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame;
    frame.append(char(8));
    frame.append(char(craft.size.height() >> 8)).append(char(craft.size.height() & 0xFF));
    frame.append(char(craft.size.width() >> 8)).append(char(craft.size.width() & 0xFF));
    frame.append(char(n));
    for (int c = 0; c < n; ++c) {
        // Component ids run from 1; the sampling byte packs horizontal in the high nibble and
        // vertical in the low, and every component uses quantisation table 0.
        const QPoint sampling = c == 0 ? craft.firstSampling : QPoint(1, 1);
        frame.append(char(c + 1)).append(char(sampling.x() << 4 | sampling.y())).append('\0');
    }
    putMarker(jpeg, craft.progressive ? 0xC2 : 0xC0, frame);
    // DC and AC table 0: a single one-bit code, for symbol 0.
    QByteArray code(16, '\0');
    code[0] = 1;
    // Class and id byte 0x00 is DC table 0 and 0x10 is AC table 0; the 16 counts declare one code
    // of length 1, followed by its one symbol.
    putMarker(jpeg, 0xC4, QByteArray(1, '\x00') + code + QByteArray(1, '\0'));
    putMarker(jpeg, 0xC4, QByteArray(1, '\x10') + code + QByteArray(1, '\0'));
    QByteArray scan;
    scan.append(char(n));
    for (int c = 0; c < n; ++c)
        scan.append(char(c + 1)).append('\0');
    // Spectral range 0-0 makes each progressive scan a DC scan; baseline takes 0-63, the whole
    // block.
    scan.append('\0').append(char(craft.progressive ? 0 : 63)).append('\0');
    QByteArray sos;
    putMarker(sos, 0xDA, scan);
    jpeg.reserve(jpeg.size() + sos.size() * craft.scans + 2);
    for (int i = 0; i < craft.scans; ++i)
        jpeg.append(sos);
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

QByteArray craft(QSize size, int components, bool progressive, int scans)
{
    Craft c;
    c.size = size;
    c.components = components;
    c.progressive = progressive;
    c.scans = scans;
    return craft(c);
}

// 4096 / 8 = 512 and 2096 / 8 = 262 blocks per component; 512 * 262 * 128 bytes * 3 components is
// 51,511,296 bytes, about 49 MiB.
QByteArray hungryFrame()
{
    // Three components of 512 x 262 blocks, 128 bytes each.
    return craft(QSize(4096, 2096), 3, true, 1);
}

QByteArray refusedFrame()
{
    // An ordinary encoder writes at most a few dozen scans; a decode starts 48.
    return craft(QSize(4096, 2096), 3, true, 49);
}

QByteArray costlyFrame()
{
    // One grey component of 256 x 256 blocks of 8 x 8 pixels, each of its 48 DC scans a pass over
    // them all.
    return craft(QSize(2048, 2048), 1, true, 48);
}

QImage scene(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor(70, 110, 150));
    light.setColorAt(1, QColor(30, 40, 35));
    p.fillRect(image.rect(), light);
    p.setRenderHint(QPainter::Antialiasing);
    // Fixed seeds here and for the noise make every call with the same size draw the same shapes
    // and noise.
    QRandomGenerator shapes(7);
    for (int i = 0; i < 30; ++i) {
        p.setBrush(QColor::fromHsv(shapes.bounded(360), 90 + shapes.bounded(120), 80 + shapes.bounded(170)));
        p.setPen(Qt::NoPen);
        // A sixth of the width by a fifth of the height, placed anywhere, so some shapes run past
        // the edges.
        const QRectF r(shapes.bounded(size.width()), shapes.bounded(size.height()), size.width() / 6.0,
                       size.height() / 5.0);
        if (i % 2)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }
    p.setPen(Qt::white);
    QFont caption(QStringLiteral("WenQuanYi Micro Hei"));
    // A tenth of the image height, but never under 8 pixels.
    caption.setPixelSize(qMax(8, size.height() / 10));
    p.setFont(caption);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("主席台电脑 12:34:56"));
    // Painting ends before the pixels are edited directly below.
    p.end();
    // Sensor noise, so that the JPEG carries detail as a camera's does.
    QRandomGenerator noise(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Each pixel moves all three channels by the same -6 to +6, clamped to 0..255.
            const int n = int(noise.bounded(13)) - 6;
            line[x] = qRgb(qBound(0, qRed(line[x]) + n, 255), qBound(0, qGreen(line[x]) + n, 255),
                           qBound(0, qBlue(line[x]) + n, 255));
        }
    }
    return image;
}

} // namespace SimJpeg
