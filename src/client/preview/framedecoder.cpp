#include "framedecoder.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include <jpeglib.h>

namespace {
// Storage grown by a larger frame is given back once frames are this small again.
constexpr int LargestKeptFrame = 1024 * 1024;
// No preview frame is larger: a header that claims more is refused rather
// than allowed to size the allocations.
constexpr int LargestSide = 8192;
constexpr qint64 LargestArea = qint64(8192) * 4320;
// Rows handed to libjpeg per call: the stop flag and the limits are looked
// at between such bands.
constexpr int RowsPerRead = 16;
constexpr int PictureBytesPerPixel = 4; // Format_RGB32

// Set by tests and read by every decode; the defaults otherwise.
std::atomic<qint64> g_memoryBytes{FrameDecoder::Limits().memoryBytes};
std::atomic<int> g_scans{FrameDecoder::Limits().scans};
std::atomic<int> g_decodeMs{FrameDecoder::Limits().decodeMs};
std::atomic<int> g_underWay{0};
std::atomic<int> g_waiting{0};

// The turns to decode, shared by every decoder: a turn that ends passes to
// the decode that waited longest.
struct Turns
{
    std::mutex mutex;
    std::condition_variable changed;
    const int atOnce = std::max(1, int(std::thread::hardware_concurrency()));
    int free = atOnce;
    std::deque<bool*> waiting; // each waiting decode's "given" flag, oldest first
};

Turns& turns()
{
    static Turns t;
    return t;
}

// A turn to decode, held while the object lives; none when the stop flag
// was raised before one came.
class Turn
{
public:
    explicit Turn(const std::atomic<bool>* stop)
    {
        Turns& t = turns();
        std::unique_lock<std::mutex> lock(t.mutex);
        if (t.free > 0 && t.waiting.empty()) {
            --t.free;
            m_held = true;
            return;
        }
        bool given = false;
        t.waiting.push_back(&given);
        ++g_waiting;
        t.changed.wait(lock, [&] { return given || (stop && stop->load()); });
        --g_waiting;
        if (!given)
            t.waiting.erase(std::find(t.waiting.begin(), t.waiting.end(), &given));
        m_held = given;
    }
    ~Turn()
    {
        if (!m_held)
            return;
        Turns& t = turns();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.waiting.empty()) {
            ++t.free;
            return;
        }
        *t.waiting.front() = true;
        t.waiting.pop_front();
        t.changed.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    bool held() const { return m_held; }

private:
    bool m_held = false;
};

qint64 nanoseconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the step that was running. The
// steps below hold nothing that needs destroying between their setjmp and
// their calls into libjpeg. The progress monitor ends a decode the same way.
struct Decompress
{
    jpeg_decompress_struct info{}; // zeroed: destroying it is safe before it was made
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    FrameDecoder::Outcome failure = FrameDecoder::Outcome::Damaged;
    const std::atomic<bool>* stop = nullptr;
    FrameDecoder::Limits limits;
    // Decode time is the thread's CPU time, which a busy machine does not
    // add to. Its clock is a system call; the monotonic clock is not, and a
    // thread spends no more CPU time than passes, so the CPU clock is read
    // only once as much time has passed as the decode has left.
    qint64 startCpuNs = 0;
    qint64 nextCpuCheckNs = 0; // on the monotonic clock
    qint64 workingMemory = 0;
    bool overTime = false; // refused for its decode time
};

Decompress& decompressOf(j_common_ptr info)
{
    return *static_cast<Decompress*>(info->client_data);
}

[[noreturn]] void giveUp(Decompress& d, FrameDecoder::Outcome outcome)
{
    d.failure = outcome;
    std::longjmp(d.jump, 1);
}

void errorExit(j_common_ptr info)
{
    Decompress& d = decompressOf(info);
    (*info->err->format_message)(info, d.message);
    giveUp(d, FrameDecoder::Outcome::Damaged);
}

// Warnings (a damaged but decodable frame) are not worth a line per frame.
void quietMessage(j_common_ptr, int)
{
}

// Called by libjpeg before each row of blocks it reads while taking in the
// scans of a frame of several, and at each call for rows.
void monitor(j_common_ptr info)
{
    Decompress& d = decompressOf(info);
    if (d.stop && d.stop->load(std::memory_order_relaxed)) {
        std::snprintf(d.message, sizeof d.message, "stopped");
        giveUp(d, FrameDecoder::Outcome::Stopped);
    }
    if (d.info.input_scan_number > d.limits.scans) {
        std::snprintf(d.message, sizeof d.message, "more than %d scans", d.limits.scans);
        giveUp(d, FrameDecoder::Outcome::Refused);
    }
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    if (now >= d.nextCpuCheckNs) {
        const qint64 left = qint64(d.limits.decodeMs) * 1000000 - (nanoseconds(CLOCK_THREAD_CPUTIME_ID) - d.startCpuNs);
        if (left < 0) {
            std::snprintf(d.message, sizeof d.message, "more than %d ms of decoding", d.limits.decodeMs);
            d.overTime = true;
            giveUp(d, FrameDecoder::Outcome::Refused);
        }
        d.nextCpuCheckNs = now + std::max<qint64>(left, 100000);
    }
}

bool create(Decompress& d)
{
    // Armed before the decompressor is made, which can fail too.
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.emit_message = quietMessage;
    d.info.client_data = &d;
    if (setjmp(d.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.progress.progress_monitor = monitor;
    d.info.progress = &d.progress;
    return true;
}

bool readHeader(Decompress& d, const QByteArray& jpeg)
{
    if (setjmp(d.jump))
        return false;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool inkFrame(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

qint64 roundedUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

// The decode's working memory, from the header alone: the picture; the
// coefficients, which a frame of several scans keeps for every block of the
// whole frame whatever the reduction; and the rows of samples on their way
// from blocks to pixels, counted as whole-size rows of three row groups.
qint64 workingMemory(j_decompress_ptr decompress)
{
    const jpeg_decompress_struct& info = *decompress;
    qint64 bytes = qint64(info.output_width) * info.output_height * PictureBytesPerPixel;
    const bool allBlocks = jpeg_has_multiple_scans(decompress);
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const qint64 blocksWide = roundedUp(component.width_in_blocks, component.h_samp_factor);
        const qint64 blocksHigh = allBlocks ? roundedUp(component.height_in_blocks, component.v_samp_factor)
                                            : component.v_samp_factor;
        bytes += blocksWide * blocksHigh * qint64(sizeof(JBLOCK));
        bytes += blocksWide * DCTSIZE * component.v_samp_factor * DCTSIZE * 3;
    }
    // Upsampled rows, and a band of ink rows.
    bytes += qint64(info.output_width) * info.out_color_components * info.max_v_samp_factor * DCTSIZE * 2;
    if (inkFrame(info))
        bytes += qint64(info.output_width) * info.out_color_components * RowsPerRead;
    return bytes;
}

// Sets the output the frame is decoded into, and works out its size and
// the memory its decode takes.
bool setOutput(Decompress& d, unsigned eighths)
{
    if (setjmp(d.jump))
        return false;
    d.info.scale_num = eighths;
    d.info.scale_denom = 8;
    // Straight into the 32-bit pixels of Format_RGB32 (B, G, R, X in
    // memory); ink is taken as it is and turned into those pixels here.
    d.info.out_color_space = inkFrame(d.info) ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&d.info);
    d.workingMemory = workingMemory(&d.info);
    return true;
}

bool startDecompress(Decompress& d)
{
    if (setjmp(d.jump))
        return false;
    return jpeg_start_decompress(&d.info);
}

// Adobe's writers store ink inverted, and Qt's reader reads it so: a full
// value is no ink.
void inkToRgb32(const JSAMPLE* ink, JDIMENSION width, QRgb* out)
{
    for (JDIMENSION x = 0; x < width; ++x, ink += 4) {
        const unsigned k = ink[3];
        out[x] = qRgb(int(ink[0] * k / 255), int(ink[1] * k / 255), int(ink[2] * k / 255));
    }
}

bool readRows(Decompress& d, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(d.jump))
        return false;
    const bool ink = d.info.out_color_space == JCS_CMYK;
    JSAMPARRAY band = ink ? (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                                        d.info.output_width * 4, RowsPerRead)
                          : nullptr;
    JSAMPROW rows[RowsPerRead];
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowsPerRead, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = ink ? band[i] : bits + (first + i) * bytesPerLine;
        const JDIMENSION read = jpeg_read_scanlines(&d.info, rows, count);
        if (read == 0)
            return false;
        if (ink) {
            for (JDIMENSION i = 0; i < read; ++i)
                inkToRgb32(band[i], d.info.output_width, reinterpret_cast<QRgb*>(bits + (first + i) * bytesPerLine));
        }
    }
    // The rest of the frame is not read: whatever follows the last row
    // changes nothing in the picture.
    return true;
}

} // namespace

FrameDecoder::FrameDecoder(const std::atomic<bool>* stop) : m_stop(stop)
{
}

FrameDecoder::Limits FrameDecoder::limits()
{
    Limits limits;
    limits.memoryBytes = g_memoryBytes.load();
    limits.scans = g_scans.load();
    limits.decodeMs = g_decodeMs.load();
    return limits;
}

void FrameDecoder::setLimits(const Limits& limits)
{
    g_memoryBytes = limits.memoryBytes;
    g_scans = limits.scans;
    g_decodeMs = limits.decodeMs;
}

int FrameDecoder::decodesUnderWay()
{
    return g_underWay.load();
}

int FrameDecoder::decodesWaiting()
{
    return g_waiting.load();
}

int FrameDecoder::decodesAtOnce()
{
    return turns().atOnce;
}

void FrameDecoder::stopRaised()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.changed.notify_all();
}

void FrameDecoder::keep(const QByteArray& jpeg)
{
    // A node that sends a frame that is refused sends it again and again.
    if (m_refusedForGood && jpeg == m_refused)
        return;
    if (m_jpeg.capacity() > LargestKeptFrame && jpeg.size() <= LargestKeptFrame)
        m_jpeg = QByteArray();
    m_jpeg.resize(jpeg.size());
    std::memcpy(m_jpeg.data(), jpeg.constData(), size_t(jpeg.size()));
    m_decoded = false;
    m_decodedSize = QSize();
}

void FrameDecoder::clear()
{
    // A refusal stays known: a relinked node sends the same frame again.
    m_jpeg.clear();
    for (QImage& picture : m_pictures)
        picture = QImage();
    m_decoded = false;
    m_frameSize = QSize();
    m_decodedSize = QSize();
}

QImage FrameDecoder::decode(QSize place)
{
    m_decoded = true;
    m_decodedSize = QSize();
    m_failure.clear();
    const Turn turn(m_stop);
    if (!turn.held()) {
        m_outcome = Outcome::Stopped;
        m_failure = QStringLiteral("stopped");
        return QImage();
    }
    ++g_underWay;
    Decompress d;
    d.stop = m_stop;
    d.limits = limits();
    d.startCpuNs = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    d.nextCpuCheckNs = nanoseconds(CLOCK_MONOTONIC) + qint64(d.limits.decodeMs) * 1000000;

    QImage image;
    bool ok = create(d) && readHeader(d, m_jpeg);
    if (ok) {
        m_frameSize = QSize(int(d.info.image_width), int(d.info.image_height));
        if (m_frameSize.width() > LargestSide || m_frameSize.height() > LargestSide
            || qint64(m_frameSize.width()) * m_frameSize.height() > LargestArea) {
            std::snprintf(d.message, sizeof d.message, "%d x %d pixels", m_frameSize.width(), m_frameSize.height());
            d.failure = Outcome::Refused;
            ok = false;
        }
    }
    ok = ok && setOutput(d, unsigned(eighthsFor(m_frameSize, place)));
    if (ok && d.workingMemory > d.limits.memoryBytes) {
        std::snprintf(d.message, sizeof d.message, "%lld MiB of working memory",
                      static_cast<long long>((d.workingMemory + 1024 * 1024 - 1) / (1024 * 1024)));
        d.failure = Outcome::Refused;
        ok = false;
    }
    if (ok) {
        // libjpeg's own share, should the reckoning above fall short.
        const qint64 picture = qint64(d.info.output_width) * d.info.output_height * PictureBytesPerPixel;
        d.info.mem->max_memory_to_use = long(d.limits.memoryBytes - picture);
    }
    ok = ok && startDecompress(d);
    if (ok) {
        QImage& picture = pictureOf(QSize(int(d.info.output_width), int(d.info.output_height)));
        // Written while this decoder alone holds it, so bits() copies nothing.
        ok = !picture.isNull() && readRows(d, picture.bits(), picture.bytesPerLine());
        if (ok)
            image = picture;
    }
    jpeg_destroy_decompress(&d.info);
    --g_underWay;
    m_outcome = ok ? Outcome::Decoded : d.failure;
    if (!ok) {
        m_failure = d.message[0] ? QString::fromLatin1(d.message) : QStringLiteral("no picture in the frame");
        if (m_outcome == Outcome::Refused) {
            // Over its memory or scans, a frame is always refused; over its
            // time, it may not be the next time, once.
            m_refusedForGood = !d.overTime || m_jpeg == m_refused;
            m_refused = m_jpeg; // shared: the next frame is kept in storage of its own
            m_decoded = m_refusedForGood;
        }
        return QImage();
    }
    m_refused = QByteArray();
    m_refusedForGood = false;
    m_decodedSize = image.size();
    return image;
}

QImage& FrameDecoder::pictureOf(QSize size)
{
    // A picture handed out is held until the tiles and windows have a newer
    // one; then it is decoded into again. At most two are held, the one the
    // places show and the one on its way to them, so three take turns and a
    // steady stream of frames allocates nothing.
    for (QImage& picture : m_pictures) {
        if (picture.size() == size && picture.isDetached()) {
            // The GUI thread's last reads of it happen before its release
            // of it, which the count just read has seen.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    // Another size, or a place that no longer shows this client's pictures
    // still holds one: a free one, or else the oldest, is made anew.
    constexpr int Count = int(sizeof m_pictures / sizeof m_pictures[0]);
    int at = m_nextPicture;
    for (int i = 0; i < Count; ++i) {
        const int candidate = (m_nextPicture + i) % Count;
        if (m_pictures[candidate].isNull() || m_pictures[candidate].isDetached()) {
            at = candidate;
            break;
        }
    }
    m_nextPicture = (at + 1) % Count;
    QImage& fresh = m_pictures[at];
    fresh = QImage(size, QImage::Format_RGB32);
    return fresh;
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
