#pragma once

#include "simnode.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QString>

// A simulated preview-forwarding node: serves live JPEG frames per channel
// over the picture link (8-byte hello, 12-byte frame requests, 16-byte
// header and body). Each frame shows the signal's name, a clock and a frame
// counter, so that a person can see the picture move.
class SimPreviewNode : public SimNode
{
    Q_OBJECT

public:
    struct Channel {
        int signalType = 0;
        int channel = 0;
        QString name;
    };

    // Labels of the two messages a client sends, in the request log.
    enum Command : quint32 { Hello = 1, FrameRequest = 2 };

    // How a node that looks for a way around a client's bounds serves each
    // new frame (still one every frame interval, and nothing newer between).
    enum class Ploy {
        Ordinary,       // the node's own pictures
        Costly,         // a valid frame whose decode costs what its scans allow (SimJpeg::costlyFrame)
        Refused,        // a frame always refused, in other bytes each time
        Damaged,        // bytes that are no JPEG, other ones each time
        RegainStanding, // small good frames, and a refused one once the link had GoodToEase good ones since the last
        Timed,          // small good frames, and a refused one every TimedRefusalMs on each link
        Huge,           // a frame refused for its memory, padded to the largest body, in other bytes each time
        Padded,         // a small good frame padded to the largest body
        Reconnecting,   // refused frames, the link closed with every ReconnectEvery-th
        Trickled,       // costly frames, each answer in pieces of 64 bytes
        Mixed           // each answer one of the above, drawn from the node's seed
    };
    static constexpr int GoodToEase = 4;
    static constexpr int TimedRefusalMs = 1300;
    static constexpr int ReconnectEvery = 3;
    static QString ployName(Ploy ploy);
    // Every ploy but Ordinary, in the order above.
    static QList<Ploy> ploys();

    explicit SimPreviewNode(QObject* parent = nullptr);

    void setChannels(const QList<Channel>& channels);
    // A new frame every this many ms (25 per second by default).
    void setFrameInterval(int ms);
    // From now on every answer is the frame with this id (the picture stops);
    // 0 returns to the live clock.
    void holdFrame(qint32 frameId);
    // With n > 0, the frame with id k shows the (k mod n)-th of n pictures
    // drawn once per channel, instead of a picture drawn for each frame: for
    // serving many channels quickly.
    void setFramePool(int n);
    // From now on every frame served is these bytes, whatever they are;
    // empty: pictures drawn again.
    void serveBytes(const QByteArray& frame);
    // The same with several: the frame with id k is the (k mod n)-th.
    void serveFrames(const QList<QByteArray>& frames);
    // With on, each of those frames carries its frame id in a comment right
    // after its start marker: its bytes differ from frame to frame, its
    // picture does not.
    void stampServedFrames(bool on);
    // Serves every frame by this ploy from now on (Ordinary: as before);
    // `seed` draws Mixed's ploys and Damaged's bytes.
    void setPloy(Ploy ploy, quint32 seed = 1);
    // Frames served so far, over all connections.
    int framesServed() const;
    // Open links whose last request asked for frames newer than this one:
    // the clients that hold this frame.
    int linksHolding(qint32 frameId) const;

    // Pure helpers for tests: the frame id a request carries, the hello's bytes.
    static qint32 requestedFrameId(const QByteArray& request);
    // A picture as the node sends it: JPEG at the given quality.
    static QByteArray encodeJpeg(const QImage& image, int quality);

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    int requestSize(QTcpSocket* connection, const QByteArray& buf, int pos) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;
    void connectionOpened(QTcpSocket* connection) override;

private:
    struct Link {
        bool hello = false;
        int signalType = 0;
        int channel = 0;
        qint32 lastAsked = -1;
        int goodSinceRefused = 0; // RegainStanding
        qint64 refusedAtMs = -1;  // Timed: on the node's clock
        int refusedCount = 0;     // Reconnecting
    };
    QByteArray jpegFor(const Link& link, qint32 frameId);
    // The answer to a request for a new frame by the node's ploy, header
    // included; `close` set when the link is to close with it, `pieces`
    // when it goes in pieces.
    QByteArray ployAnswer(Link& link, Ploy ploy, qint32 frameId, bool* close, bool* pieces);
    // An answer of the largest body, made once and given each frame's id in
    // place: a node that sends them one after another allocates nothing.
    QByteArray largestAnswer(bool refused, qint32 frameId);
    QByteArray ployFrame(Link& link, Ploy ploy, qint32 frameId, bool* close, bool* pieces);
    QByteArray drawFrame(const Link& link, qint32 frameId) const;
    QString nameFor(const Link& link) const;
    void setLastAsked(Link& link, qint32 frameId);

    QHash<QTcpSocket*, Link> m_links;
    QHash<qint32, int> m_linksAsking; // under m_stateMutex: frame id -> links whose last request named it
    QHash<quint32, QPair<qint32, QByteArray>> m_cache; // (type, channel) -> newest frame
    QHash<QPair<quint32, int>, QByteArray> m_pool;     // ((type, channel), slot) -> picture
    QElapsedTimer m_clock;
    int m_frameInterval = 40;
    qint32 m_heldFrame = 0;
    int m_poolSize = 0;
    QList<Channel> m_channels;
    QList<QByteArray> m_servedFrames;
    bool m_stamped = false;
    int m_served = 0;
    Ploy m_ploy = Ploy::Ordinary;
    QRandomGenerator m_random;
    QByteArray m_largestAnswers[2]; // good, refused
};
