#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// The newest JPEG frame of a picture client, kept so that it can be decoded
// when something first shows it, and decoded again, larger, when the place
// that shows it grows. Frames are decoded no larger than the places that
// show them need, with libjpeg's own reduction, straight into the format
// the tiles and windows paint (Format_RGB32).
//
// The frames come from a peer. Every frame libjpeg starts on, of any colour
// space, sampling or number of scans, is decoded one way under one set of
// limits: a damaged one decodes to a null image; one whose decode would
// take more memory than the limit, worked out from its header before
// anything is allocated, is refused, and so is one that starts more scans
// or takes more decode time than the limits allow. A decode ends at its
// next scan or band of rows once the owner's stop flag is raised.
//
// No more decodes run at once, in all decoders together, than the machine
// has cores: the others wait for their turn, first come first served. A
// frame that was refused is not decoded again when the same bytes come
// again; that is forgotten once a frame decodes. One refused for its decode
// time alone, which a busy machine stretches (the first touch of fresh
// memory is slow on some), is tried once more first.
class FrameDecoder
{
public:
    struct Limits
    {
        // Working memory of a decode, the decoded picture included. A
        // frame of several scans keeps coefficients for all its blocks,
        // whatever the reduction.
        qint64 memoryBytes = 64 * 1024 * 1024;
        // Ordinary encoders write at most a few dozen scans.
        int scans = 48;
        // CPU time of the decoding thread.
        int decodeMs = 100;
    };

    // What the last decode came to.
    enum class Outcome {
        Decoded,
        Damaged, // not a JPEG, or one libjpeg gave up on: a null image
        Refused, // over a limit: a null image, and nothing to show for it
        Stopped  // the stop flag was raised
    };

    // `stop`, when given, is looked at during every decode.
    explicit FrameDecoder(const std::atomic<bool>* stop = nullptr);

    // Keeps a copy of the frame, in the storage of the last one; the bytes
    // of the last frame refused for good are not kept again, and not decoded.
    void keep(const QByteArray& jpeg);
    void clear();
    bool hasFrame() const { return !m_jpeg.isEmpty(); }
    // A frame is kept that was not decoded since it came, or that is to be
    // tried once more after its decode ran out of time.
    bool waiting() const { return hasFrame() && !m_decoded; }
    int frameBytes() const { return m_jpeg.size(); }

    // Decodes the kept frame for places of up to `place` device pixels; an
    // invalid size (no place known) decodes it whole. A null image unless
    // the outcome is Decoded. Waits first for a turn, or until the stop
    // flag is raised.
    QImage decode(QSize place);
    Outcome outcome() const { return m_outcome; }
    // Why the last decode gave a null image, for the log.
    const QString& failure() const { return m_failure; }
    // The kept frame was decoded and is smaller than `place` needs, and a
    // larger decode of it could serve the place better.
    bool smallerThan(QSize place) const;

    // The size a frame of `frame` pixels is decoded at for places of up to
    // `place` device pixels: the smallest of libjpeg's fast reductions (to
    // a half, a quarter, an eighth, each rounded up) that covers the place,
    // else the whole frame.
    static QSize decodeSize(QSize frame, QSize place);

    // The limits of every decoder; tests move them.
    static Limits limits();
    static void setLimits(const Limits& limits);
    // Decodes under way in all decoders, and those waiting for their turn,
    // for tests and benchmarks.
    static int decodesUnderWay();
    static int decodesWaiting();
    // Decodes that may run at once: the machine's cores.
    static int decodesAtOnce();
    // A stop flag was raised: the decodes waiting for their turn look at theirs.
    static void stopRaised();

private:
    // Eighths of the frame's size decoded: 1, 2, 4 or 8.
    static int eighthsFor(QSize frame, QSize place);
    static QSize reducedSize(QSize frame, int eighths);
    // A picture of that size to decode into.
    QImage& pictureOf(QSize size);

    const std::atomic<bool>* m_stop;
    QByteArray m_jpeg;
    bool m_decoded = false;
    QSize m_frameSize;   // the frame's own size, known once it was decoded
    QSize m_decodedSize; // the size it was decoded at
    Outcome m_outcome = Outcome::Decoded;
    QString m_failure;
    QImage m_pictures[3];
    int m_nextPicture = 0;
    QByteArray m_refused;         // the last frame refused, until a frame decodes
    bool m_refusedForGood = false; // not to be tried again
};
