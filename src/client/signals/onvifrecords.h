#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// What the console learns of an ONVIF camera: its stream addresses, the
// addresses of its services, and what discovery reports of it.

// One stream of a camera: its RTSP address and the token of the media
// profile it belongs to.
struct OnvifStream
{
    QString uri;
    QString token;
    // Not filled by anything yet.
    QString name;
    qint32 width = 0;
    qint32 height = 0;
};

// The service addresses of one camera: the device service that was asked
// and the media service it named.
struct OnvifServices
{
    QString deviceUrl;
    QString mediaUrl;
    // Not filled by anything yet.
    QString ptzUrl;
    QString imagingUrl;
};

// One camera found by discovery.
struct OnvifDev
{
    // The XAddrs text as the camera sent it: its device service addresses,
    // separated by spaces (mostly one). Also the key duplicates are dropped by.
    QString xaddrs;
    // The last path piece of its hardware scope; empty without one.
    QString hardware;
    // Left empty by discovery.
    QList<OnvifStream> streams;
    // How many cameras the host that answered for it had named before it
    // in the same search: 0 for a host's first. A recorder or encoder
    // answers once per channel, each channel a camera of its own.
    int hostRank = 0;
};

Q_DECLARE_METATYPE(OnvifDev)
