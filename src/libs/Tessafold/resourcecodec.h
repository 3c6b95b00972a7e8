#pragma once

#include "clientlib.h"
#include "wirereader.h"

#include <QByteArray>
#include <QUuid>
#include <QVector>

#include <cstring>

// Wire form of the resource records and of the audio routes.
//
// Writers return a record in its wire layout, beginning with its length word
// (computed from the UTF-8 byte counts and the list sizes). A list goes out
// with exactly as many entries as its count word says; a count that is
// negative or larger than the list is refused with a log line, and the
// writer returns an empty array. Readers decode
// one record at the reader's place and advance past exactly the bytes they
// consumed; every count and length is checked against the bytes that are
// left, and a record that does not fit turns the reader bad and returns
// false. Nothing is allocated on a count before the bytes behind it are
// known to be there.
class ResourceCodec
{
public:
    ResourceCodec() = delete;

    // Smallest wire size of one record of each kind (empty name and lists).
    enum MinSize {
        kMinSignal = 284,
        kMinWall = 60,
        kMinMdev = 52,
        kMinUser = 48,
        kMinAccess = 56,
        kMinMode = 64,
        kMinGroup = 32
    };

    // ---- writers
    static QByteArray write(const ClientLib::SIGNAL_RESOURCE& rec);
    static QByteArray write(const ClientLib::tagWALL_RESOURCE& rec);
    static QByteArray write(const ClientLib::MDEV_RESOURCE& rec);
    static QByteArray write(const ClientLib::USER_RESOURE& rec);
    static QByteArray write(const ClientLib::ACCESS_RESOURCE& rec);
    static QByteArray write(const ClientLib::MODE_RESOURCE& rec);

    enum class GroupForm {
        WithChildren, // modify: the id and isGroup of the first childCount children
        NoChildren,   // add: the record without its children
        ZeroTail      // add, sized as if the children were there, that tail zero
    };
    static QByteArray write(const ClientLib::tagGROUP_RESOURCE& rec, GroupForm form);

    // ---- readers: one record at r's place
    static bool read(WireReader& r, ClientLib::SIGNAL_RESOURCE& rec);
    static bool read(WireReader& r, ClientLib::tagWALL_RESOURCE& rec);
    static bool read(WireReader& r, ClientLib::MDEV_RESOURCE& rec);
    static bool read(WireReader& r, ClientLib::USER_RESOURE& rec);
    static bool read(WireReader& r, ClientLib::ACCESS_RESOURCE& rec);
    static bool read(WireReader& r, ClientLib::MODE_RESOURCE& rec);
    static bool read(WireReader& r, ClientLib::tagGROUP_RESOURCE& rec);

    static bool readGeometry(WireReader& r, ClientLib::WALL_GEOMETRY& g);
    // `count` raw 28-byte cells; an address field without a NUL is read as
    // an empty cell address, never as an unterminated text.
    static bool readNodes(WireReader& r, int count, QVector<ClientLib::NODE>& nodes);

    // A list reply payload [u32 n][n records]. Appends the decoded records
    // (created with new, owned by the caller) to `out`, all or none: when a
    // record does not fit, nothing is appended and the result is false.
    // Bytes after the n records are ignored.
    template <typename T>
    static bool readList(const char* payload, int size, QVector<T*>& out);
    template <typename T>
    static bool readList(const QByteArray& payload, QVector<T*>& out)
    {
        return readList(payload.constData(), payload.size(), out);
    }

    // ---- resource operations: the payload after the command word
    // [u32 kind][16 arg][record]
    static QByteArray operationPayload(int kind, const QUuid& arg, const QByteArray& record);
    enum class DeleteForm {
        Plain, // [u32 kind][16 arg][16 id]
        Padded // the same and four zero bytes
    };
    static QByteArray deletePayload(int kind, const QUuid& arg, const QUuid& id, DeleteForm form);

    // ---- audio routes: [u32 n][n x 44-byte VRTQAUDIO] as the enum reply
    // payload; appends those whose userId equals `filter` (all when null).
    static bool readAudioList(const QByteArray& payload, const QUuid& filter,
                              QVector<ClientLib::VRTQAUDIO>& out);
    // [16 signalId][16 userId][i32 channel][i32 param]
    static QByteArray audioOpenPayload(int channel, int param, const QUuid& signalId, const QUuid& userId);

    // ---- raw records: their memory image is their wire form
    template <typename T>
    static QByteArray rawImage(const T& rec)
    {
        static_assert(std::is_trivially_copyable<T>::value, "raw records only");
        return QByteArray(reinterpret_cast<const char*>(&rec), int(sizeof(T)));
    }
    template <typename T>
    static bool readRaw(WireReader& r, T& rec)
    {
        static_assert(std::is_trivially_copyable<T>::value, "raw records only");
        return r.copy(&rec, int(sizeof(T)));
    }

    // Makes a fixed address field safe to read as a C text: a field without
    // a NUL is no address and is cleared. True when it had to be cleared.
    static bool terminateField(char* field, int size);
};
