#pragma once

#include "clientlib.h"
#include "framedecoder.h"
#include "picturechannel.h"
#include "pictureplaces.h"

#include <QImage>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;

// The worker thread shared by the picture clients CGetImage and CGetImage1:
// one connection to the preview node of a signal, a frame request per
// cycle, the JPEG decoded on this thread and handed to the GUI thread, which
// emits it with sendImage. The two clients differ only in the few points of
// `Variant` and in how they report their link (linkReported).
//
// At most one picture of a client is on its way to the GUI thread: a newer
// one takes its place. The GUI thread stalls at times (a silent device, the
// camera search); when it is back, each place shows its client's newest
// picture at once, and no queue of older ones has grown meanwhile.
class PictureClient : public QThread
{
    Q_OBJECT

public:
    ~PictureClient() override;

    // The pause after each frame cycle: 1000 / fps ms for 1 to 25 frames per
    // second, 200 ms otherwise. Takes effect at the next pause.
    void setFps(quint16 fps);
    quint16 interval() const { return m_interval.load(); }
    static quint16 intervalForFps(quint16 fps);

    // The signal this client previews, copied at construction. The page and
    // the wall panel find a signal's client by its id.
    const ClientLib::SIGNAL_RESOURCE m_signalRes;

    // Asks the worker to end without waiting for it: a pause ends at once,
    // a socket wait at its end. Destroying the client then joins the thread.
    void requestStop();

    // Shows the pictures in `place` through its slot. Frames are decoded at
    // the smallest size the JPEG decoder reduces to that still covers the
    // largest place (whole while something is connected that is no place).
    // A place is followed through its resizes: one that grows past the
    // picture has the frame decoded again at once. `drawnSize` tells how
    // much of the place the picture covers when that is not all of it.
    template <typename Place>
    void showIn(Place* place, void (Place::*slot)(QImage&), PicturePlaces::DrawnSize drawnSize = {});
    // Stops showing the pictures in `place`.
    void stopShowingIn(QWidget* place);
    // A place that is shown through a connection of its own.
    void addPlace(QWidget* place, PicturePlaces::DrawnSize drawnSize = {});
    void removePlace(QWidget* place);
    // A place's drawn size changed other than by a resize.
    void placesChanged();

    // Frames this client decoded (refused ones included) and frames refused,
    // and the CPU time its frames took (received and decoded), for tests and
    // benchmarks; read from any thread.
    int framesDecoded() const { return m_frame.decodes(); }
    int framesRefused() const { return m_frame.refusals(); }
    qint64 cpuCharged() const { return m_frame.cpuCharged(); }
    // How long its decodes waited for their turn.
    qint64 turnWaitNs() const { return m_frame.turnWaitNs(); }

    enum class Release { Now, Later };
    // Releases a set of clients: each is asked to stop and cut from its
    // tiles and windows before any is joined, so that the caller waits for
    // about the longest single wait among them, not for their sum. Later
    // leaves the joins to deleteLater. Empties the vector.
    template <typename Client>
    static void releaseAll(QVector<Client*>& clients, Release release);

signals:
    // Emitted on the GUI thread with the newest picture ("QImage &" is
    // registered for receivers that would take it queued).
    void sendImage(QImage& img);

protected:
    struct Variant
    {
        int headerWaitMs;       // wait for the answer's header
        bool noSignalOnFailure; // a failed cycle shows the no-signal picture and pauses
        bool logStalledBody;    // a stalled body is written to the debug log
    };

    PictureClient(const ClientLib::SIGNAL_RESOURCE& signalRes, QObject* parent, const Variant& variant);

    // The derived constructor starts the thread once it is complete, and the
    // derived destructor stops it before its own part is gone, so that the
    // worker never calls into a half-built or half-destroyed client.
    void launch();
    void halt();

    // isError: a link attempt failed (worker thread); otherwise the socket
    // reports its connection established (GUI thread).
    virtual void linkReported(bool isError);

    void run() override;
    // Wakes an unshown client's pause when a tile or window connects.
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool LinkHost();
    // 1: a frame (m_channel.body()); 0: no newer frame; -1: the cycle failed.
    int GetImage();
    void closeLink();
    // Sleeps ms, or less when a stop is requested (then false) or, with
    // untilShown, when something connects to sendImage meanwhile. A place
    // that grows meanwhile has the frame shown decoded again, larger, and
    // the pause goes on.
    bool pause(int ms, bool untilShown);
    // Something is connected to sendImage: a tile or window shows the pictures.
    bool shown() const;
    // The pause after a frame cycle.
    void pauseAfterFrame();
    // Decodes the kept frame, for the places, and hands it over, unless the
    // client is in its pause after failed frames. A frame the decoder
    // refuses, or finds damaged, is dropped: the places keep the picture
    // they show.
    void sendFrame();
    // Hands a picture to the GUI thread (worker thread), in place of one
    // that it has not taken yet.
    void handOver(const QImage& picture);
    // Takes the picture handed over and emits it (GUI thread).
    void deliver();
    // The places' bounds changed (GUI thread).
    void setPlaceBounds(QSize bounds);
    // What the frames are decoded for; invalid: whole.
    QSize placeBounds();

    QImage m_image;             // GUI thread: the picture emitted last
    QMutex m_handMutex;         // with m_handed and m_handPending
    QImage m_handed;
    bool m_handPending = false; // a delivery is posted and m_handed not taken yet
    std::atomic<bool> m_linked{false};
    QTcpSocket* m_socket = nullptr;
    std::atomic<bool> m_stop{false};
    qint32 m_frameId = 0;
    std::atomic<quint16> m_interval{66};

    const Variant m_variant;
    PictureChannel m_channel;
    bool m_answered = false;    // the current link has answered at least once
    QMutex m_pauseMutex;        // with m_pauseWake: pauses that a stop or a connection ends
    QWaitCondition m_pauseWake;
    bool m_connectedMeanwhile = false;
    QSize m_placeBounds;        // under m_pauseMutex: set by the GUI thread, read by the worker
    bool m_placesGrew = false;  // under m_pauseMutex
    // The newest frame, kept undecoded while nothing shows it; a decode
    // under way ends once the client is asked to stop.
    FrameDecoder m_frame{&m_stop};
    PicturePlaces* m_places;    // GUI thread
    bool m_badHostLogged = false;
    bool m_refusalLogged = false; // for the present streak of failed frames
    bool m_damageLogged = false;
};

template <typename Place>
void PictureClient::showIn(Place* place, void (Place::*slot)(QImage&), PicturePlaces::DrawnSize drawnSize)
{
    // Known before the connection wakes the worker, so that the first frame
    // handed over is decoded for it.
    addPlace(place, std::move(drawnSize));
    connect(this, &PictureClient::sendImage, place, slot, Qt::UniqueConnection);
}

template <typename Client>
void PictureClient::releaseAll(QVector<Client*>& clients, Release release)
{
    for (Client* client : qAsConst(clients)) {
        client->requestStop();
        QObject::disconnect(client, &PictureClient::sendImage, nullptr, nullptr);
        client->m_places->clear();
    }
    for (Client* client : qAsConst(clients)) {
        if (release == Release::Now)
            delete client;
        else
            client->deleteLater();
    }
    clients.clear();
}
