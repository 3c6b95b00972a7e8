#pragma once

#include "picturelink.h"
#include "picturereplyreader.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>

class QHostAddress;
class QTcpSocket;

// Blocking picture-link exchanges on a socket that the caller owns and
// drives from its own thread (no event loop needed). Every wait is cut in
// short steps that look at the caller's stop flag, and a whole answer has a
// deadline, so a node that trickles bytes cannot hold the caller.
class PictureChannel
{
public:
    enum Result { Failed = -1, NoFrame = 0, Frame = 1 };

    // Why the last operation failed.
    enum class Failure {
        None,
        BadHost,      // the host text is not an address
        NotConnected, // no connection within the wait, or none at all
        WriteFailed,  // the socket took less than the whole message
        NoAnswer,     // no complete header within the header wait
        BadLength,    // negative or oversize length word
        BodyStalled,  // no further body bytes within the piece wait
        TooSlow,      // the answer did not complete within the frame deadline
        Lost,         // the connection closed during the answer
        Stopped       // the caller's stop flag was raised
    };

    struct Waits
    {
        int headerMs = 100;  // for the complete header
        int pieceMs = 500;   // for each further piece of the body
        // No byte at all within the header wait gives NoFrame, not a failure
        // (a short header still fails).
        bool silenceIsNoFrame = false;
    };

    explicit PictureChannel(QTcpSocket* socket, const std::atomic<bool>* stop = nullptr);

    // Connects to the node's picture port within waitMs, in steps that look
    // at the stop flag. Only an address is accepted: a name lookup would
    // block past every wait.
    bool open(const QString& host, int waitMs);
    bool sendHello(qint32 signalType, qint32 channel);
    // Sends the request for frames newer than frameId and reads the answer.
    // The header is handed over whenever one came.
    Result fetch(qint32 frameId, const Waits& waits, PictureLink::Header* header);
    // The body of the frame just fetched; valid until the next fetch.
    const QByteArray& body() const { return m_reader.body(); }
    // Exchanges that body for `other`, whose storage the next answer is
    // read into (PictureReplyReader::swapBody).
    void swapBody(QByteArray& other) { m_reader.swapBody(other); }

    Failure failure() const { return m_failure; }
    // A text for the debug log.
    static const char* failureText(Failure failure);

    // The longest time one answer may take, header and body together:
    // 3000 ms. Tests shorten it; 0 or less restores the default.
    static int frameDeadlineMs();
    static void setFrameDeadlineMs(int ms);
    // Steps in which every wait is cut, so that a stop is seen this soon.
    static constexpr int StepMs = 100;

private:
    bool stopped() const;
    // A connected native socket, or -1 with m_failure set.
    int connectWithin(const QHostAddress& address, int waitMs);
    bool writeWhole(const QByteArray& bytes);
    // Waits until `need` bytes are buffered: false on stop or loss, or when
    // limitMs after `fromMs` (on the answer's clock) or the frame deadline
    // has passed; m_failure then says which.
    bool waitForBytes(qint64 need, qint64 fromMs, int limitMs, Failure onTimeout);
    // How long the next step of a wait may be: within limitMs after fromMs
    // (on the answer's clock), the frame deadline and StepMs; 0 on stop or
    // when a limit has passed, m_failure then saying which.
    qint64 waitStep(qint64 fromMs, int limitMs, Failure onTimeout);
    // Reads the rest of the body from the connection itself, the event it
    // starts from being NeedMore or Frame: false with m_failure set.
    bool readRest(PictureReplyReader::Event event, const Waits& waits);

    QTcpSocket* m_socket;
    const std::atomic<bool>* m_stop;
    PictureReplyReader m_reader;
    Failure m_failure = Failure::None;
    QElapsedTimer m_answerClock; // started with each request
};
