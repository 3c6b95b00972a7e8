#pragma once

#include "tessafold_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Scope of the device records exchanged on a device's configuration port.
// Never instantiated.
class TESSAFOLD_EXPORT NET_SDK : public QObject
{
    Q_OBJECT

public:
    // Bits of a device's 16-bit function mask.
    enum FUNCTION_BIT {
        FUNC_VIDEO_IN = 0x001,
        FUNC_VIDEO_OUT = 0x002,
        FUNC_DATA_SERVER = 0x004,
        FUNC_MASTER = 0x008,
        FUNC_AUDIO_IN = 0x010,
        FUNC_AUDIO_OUT = 0x020,
        FUNC_IPC_SERVER = 0x040,
        FUNC_PREVIEW_FORWARD = 0x100,
        FUNC_KVM = 0x200
    };

    enum INPUT_TYPE { INPUT_NONE = 0, INPUT_HDMI_DVI = 1, INPUT_VGA = 2 };

    // A device's network settings; 132 bytes on the wire.
    struct NETCFG {
        QString ip;
        QString gateway;
        QString mask;
        QString extraIps;
        QString macText; // six lower-case hex pairs joined by "-"; built when read
        qint32 speed = 0; // MB/s
        QByteArray mac;   // the six raw bytes
    };

    // A device's configuration; 32 bytes on the wire, the functions as a mask.
    struct DEVCFG {
        qint16 reserved = 0;
        QStringList functions;
        qint32 inputType = INPUT_NONE;
        qint32 inputCount = 0;
        qint32 outputCount = 0;
        qint32 reserved2 = 0;
        char reserved3[24] = {}; // as read; never sent back
    };
};

typedef NET_SDK::NETCFG NETCFG_T;
typedef NET_SDK::DEVCFG DEVCFG_T;
