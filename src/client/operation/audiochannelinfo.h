#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

// One audio output channel of the operation screen: a named channel of an
// audio-output device and what the server last said is routed to it.
struct AudioChannelInfo
{
    QString name;       // from the device's channel data
    qint32 channel = -1; // routes name a channel by this number alone
    // The last route parameter seen: volume in bits 0-6, bit 7 set = muted;
    // 0 until a route has been seen.
    qint32 param = 0;
    QUuid signalId; // the routed source; null = no route
};
