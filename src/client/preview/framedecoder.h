#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The newest JPEG frame of a picture client, kept so that it can be decoded
// when something first shows it, and decoded again, larger, when the place
// that shows it grows. Frames are decoded no larger than the places that
// show them need, with libjpeg's own reduction, straight into the format
// the tiles and windows paint (Format_RGB32). The frames come from a peer:
// a damaged one decodes to a null image, and one that claims more pixels
// than any preview has is refused before anything is allocated for it.
class FrameDecoder
{
public:
    // Keeps a copy of the frame, in the storage of the last one.
    void keep(const QByteArray& jpeg);
    void clear();
    bool hasFrame() const { return !m_jpeg.isEmpty(); }
    // A frame is kept that was not decoded since it came.
    bool waiting() const { return hasFrame() && !m_decoded; }
    int frameBytes() const { return m_jpeg.size(); }

    // Decodes the kept frame for places of up to `place` device pixels; an
    // invalid size (no place known) decodes it whole. A null image when the
    // bytes are no JPEG, or one too large.
    QImage decode(QSize place);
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

private:
    // Eighths of the frame's size decoded: 1, 2, 4 or 8.
    static int eighthsFor(QSize frame, QSize place);
    static QSize reducedSize(QSize frame, int eighths);
    QImage decodeWithQt() const;
    // A picture of that size to decode into.
    QImage& pictureOf(QSize size);

    QByteArray m_jpeg;
    bool m_decoded = false;
    QSize m_frameSize;   // the frame's own size, known once it was decoded
    QSize m_decodedSize; // the size it was decoded at
    QString m_failure;
    QImage m_pictures[2];
    int m_nextPicture = 0;
};
