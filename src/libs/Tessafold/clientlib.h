#pragma once

// Records shared by the library and the console. Raw records travel as
// their memory images, so their layout is a wire format (little-endian,
// no padding); the static_asserts below hold it in place.

#include "tessafold_global.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVector>

#include <cstddef>
#include <type_traits>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "raw records are little-endian memory images");

namespace ClientLib {

enum RES_KIND {
    RES_PROBE = 0,
    RES_WALL = 1,
    RES_SIGNAL = 2,
    RES_MODE = 3,
    RES_ACCESS = 5,
    RES_USER = 6,
    RES_GROUP = 7,
    RES_MDEV = 10
};

enum OPT_CODE { OPT_ADD = 22, OPT_DELETE = 23, OPT_MODIFY = 25 };

// One bit per resource kind: 1 << (kind - 1).
enum { RESMASK_ALL = 0xFFFF };
inline int RESMASK(int kind) { return 1 << (kind - 1); }

// The QUuid whose first field is the kind and whose other fields are zero.
constexpr QUuid KIND_UUID(int kind)
{
    return QUuid(uint(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
// Roots of the display-area tree and of the signal tree.
constexpr QUuid ROOT_WALL_GROUP_ID = KIND_UUID(RES_WALL);
constexpr QUuid ROOT_SIGNAL_GROUP_ID = KIND_UUID(RES_SIGNAL);

enum USER_LEVEL { USER_LEVEL_SYSADMIN = 0, USER_LEVEL_ADMIN = 1, USER_LEVEL_USER = 2 };

enum WALL_TYPE { WALL_TYPE_WALL = 0, WALL_TYPE_SEAT = 1 };

enum SIGNAL_RIGHTS {
    RIGHTS_NORMAL = 0x01,
    RIGHTS_FULL = 0x07,
    RIGHT_TEMP_DISPLAY = 0x10,
    RIGHT_TEMP_CONTROL = 0x20
};

// Command word of a device-configuration frame.
enum DEV_CMDKEY {
    DEV_SAVE_DEV_CONFIG = 1,
    DEV_GET_DEV_INFO = 2,
    DEV_SAVE_NET_CONFIG = 3,
    DEV_GET_NET_CFG = 4,
    DEV_SAVE_MASTER_CONFIG = 5,
    DEV_LOAD_MASTER_CONFIG = 6,
    DEV_REBOOT = 9,
    DEV_UPGRADE = 10,
    DEV_GET_VERSION = 11,
    DEV_BACKUP = 12,
    DEV_RESTORE = 13,
    DEV_CLEAR_CONFIG = 48
};

// Code tables: signal types, camera brands, stream protocols, codecs and
// multi-function device types.
enum SIGNAL_TYPE {
    SIGTYPE_UNSET = 0,
    SIGTYPE_DHD = 1,
    SIGTYPE_AHD = 2,
    SIGTYPE_CV = 3,
    SIGTYPE_NET = 4,
    SIGTYPE_IPC = 5,
    SIGTYPE_AUDIO = 6
};

enum CAMERA_TYPE {
    CAMERA_NONE = 0,
    CAMERA_HIK = 1,
    CAMERA_DAHUA = 2,
    CAMERA_XM = 3,
    CAMERA_UNIVIEW = 4,
    CAMERA_TIANDY = 5,
    CAMERA_KEDACOM = 6,
    CAMERA_TOPSEE = 7
};

enum PROTOCOL_TYPE { PROTOCOL_NONE = 0, PROTOCOL_ONVIF = 1, PROTOCOL_RTP = 2 };

enum CODEC_TYPE { CODEC_H264 = 0, CODEC_H265 = 1 };

enum MDEV_TYPE {
    MDEV_NONE = 0,
    MDEV_AUDIO_OUT = 1,
    MDEV_IPC_FORWARD = 2,
    MDEV_ECHO = 3,
    MDEV_SERIAL = 4
};

// ---------------------------------------------------------------- raw records

// A window rectangle in wall pixels (16 bytes).
struct tagWINPOSITION {
    qint32 x = 0;
    qint32 y = 0;
    quint32 w = 0;
    quint32 h = 0;
};

// One window on a wall (320 bytes).
struct tagWININFO {
    qint32 signalType = 0;
    quint32 winId = 0;
    tagWINPOSITION rect;
    qint32 reserved = 0;
    QUuid userId;
    qint32 reserved2 = 0;
    QUuid signalId;
    char cmd[256] = {};
};

// A change of a window's source (280 bytes).
struct tagCHANGEWININFO {
    qint32 signalType = 0;
    quint32 winId = 0;
    QUuid signalId;
    char cmd[256] = {};
};

// One audio route (44 bytes): volume in bits 0-6 of param, mute in bit 7.
struct VRTQAUDIO {
    QUuid signalId;
    QUuid userId;
    qint32 channel = -1;
    qint32 param = -1;
    qint32 reserved = -1;
};

// One window saved in a scene mode (44 bytes).
struct MODE_WININFO {
    QUuid signalId;
    tagWINPOSITION rect;
    qint32 reserved = 0;
    quint32 winId = 0;
    qint32 signalType = 0;
};

// Placement and unit size of a wall (12 bytes).
struct WALL_GEOMETRY {
    quint8 posRow = 0;
    quint8 posCol = 0;
    quint8 rows = 0;
    quint8 cols = 0;
    quint16 unitWidth = 0;
    quint16 unitHeight = 0;
    qint32 reserved = 0;
};

// One wall cell (28 bytes).
struct NODE {
    char ip[20] = {};
    quint8 master = 0;
    quint8 channel = 0;
    quint8 row = 0;
    quint8 col = 0;
    quint8 reserved[4] = {};
};

struct ACCESS_SIGNAL {
    QUuid signalId;
    qint32 flags = 0;
};

struct ACCESS_WALL {
    QUuid wallId;
    qint16 startRow = 0;
    qint16 startCol = 0;
    qint16 endRow = 0;
    qint16 endCol = 0;
};

struct ACCESS_MODE {
    QUuid modeId;
    qint32 value = 0;
};

struct ACCESS_AUDIO {
    QUuid deviceId;
    qint32 channel = 0;
};

struct GROUP_LEAF {
    QUuid id;
    qint32 isGroup = 0;
};

// A further entry of a master device's configuration, kept as the device
// gave it (28 bytes).
struct MASTER_EXTRA {
    quint8 bytes[28] = {};
};

#define CLIENTLIB_RAW(T, SIZE)                                                  \
    static_assert(sizeof(T) == SIZE, #T " has the wrong size");                 \
    static_assert(std::is_trivially_copyable<T>::value, #T " must be raw");     \
    static_assert(std::is_standard_layout<T>::value, #T " must be standard layout")

CLIENTLIB_RAW(tagWINPOSITION, 16);
CLIENTLIB_RAW(tagWININFO, 320);
CLIENTLIB_RAW(tagCHANGEWININFO, 280);
CLIENTLIB_RAW(VRTQAUDIO, 44);
CLIENTLIB_RAW(MODE_WININFO, 44);
CLIENTLIB_RAW(WALL_GEOMETRY, 12);
CLIENTLIB_RAW(NODE, 28);
CLIENTLIB_RAW(ACCESS_SIGNAL, 20);
CLIENTLIB_RAW(ACCESS_WALL, 24);
CLIENTLIB_RAW(ACCESS_MODE, 20);
CLIENTLIB_RAW(ACCESS_AUDIO, 20);
CLIENTLIB_RAW(GROUP_LEAF, 20);
CLIENTLIB_RAW(MASTER_EXTRA, 28);
#undef CLIENTLIB_RAW

static_assert(offsetof(tagWININFO, rect) == 8 && offsetof(tagWININFO, userId) == 28
                  && offsetof(tagWININFO, signalId) == 48 && offsetof(tagWININFO, cmd) == 64,
              "tagWININFO layout");
static_assert(offsetof(tagCHANGEWININFO, signalId) == 8 && offsetof(tagCHANGEWININFO, cmd) == 24,
              "tagCHANGEWININFO layout");
static_assert(offsetof(MODE_WININFO, rect) == 16 && offsetof(MODE_WININFO, winId) == 36,
              "MODE_WININFO layout");
static_assert(offsetof(WALL_GEOMETRY, unitWidth) == 4 && offsetof(WALL_GEOMETRY, reserved) == 8,
              "WALL_GEOMETRY layout");
static_assert(offsetof(NODE, master) == 20, "NODE layout");

// The parameter block of a signal of any type but SIGTYPE_IPC, bytes 0-31:
// picture host text, channel, audio and relative-mouse flags.
struct tagSIGNAL {
    char host[16] = {}; // always NUL-terminated once decoded
    qint32 reserved = 0;
    qint32 channel = 0;
    bool audio = false;
    bool relativeMouse = false;
};

// The parameter block of a network camera (SIGTYPE_IPC): length-prefixed
// texts and the stream settings, packed from byte 0.
struct IPC {
    QString userName;
    QString password;
    quint8 cameraType = CAMERA_NONE;
    quint8 protocol = PROTOCOL_NONE;
    quint8 mainCodec = CODEC_H264;
    quint8 subCodec = CODEC_H264;
    quint16 port = 554;
    quint8 channel = 0;
    quint8 reserved[3] = {};
    QString mainUrl;
    QString subUrl;
};

// ----------------------------------------------------------- resource records

// Head shared by every resource record. `kind` travels in the request's kind
// word, never in the record bytes.
struct RES_HEAD {
    qint32 length = 0;
    QUuid id;
    QString name;
    qint32 kind = RES_PROBE;
};

struct SIGNAL_RESOURCE : RES_HEAD {
    SIGNAL_RESOURCE() { kind = RES_SIGNAL; }
    qint32 signalType = 0;
    unsigned char cmd[256] = {};
};

struct tagWALL_RESOURCE : RES_HEAD {
    tagWALL_RESOURCE() { kind = RES_WALL; }
    QUuid parentId;
    WALL_GEOMETRY geometry;
    quint8 wallType = WALL_TYPE_WALL;
    quint8 reserved[3] = {};
    qint32 nodeCount = 0;
    QVector<NODE> nodes;
};
typedef tagWALL_RESOURCE WALL_RESOURCE;

// A multi-function output device. The record owns its extra data: copies
// are deep, and freeing the record frees the buffer.
// Pages never delete[] `ext` nor keep its pointer beyond the record: they copy the record, or setExt().
struct TESSAFOLD_EXPORT MDEV_RESOURCE : RES_HEAD {
    MDEV_RESOURCE() { kind = RES_MDEV; }
    MDEV_RESOURCE(const MDEV_RESOURCE& other);
    MDEV_RESOURCE& operator=(const MDEV_RESOURCE& other);
    ~MDEV_RESOURCE();

    // Replaces the extra data with a copy of `bytes`; extLen follows.
    void setExt(const QByteArray& bytes);
    // The extra data as bytes (empty when there is none).
    QByteArray extBytes() const;

    char ip[20] = {};
    quint8 mdevType = 0;
    quint8 channelCount = 0;
    quint8 reserved[2] = {};
    qint32 extLen = 0;
    unsigned char* ext = nullptr;
};

struct USER_RESOURE : RES_HEAD {
    USER_RESOURE() { kind = RES_USER; }
    QUuid reservedId;
    qint32 level = USER_LEVEL_SYSADMIN;
    QString password;
};

struct ACCESS_RESOURCE : RES_HEAD {
    ACCESS_RESOURCE() { kind = RES_ACCESS; }
    QUuid userId;
    QList<ACCESS_SIGNAL> signalRights;
    QList<ACCESS_WALL> wallRights;
    QList<ACCESS_MODE> modeRights;
    QList<ACCESS_AUDIO> audioRights;
};

struct MODE_RESOURCE : RES_HEAD {
    MODE_RESOURCE() { kind = RES_MODE; }
    QUuid wallId;
    QUuid ownerId;
    QVector<MODE_WININFO> windows;
    QVector<VRTQAUDIO> audios;
};

struct tagGROUP_RESOURCE : RES_HEAD {
    tagGROUP_RESOURCE() { kind = RES_GROUP; }
    qint32 leafKind = RES_SIGNAL;
    qint32 childCount = 0;
    // Children are values, not pointers: append a GROUP_LEAF, nothing to new or delete.
    QList<GROUP_LEAF> children;
};
typedef tagGROUP_RESOURCE GROUP_RESOURCE;

// The configuration of a wall's master device. On the wire: a 20-byte head
// (the eight fields, then the geometry), nodeCount NODE images, then
// extraCount MASTER_EXTRA images.
struct tagMASTER_RESOURCE {
    quint8 reserved = 0;
    quint8 reserved2 = 0;
    quint8 wallType = WALL_TYPE_WALL;
    quint8 hdmiOut = 0;
    qint16 reserved3 = 0;
    quint8 nodeCount = 0;
    quint8 extraCount = 0;
    WALL_GEOMETRY geometry;
    QVector<NODE> nodes;
    QVector<MASTER_EXTRA> extra;
};

} // namespace ClientLib

Q_DECLARE_TYPEINFO(ClientLib::tagWINPOSITION, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::VRTQAUDIO, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::MODE_WININFO, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::NODE, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::ACCESS_SIGNAL, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::ACCESS_WALL, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::ACCESS_MODE, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::ACCESS_AUDIO, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::GROUP_LEAF, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(ClientLib::MASTER_EXTRA, Q_PRIMITIVE_TYPE);
