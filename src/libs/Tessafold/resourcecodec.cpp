/*
 * Converts the library's resource records to and from their wire form with WireWriter and
 * WireReader. Every record opens with a length word, a 16-byte id and a length-prefixed name.
 * Writers put a placeholder length first and patch it once the rest is written, while readers read
 * the length but go by the fields. Readers check each count against the bytes left before
 * allocating anything, and readList builds records straight into the caller's vector, taking back
 * its own appends on any failure. The remaining helpers build the payloads for add, modify, delete
 * and audio requests and decode the audio route list.
 */
#include "resourcecodec.h"

#include "tessafoldlogging.h"
#include "wirewriter.h"

using namespace ClientLib;

namespace {

// Starts a record: [u32 length placeholder][16 id][u32 N][N bytes name].
int beginRecord(WireWriter& w, const RES_HEAD& head)
{
    // `start` is where this record begins in the buffer, so the length is measured from there.
    const int start = w.data().size();
    // This placeholder is overwritten by finishRecord.
    w.u32(0);
    w.uuid(head.id);
    w.text32(head.name);
    return start;
}

// Writes the record's length word: every byte from its start on.
QByteArray finishRecord(WireWriter& w, int start)
{
    // The length counts the length word itself. A head of 4 + 16 + 4 + N name bytes plus 8 bytes
    // of fields gives 32 + N.
    w.patchU32(start, quint32(w.data().size() - start));
    return w.data();
}

// A count word the list can back: not negative, not beyond the list.
template <typename List>
bool countFits(const char* what, const QUuid& id, qint32 count, const List& list)
{
    // A count below the list's size is accepted, and only that many entries are then written: a
    // wall with 3 nodes and a count of 2 sends 2 nodes.
    if (count >= 0 && count <= list.size())
        return true;
    qCWarning(lcTessafold) << what << id << "counts" << count << "entries but holds" << list.size()
                           << "- not sent";
    return false;
}

template <typename T>
void writeRawList(WireWriter& w, const T& list)
{
    // Each entry goes out as its raw memory, sizeof bytes apiece, so the wire layout is the
    // struct's layout.
    w.u32(quint32(list.size()));
    for (const auto& entry : list)
        w.raw(&entry, int(sizeof entry));
}

// Head as the readers see it: the length word, the id and the name.
qint32 readHead(WireReader& r, RES_HEAD& head, bool cutNameAtNul)
{
    // Callers only log the returned length, except the user reader, which stores it.
    // `cutNameAtNul` is passed to text32 as given.
    const qint32 length = r.i32();
    head.id = r.uuid();
    head.name = r.text32(cutNameAtNul);
    return length;
}

// [u32 count][count raw entries]; the count is checked against what is left
// before anything is reserved.
template <typename List>
bool readRawList(WireReader& r, List& list)
{
    using Entry = typename List::value_type;
    // The count is unsigned and the product is taken in 64 bits, so it cannot overflow. Once
    // need() passes, the count is at most the bytes left, which makes int(count) fit.
    const quint32 count = r.u32();
    if (!r.ok() || !r.need(qint64(count) * qint64(sizeof(Entry))))
        return false;
    list.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        Entry e;
        // readRaw copies sizeof(Entry) bytes into `e`, so the entry's layout must match the wire.
        ResourceCodec::readRaw(r, e);
        list.append(e);
    }
    return true;
}

// The smallest wire size of a record of each type, which readList uses to bound a count. Only the
// types specialized here can be listed.
template <typename T>
int minSize();
template <> int minSize<SIGNAL_RESOURCE>() { return ResourceCodec::kMinSignal; }
template <> int minSize<tagWALL_RESOURCE>() { return ResourceCodec::kMinWall; }
template <> int minSize<MDEV_RESOURCE>() { return ResourceCodec::kMinMdev; }
template <> int minSize<USER_RESOURE>() { return ResourceCodec::kMinUser; }
template <> int minSize<ACCESS_RESOURCE>() { return ResourceCodec::kMinAccess; }
template <> int minSize<MODE_RESOURCE>() { return ResourceCodec::kMinMode; }
template <> int minSize<tagGROUP_RESOURCE>() { return ResourceCodec::kMinGroup; }

} // namespace

// -------------------------------------------------------------------- writers

QByteArray ResourceCodec::write(const SIGNAL_RESOURCE& rec)
{
    // The signal record is the head, the signal type and its command block.
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.i32(rec.signalType);
    w.raw(rec.cmd, int(sizeof rec.cmd));
    // A camera source carries its block twice.
    if (rec.signalType == SIGTYPE_IPC)
        w.raw(rec.cmd, int(sizeof rec.cmd));
    return finishRecord(w, start);
}

QByteArray ResourceCodec::write(const tagWALL_RESOURCE& rec)
{
    // A count the nodes cannot back gives an empty array, which operate() takes as a refused
    // record.
    if (!countFits("wall", rec.id, rec.nodeCount, rec.nodes))
        return QByteArray();
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.uuid(rec.parentId);
    w.raw(&rec.geometry, int(sizeof rec.geometry));
    w.u8(rec.wallType);
    w.raw(rec.reserved, int(sizeof rec.reserved));
    w.i32(rec.nodeCount);
    // countFits has bounded nodeCount by the list's size, so this product fits and reads no
    // further than the vector.
    w.raw(rec.nodes.constData(), int(sizeof(NODE)) * rec.nodeCount);
    return finishRecord(w, start);
}

QByteArray ResourceCodec::write(const MDEV_RESOURCE& rec)
{
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.raw(rec.ip, int(sizeof rec.ip));
    w.u8(rec.mdevType);
    w.u8(rec.channelCount);
    w.raw(rec.reserved, int(sizeof rec.reserved));
    // The extension bytes go out behind a u32 length word.
    const QByteArray ext = rec.extBytes();
    w.u32(quint32(ext.size()));
    w.raw(ext);
    return finishRecord(w, start);
}

QByteArray ResourceCodec::write(const USER_RESOURE& rec)
{
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    // The password is written behind its own length word, in the same form as the name.
    w.text32(rec.password);
    w.i32(rec.level);
    w.uuid(rec.reservedId);
    return finishRecord(w, start);
}

QByteArray ResourceCodec::write(const ACCESS_RESOURCE& rec)
{
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.uuid(rec.userId);
    // The four right lists are written in the order the access reader reads them back.
    writeRawList(w, rec.signalRights);
    writeRawList(w, rec.wallRights);
    writeRawList(w, rec.modeRights);
    writeRawList(w, rec.audioRights);
    return finishRecord(w, start);
}

QByteArray ResourceCodec::write(const MODE_RESOURCE& rec)
{
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.uuid(rec.wallId);
    w.uuid(rec.ownerId);
    writeRawList(w, rec.windows);
    writeRawList(w, rec.audios);
    return finishRecord(w, start);
}

// WithChildren writes the first childCount entries. NoChildren writes only the count word, which
// is why its count is not checked. ZeroTail writes childCount zeroed entries in their place.
QByteArray ResourceCodec::write(const tagGROUP_RESOURCE& rec, GroupForm form)
{
    // The add without children carries the count word alone.
    if (form != GroupForm::NoChildren && !countFits("group", rec.id, rec.childCount, rec.children))
        return QByteArray();
    QByteArray out;
    WireWriter w(out);
    const int start = beginRecord(w, rec);
    w.i32(rec.leafKind);
    w.i32(rec.childCount);
    switch (form) {
    case GroupForm::WithChildren:
        for (int i = 0; i < rec.childCount; ++i)
            w.raw(&rec.children.at(i), int(sizeof(GROUP_LEAF)));
        break;
    case GroupForm::NoChildren:
        break;
    case GroupForm::ZeroTail:
        // Bounded by the list's size, so the product fits.
        w.zeros(int(sizeof(GROUP_LEAF)) * rec.childCount);
        break;
    }
    return finishRecord(w, start);
}

// -------------------------------------------------------------------- readers

bool ResourceCodec::read(WireReader& r, SIGNAL_RESOURCE& rec)
{
    // The signal reader cuts the name at its first NUL. The record's kind is set by the reader and
    // never taken from the wire.
    const qint32 length = readHead(r, rec, true);
    rec.kind = RES_SIGNAL;
    rec.signalType = r.i32();
    r.copy(rec.cmd, int(sizeof rec.cmd));
    if (rec.signalType == SIGTYPE_IPC)
        r.skip(int(sizeof rec.cmd)); // the second copy of the block
    // One ok() check covers every read before it, because a failed read leaves the reader bad.
    if (!r.ok())
        return false;
    qCDebug(lcTessafoldFrames) << "signalres package lenght：" << length;
    return true;
}

// Reads 12 bytes: four u8, two u16 and an i32, in this order.
bool ResourceCodec::readGeometry(WireReader& r, WALL_GEOMETRY& g)
{
    g.posRow = r.u8();
    g.posCol = r.u8();
    g.rows = r.u8();
    g.cols = r.u8();
    g.unitWidth = r.u16();
    g.unitHeight = r.u16();
    g.reserved = r.i32();
    return r.ok();
}

// Returns true only when the field holds no NUL. The field is then zeroed whole: a 16-byte address
// made of 16 digits becomes empty. A field that already has a NUL is left as it is.
bool ResourceCodec::terminateField(char* field, int size)
{
    if (std::memchr(field, 0, size_t(size)))
        return false;
    std::memset(field, 0, size_t(size));
    return true;
}

bool ResourceCodec::readNodes(WireReader& r, int count, QVector<NODE>& nodes)
{
    // need() refuses a negative size too, turning the reader bad.
    if (!r.need(qint64(count) * qint64(sizeof(NODE))))
        return false;
    // The vector is sized only after need() has shown that count entries are present.
    nodes.resize(count);
    for (NODE& n : nodes) {
        readRaw(r, n);
        if (terminateField(n.ip, int(sizeof n.ip)))
            qCWarning(lcTessafold) << "wall cell" << n.row << n.col << "has no address text; cleared";
    }
    return true;
}

bool ResourceCodec::read(WireReader& r, tagWALL_RESOURCE& rec)
{
    const qint32 length = readHead(r, rec, true);
    rec.kind = RES_WALL;
    rec.parentId = r.uuid();
    readGeometry(r, rec.geometry);
    rec.wallType = r.u8();
    r.copy(rec.reserved, int(sizeof rec.reserved));
    // nodeCount is signed, and readNodes refuses a negative count through need().
    rec.nodeCount = r.i32();
    if (!r.ok() || !readNodes(r, rec.nodeCount, rec.nodes))
        return false;
    qCDebug(lcTessafoldFrames) << "video wall package lenght：" << length;
    return true;
}

bool ResourceCodec::read(WireReader& r, MDEV_RESOURCE& rec)
{
    const qint32 length = readHead(r, rec, true);
    rec.kind = RES_MDEV;
    r.copy(rec.ip, int(sizeof rec.ip));
    rec.mdevType = r.u8();
    rec.channelCount = r.u8();
    r.copy(rec.reserved, int(sizeof rec.reserved));
    // The extension length is signed, so a negative value is refused here as well.
    const qint32 extLen = r.i32();
    if (!r.ok() || !r.need(extLen)) // need() refuses a negative length too
        return false;
    rec.setExt(r.bytes(extLen));
    if (terminateField(rec.ip, int(sizeof rec.ip)))
        qCWarning(lcTessafold) << "device" << rec.id << "has no address text; cleared";
    qCDebug(lcTessafoldFrames) << "mdev package lenght：" << length;
    return true;
}

bool ResourceCodec::read(WireReader& r, USER_RESOURE& rec)
{
    // Unlike the other readers, the user reader keeps the record's length word in the record.
    rec.length = readHead(r, rec, true);
    rec.kind = RES_USER;
    rec.password = r.text32(false);
    rec.level = r.i32();
    rec.reservedId = r.uuid();
    return r.ok();
}

bool ResourceCodec::read(WireReader& r, ACCESS_RESOURCE& rec)
{
    // Access and mode names are kept whole, with no cut at a NUL.
    const qint32 length = readHead(r, rec, false);
    rec.kind = RES_ACCESS;
    rec.userId = r.uuid();
    if (!readRawList(r, rec.signalRights) || !readRawList(r, rec.wallRights)
        || !readRawList(r, rec.modeRights) || !readRawList(r, rec.audioRights))
        return false;
    qCDebug(lcTessafoldFrames) << "access pack size :" << length;
    return true;
}

bool ResourceCodec::read(WireReader& r, MODE_RESOURCE& rec)
{
    const qint32 length = readHead(r, rec, false);
    rec.kind = RES_MODE;
    rec.wallId = r.uuid();
    rec.ownerId = r.uuid();
    if (!readRawList(r, rec.windows) || !readRawList(r, rec.audios))
        return false;
    qCDebug(lcTessafoldFrames) << "scene mode pack size :" << length;
    return true;
}

bool ResourceCodec::read(WireReader& r, tagGROUP_RESOURCE& rec)
{
    // The group's length word is discarded. A negative childCount fails the need() check below.
    readHead(r, rec, true);
    rec.kind = RES_GROUP;
    rec.leafKind = r.i32();
    rec.childCount = r.i32();
    if (!r.need(qint64(rec.childCount) * qint64(sizeof(GROUP_LEAF))))
        return false;
    rec.children.reserve(rec.childCount);
    for (int i = 0; i < rec.childCount; ++i) {
        GROUP_LEAF leaf;
        readRaw(r, leaf);
        rec.children.append(leaf);
    }
    return true;
}

template <typename T>
bool ResourceCodec::readList(const char* payload, int size, QVector<T*>& out)
{
    // The reply payload is read in place, with no copy made.
    WireReader r(payload, size);
    const quint32 n = r.u32();
    // Each record takes at least its fixed part, so a count the payload
    // cannot hold is refused before anything is allocated for it.
    if (!r.ok() || quint64(n) * quint64(minSize<T>()) > quint64(r.remaining())) {
        qCWarning(lcTessafold) << "list reply of" << size << "bytes cannot hold" << n << "records";
        return false;
    }
    // Straight into the caller's list; a record that does not fit takes
    // back every one this reply added, so a bad reply leaves the list as it was.
    const int base = out.size();
    // The count has passed the size check, so base + n stays within what the reply can hold.
    out.reserve(base + int(n));
    for (quint32 i = 0; i < n; ++i) {
        // Each record is owned by `out` once appended. On failure, the half-read record and every
        // record appended since `base` are freed, and `out` is cut back to its old size.
        T* rec = new T;
        if (!read(r, *rec)) {
            delete rec;
            for (int k = base; k < out.size(); ++k)
                delete out.at(k);
            out.resize(base);
            qCWarning(lcTessafold) << "list reply: record" << i << "of" << n << "does not fit in" << size
                                   << "bytes";
            return false;
        }
        out.append(rec);
    }
    return true;
}

// readList is defined only here, so these are the record types a list reply can be decoded into.
template bool ResourceCodec::readList(const char*, int, QVector<SIGNAL_RESOURCE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<tagWALL_RESOURCE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<MDEV_RESOURCE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<USER_RESOURE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<ACCESS_RESOURCE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<MODE_RESOURCE*>&);
template bool ResourceCodec::readList(const char*, int, QVector<tagGROUP_RESOURCE*>&);

// ----------------------------------------------------------------- operations

QByteArray ResourceCodec::operationPayload(int kind, const QUuid& arg, const QByteArray& record)
{
    // The layout is [u32 kind][16 arg][record], so 20 bytes come before the record.
    QByteArray out;
    out.reserve(20 + record.size());
    WireWriter w(out);
    w.u32(quint32(kind));
    w.uuid(arg);
    w.raw(record);
    return out;
}

// The layout is [u32 kind][16 arg][16 id], 36 bytes, or 40 when Padded adds four zero bytes.
QByteArray ResourceCodec::deletePayload(int kind, const QUuid& arg, const QUuid& id, DeleteForm form)
{
    QByteArray out;
    WireWriter w(out);
    w.u32(quint32(kind));
    w.uuid(arg);
    w.uuid(id);
    if (form == DeleteForm::Padded)
        w.zeros(4);
    return out;
}

// ---------------------------------------------------------------------- audio

bool ResourceCodec::readAudioList(const QByteArray& payload, const QUuid& filter,
                                  QVector<VRTQAUDIO>& out)
{
    // Routes are decoded into a local vector first, so `out` changes only after the whole list has
    // decoded.
    WireReader r(payload);
    QVector<VRTQAUDIO> routes;
    if (!readRawList(r, routes)) {
        qCWarning(lcTessafold) << "audio route reply of" << payload.size() << "bytes is short of its count";
        return false;
    }
    for (const VRTQAUDIO& a : qAsConst(routes)) {
        // A null filter keeps every route. Any other filter keeps only the routes whose user id
        // equals it.
        if (filter.isNull() || a.userId == filter)
            out.append(a);
    }
    return true;
}

QByteArray ResourceCodec::audioOpenPayload(int channel, int param, const QUuid& signalId,
                                           const QUuid& userId)
{
    // The layout is [16 signal][16 user][i32 channel][i32 param], 40 bytes, in an order that
    // differs from the parameters'.
    QByteArray out;
    WireWriter w(out);
    w.uuid(signalId);
    w.uuid(userId);
    w.i32(channel);
    w.i32(param);
    return out;
}
