#pragma once

#include "clientlib.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class PictureChannel;
class QTcpSocket;

// A picture client thread that queues the raw JPEG frames for its owner
// instead of decoding them. It starts paused; the owner resumes it and
// takes the newest frame when it wants one.
class CGetJpg1 : public QThread
{
    Q_OBJECT

public:
    // The parameter block and the signal type are read once, here.
    CGetJpg1(unsigned char* cmd, int type, QObject* parent = nullptr);
    ~CGetJpg1() override;

    // Starts the thread, paused, with this pause between frame cycles.
    void startPaused(int intervalMs);
    void pause();
    void resume();
    // The newest queued frame; the older ones are dropped. False when none.
    bool takeFrame(QByteArray& frame);
    // True while the thread waits out a pause: no cycle is under way and
    // none starts before resume().
    bool isParked();

    // Frames kept until taken; older ones make room for newer.
    static constexpr int MaxQueued = 8;

protected:
    void run() override;

private:
    // 0: linked, -1: failed.
    int LinkHost(QTcpSocket& socket, PictureChannel& channel);
    // 1: a frame, 0: no newer frame, -1: the cycle failed. Hands back the
    // body length and the header's two 16-bit values too.
    int GetImage(PictureChannel& channel, QByteArray& body, int& length, int& value8, int& value10);
    // Sleeps ms in short steps; false once a stop is requested.
    bool sleepSteps(int ms);
    // Blocks while paused; false once a stop is requested.
    bool waitWhilePaused();

    ClientLib::tagSIGNAL m_signal;
    const int m_type;
    std::atomic<int> m_interval{66};
    qint32 m_frameId = 0;

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_paused = true;
    bool m_parked = false;
    std::atomic<bool> m_stop{false};
    QList<QByteArray> m_frames;
};
