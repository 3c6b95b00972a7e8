#pragma once

#include "simthread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class SimDataServer;
class SimNode;
class SimPreviewNode;
class SimWallController;
class SimDevice;
class SimCamera;

// The whole simulated installation, built from a JSON seed: the data server
// and, as they are added, the wall controllers, preview nodes, devices and
// cameras. The data server answers in a thread of its own, the preview
// nodes draw in a second and all other nodes live in a third.
class SimInstallation
{
public:
    SimInstallation();
    ~SimInstallation();

    // Fills the nodes from the seed; false (with a message) on a bad seed.
    bool load(const QJsonObject& seed, QString* error);
    static bool readSeedFile(const QString& path, QJsonObject* seed, QString* error);
    // A seed written as JSON text; false (with the parser's message) unless it is an object.
    static bool parseSeed(const QByteArray& json, QJsonObject* seed, QString* error);
    // Starts every node on the addresses the seed names.
    bool start(QString* error);

    SimDataServer* dataServer() const { return m_dataServer; }
    QList<SimPreviewNode*> previewNodes() const { return m_previewNodes; }
    // One per wall of the seed, in seed order, each on its own address.
    QList<SimWallController*> wallControllers() const { return m_wallControllers; }

    // `count` plain devices on 127.<slot>.1.first, first + 1, ... (at most
    // up to .250) of this test's loopback block, beside its usual nodes, as
    // seed entries for "devices".
    static QJsonArray deviceBlock(int count, int first = 1);

    // The configurable devices, in seed order.
    QList<SimDevice*> devices() const { return m_devices; }

    // The ONVIF cameras, in seed order.
    QList<SimCamera*> cameras() const { return m_cameras; }

    // Whether the cameras answer discovery probes (inside the private network
    // namespace only). Off unless asked for before start(): the tests of a run
    // share one namespace, and every installation's cameras would answer the
    // searches of the tests that count discovery answers.
    void setCameraDiscovery(bool on) { m_cameraDiscovery = on; }

    // Whether the nodes log their requests for assertions (on by default).
    // Applies from start() on.
    void setRequestLog(bool on) { m_requestLog = on; }
    // As velmorant-sim runs it for the demo: the cameras answer discovery,
    // and no request is logged, for nothing reads the log there and the
    // demo may run for days.
    void setUpForDemo();

private:
    bool loadWallControllers(const QJsonArray& list, QString* error);
    bool loadDevices(const QJsonObject& seed, QString* error);
    bool loadCameras(const QJsonObject& seed, QString* error);

    struct Listen {
        SimNode* node;
        QString address;
        quint16 port;
    };
    QList<Listen> m_listen; // every node but the data server, with where it listens
    QList<SimPreviewNode*> m_previewNodes;

    SimThread m_thread;
    // The console waits for the data server's replies with short limits:
    // neither the preview nodes, which draw and encode a picture for every
    // frame asked, nor the devices answering a search may hold them up.
    SimThread m_dataThread;
    SimThread m_pictureThread;
    SimDataServer* m_dataServer = nullptr;
    QString m_dataServerAddress = QStringLiteral("127.0.0.1");
    quint16 m_dataServerPort = 8200;
    bool m_cameraDiscovery = false;
    bool m_requestLog = true;
    QList<SimWallController*> m_wallControllers;
    QList<SimDevice*> m_devices;
    struct DevicePlace {
        QString address; // where it listens and answers discovery from
        bool listens = true;
    };
    QList<DevicePlace> m_devicePlaces; // along m_devices
    struct CameraPlace {
        QString address;
        quint16 port;
    };
    QList<SimCamera*> m_cameras;
    QList<CameraPlace> m_cameraPlaces;
};
