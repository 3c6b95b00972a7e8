/*
 * Holds the simulated server's resources in memory: records of walls, signals, modes, access and
 * devices, plus users, the wall and signal group trees and audio routes. load turns a JSON seed
 * into record bodies in the binary layouts the console reads, building everything in local lists
 * and swapping them in only when the whole seed succeeds. list, getOne, operate and audio answer
 * console commands with kOk or kRefused; operate checks incoming records with splitRecord and
 * bodyFits before changing anything. The remaining public methods let tests read and steer the
 * state. Public methods take m_mutex, while recordIndex, groupIndex, removeChildEverywhere and
 * operateLocked rely on their caller already holding it.
 */
#include "simresourcestore.h"

#include "simaddress.h"
#include "simbytes.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Status codes returned by every command handler below.
constexpr quint32 kOk = 0;
constexpr quint32 kRefused = 1;

// A missing key or text that is not a UUID yields a null QUuid, which load and operateLocked treat
// as an invalid id.
QUuid idOf(const QJsonObject& o, const char* key)
{
    return QUuid(o.value(QLatin1String(key)).toString());
}

// The fallback is used when the key is absent or its value is not a number.
int intOf(const QJsonObject& o, const char* key, int fallback = 0)
{
    return o.value(QLatin1String(key)).toInt(fallback);
}

QString textOf(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

QJsonArray arrayOf(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

// Writes a signed value as its 16-bit two's complement pattern, so -1 is stored as 0xFFFF;
// accessRecords reads it back with a qint16 cast.
void putI16(QByteArray& out, int v)
{
    SimBytes::putU16(out, quint16(qint16(v)));
}

// ---- parameter blocks, 256 bytes

QByteArray pictureBlock(const QString& host, int channel, bool audio, bool relativeMouse)
{
    // Layout: 15 host bytes and a NUL, then four 32-bit fields (a zero, channel, audio flag,
    // relative-mouse flag), 32 bytes in all before padding.
    QByteArray b;
    SimBytes::putFixed(b, host, 15); // the host text always ends in a NUL
    SimBytes::putU8(b, 0);
    SimBytes::putI32(b, 0);
    SimBytes::putI32(b, channel);
    SimBytes::putI32(b, audio ? 1 : 0);
    SimBytes::putI32(b, relativeMouse ? 1 : 0);
    // Padding to 256 bytes is what makes a non-camera signal body 4 + 256 = 260 bytes, the size
    // bodyFits demands.
    return b + QByteArray(256 - b.size(), '\0');
}

// Builds the camera block from one-byte-length texts and fixed fields; returns false without
// touching *block when any text exceeds 255 bytes or the whole exceeds 256 bytes.
bool cameraBlock(const QJsonObject& o, QByteArray* block)
{
    QByteArray b;
    // Returns false for texts over 255 bytes because the length byte would wrap; the bytes are
    // still appended, but the whole block is then discarded.
    auto text8 = [&b](const QString& t) {
        const QByteArray u = t.toUtf8();
        SimBytes::putU8(b, quint8(u.size()));
        b.append(u);
        return u.size() <= 255;
    };
    // Short-circuiting means a failed user text skips the password; the block is thrown away in
    // that case anyway.
    bool ok = text8(textOf(o, "user")) && text8(textOf(o, "password"));
    SimBytes::putU8(b, quint8(intOf(o, "brand")));
    SimBytes::putU8(b, quint8(intOf(o, "protocol")));
    SimBytes::putU8(b, quint8(intOf(o, "mainCodec")));
    SimBytes::putU8(b, quint8(intOf(o, "subCodec")));
    // The port defaults to 554 when the seed leaves it out.
    SimBytes::putU16(b, quint16(intOf(o, "port", 554)));
    SimBytes::putU8(b, quint8(intOf(o, "channel")));
    b.append(QByteArray(3, '\0'));
    ok = ok && text8(SimAddress::localise(textOf(o, "mainUrl"))) && text8(SimAddress::localise(textOf(o, "subUrl")));
    // The fixed fields take 10 bytes and each text adds one length byte. For example, a 5-byte
    // user, 8-byte password and two 40-byte URLs give 6 + 9 + 10 + 41 + 41 = 107 bytes, padded
    // with 149 zeros.
    if (!ok || b.size() > 256)
        return false;
    *block = b + QByteArray(256 - b.size(), '\0');
    return true;
}

// Type 5 (camera) carries its block twice, giving 4 + 512 = 516 bytes, against 4 + 256 = 260 for
// every other type; bodyFits checks exactly these two sizes.
QByteArray signalBody(int type, const QByteArray& block)
{
    QByteArray b;
    SimBytes::putI32(b, type);
    b.append(block);
    if (type == 5)
        b.append(block);
    return b;
}

// ---- checks of record bodies sent by the console, from the tables

// [u32 n][n entries of `size`] lists from `at` on; true when they end exactly at the end.
bool listsFill(const QByteArray& b, int at, std::initializer_list<int> sizes)
{
    // Each count is checked in 64 bits against the bytes left, so a huge n cannot overflow the
    // offset. For example, a Mode body with 2 windows and 1 audio route is 32 + 4 + 88 + 4 + 44 =
    // 172 bytes.
    for (int size : sizes) {
        bool ok = true;
        const quint32 n = SimBytes::u32(b, at, &ok);
        if (!ok || quint64(n) * quint64(size) > quint64(b.size() - at - 4))
            return false;
        at += 4 + int(n) * size;
    }
    return at == b.size();
}

// Checks a console record body against the fixed layouts load writes. A wall needs 36 + 28 bytes
// per cell, so a 2×2 wall is 148 bytes. A device needs 28 bytes plus the extra length read at
// offset 24. Access and Mode need their header followed by lists that end exactly at the end of
// the body. Other kinds are refused here; operateLocked handles users and groups before reaching
// this check.
bool bodyFits(int kind, const QByteArray& b)
{
    bool ok = true;
    switch (kind) {
    case SimResourceStore::Signal: {
        const quint32 type = SimBytes::u32(b, 0, &ok);
        return ok && b.size() == (type == 5 ? 516 : 260);
    }
    case SimResourceStore::Wall: {
        const qint32 n = qint32(SimBytes::u32(b, 32, &ok));
        return ok && n >= 0 && qint64(b.size()) == 36 + 28 * qint64(n);
    }
    case SimResourceStore::Device: {
        const qint32 n = qint32(SimBytes::u32(b, 24, &ok));
        return ok && n >= 0 && qint64(b.size()) == 28 + qint64(n);
    }
    case SimResourceStore::Access:
        return b.size() >= 16 && listsFill(b, 16, {20, 24, 20, 20});
    case SimResourceStore::Mode:
        return b.size() >= 32 && listsFill(b, 32, {44, 44});
    default:
        return false;
    }
}

// One record as the console sends it, split into id, name and the remaining body.
struct Incoming {
    QUuid id;
    QString name;
    QByteArray body;
};

// [u32 L][16 id][u32 N][N name][body]; L must cover exactly what was sent.
bool splitRecord(const QByteArray& rec, Incoming* out)
{
    // Every read shares ok, so a short record fails once at the end. SimBytes::text advances at
    // past the name. Since encode writes L as 24 + name bytes + body, a 2-byte name with a
    // 260-byte body must declare L = 286.
    bool ok = true;
    const quint32 length = SimBytes::u32(rec, 0, &ok);
    out->id = SimBytes::uuid(rec, 4, &ok);
    int at = 20;
    out->name = SimBytes::text(rec, at, &ok);
    if (!ok || length != quint32(rec.size()))
        return false;
    // The body is whatever follows the name; it may be empty, and the per-kind checks decide
    // whether that is acceptable.
    out->body = rec.mid(at);
    return true;
}

} // namespace

// Puts the kind number into the UUID's first field and zeros everywhere else. load uses these ids
// for the wall and signal roots, and operateLocked refuses to delete them.
QUuid SimResourceStore::kindUuid(int kind)
{
    return QUuid(uint(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// ------------------------------------------------------------------ encoders

QByteArray SimResourceStore::encode(const QUuid& id, const QString& name, const QByteArray& body)
{
    // The length counts its own 4 bytes, the 16-byte id, the 4-byte name length, the name's UTF-8
    // bytes and the body. UTF-8 bytes matter here, not characters: a 3-character name of 3-byte
    // characters adds 9.
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    SimBytes::putU32(out, quint32(24 + utf8.size() + body.size()));
    SimBytes::putUuid(out, id);
    SimBytes::putText(out, name);
    return out + body;
}

QByteArray SimResourceStore::encodeUser(const User& u)
{
    // Password text, level, then reserved id: the same order the user branch of operateLocked
    // parses back.
    QByteArray body;
    SimBytes::putText(body, u.password);
    SimBytes::putI32(body, u.level);
    SimBytes::putUuid(body, u.reservedId);
    return encode(u.id, u.name, body);
}

QByteArray SimResourceStore::encodeGroup(const GroupRec& g)
{
    // Header of leaf kind and child count, then 20 bytes per child (16-byte id plus a 32-bit group
    // flag). This is the 8 + 20n size a group Modify must match.
    QByteArray body;
    SimBytes::putI32(body, g.leafKind);
    SimBytes::putI32(body, g.children.size());
    for (const Child& c : g.children) {
        SimBytes::putUuid(body, c.id);
        SimBytes::putI32(body, c.isGroup ? 1 : 0);
    }
    return encode(g.id, g.name, body);
}

// ---------------------------------------------------------------------- seed

bool SimResourceStore::load(const QJsonObject& res, QString* error)
{
    // All parsing goes into these locals, so a failed seed returns false with the stored state
    // untouched. error must be non-null, because fail writes through it.
    QList<Record> records;
    QList<GroupRec> groups;
    QList<Route> routes;
    auto fail = [error](const QString& why) {
        *error = why;
        return false;
    };
    // Returns a pointer into groups; any append to groups may invalidate it, so it is only used
    // before the next append.
    auto groupAt = [&groups](const QUuid& id) -> GroupRec* {
        for (GroupRec& g : groups)
            if (g.id == id)
                return &g;
        return nullptr;
    };
    // The two roots come first so that groups and leaves without a named parent can find them
    // through kindUuid.
    groups.append({kindUuid(Wall), QStringLiteral("全部区域"), Wall, {}});
    groups.append({kindUuid(Signal), QStringLiteral("全部信号"), Signal, {}});

    // Groups of one tree, each below its parent (the root when none is named).
    auto loadGroups = [&](const char* key, int tree) {
        for (const QJsonValue& v : arrayOf(res, key)) {
            const QJsonObject o = v.toObject();
            const QUuid id = idOf(o, "id");
            // A group without a "parent" key hangs from its tree's root. Parents must appear
            // earlier in the array, because groupAt only sees groups loaded so far.
            const QUuid parentId = o.contains(QLatin1String("parent")) ? idOf(o, "parent") : kindUuid(tree);
            GroupRec* parent = groupAt(parentId);
            if (id.isNull() || !parent || groupAt(id))
                return fail(QStringLiteral("%1: group %2 needs a new id and a known parent")
                                .arg(QLatin1String(key), textOf(o, "name")));
            // The child is appended before the new group is added to groups, because that append
            // could move the list and leave parent dangling.
            parent->children.append({id, true});
            groups.append({id, textOf(o, "name"), tree, {}});
        }
        return true;
    };
    // A leaf record placed in its group (the root when none is named).
    auto addLeaf = [&](int kind, const QJsonObject& o, const QByteArray& body, const QUuid& group) {
        const QUuid id = idOf(o, "id");
        GroupRec* parent = groupAt(group);
        if (id.isNull() || !parent)
            return fail(QStringLiteral("%1 needs an id and a known group").arg(textOf(o, "name")));
        parent->children.append({id, false});
        records.append({kind, id, textOf(o, "name"), body});
        return true;
    };
    auto groupOf = [](const QJsonObject& o, int tree) {
        return o.contains(QLatin1String("group")) ? idOf(o, "group") : kindUuid(tree);
    };

    // Groups are loaded before the signals and walls, so leaves can name any of them.
    if (!loadGroups("signalGroups", Signal) || !loadGroups("wallGroups", Wall))
        return false;

    for (const QJsonValue& v : arrayOf(res, "signals")) {
        const QJsonObject o = v.toObject();
        const int type = intOf(o, "type");
        QByteArray block;
        // Cameras take their texts from the nested "ipc" object; every other type gets a picture
        // block built from its host and channel.
        if (type == 5) {
            if (!cameraBlock(o.value(QLatin1String("ipc")).toObject(), &block))
                return fail(QStringLiteral("camera %1: texts do not fit the block").arg(textOf(o, "name")));
        } else {
            block = pictureBlock(SimAddress::localise(textOf(o, "host")), intOf(o, "channel"),
                                 o.value(QLatin1String("audio")).toBool(),
                                 o.value(QLatin1String("relativeMouse")).toBool());
        }
        if (!addLeaf(Signal, o, signalBody(type, block), groupOf(o, Signal)))
            return false;
    }

    for (const QJsonValue& v : arrayOf(res, "walls")) {
        const QJsonObject o = v.toObject();
        // Rows and columns default to 1, and a unit to 1920×1080, when the seed leaves them out.
        const int rows = intOf(o, "rows", 1);
        const int cols = intOf(o, "cols", 1);
        const QUuid group = groupOf(o, Wall);
        QByteArray body;
        SimBytes::putUuid(body, group);
        SimBytes::putU8(body, quint8(intOf(o, "posRow", 1)));
        SimBytes::putU8(body, quint8(intOf(o, "posCol", 1)));
        SimBytes::putU8(body, quint8(rows));
        SimBytes::putU8(body, quint8(cols));
        SimBytes::putU16(body, quint16(intOf(o, "unitWidth", 1920)));
        SimBytes::putU16(body, quint16(intOf(o, "unitHeight", 1080)));
        SimBytes::putI32(body, 0);
        SimBytes::putU8(body, o.value(QLatin1String("seat")).toBool() ? 1 : 0);
        body.append(QByteArray(3, '\0'));
        // The header is 36 bytes: group id, a position and size of 4 bytes, unit size, a zero, the
        // seat flag and 3 pad bytes, then this cell count. wall reads these same offsets back.
        SimBytes::putI32(body, rows * cols);
        // Every cell in row order; cells the seed leaves out are unassigned.
        QHash<int, QJsonObject> cells;
        for (const QJsonValue& c : arrayOf(o, "nodes")) {
            const QJsonObject n = c.toObject();
            // Cells are keyed by row-major index, so row 1, column 2 of a 3-column wall is 5. A
            // second entry for the same cell replaces the first.
            cells.insert(intOf(n, "row") * cols + intOf(n, "col"), n);
        }
        // "blank": every cell all zero, as a wall the add dialog has just made.
        const bool blank = o.value(QLatin1String("blank")).toBool();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (blank) {
                    body.append(QByteArray(28, '\0'));
                    continue;
                }
                // A cell the seed leaves out reads as an empty object: empty ip, not master,
                // channel 255. Each cell takes 19 + 1 + 4 + 4 = 28 bytes.
                const QJsonObject n = cells.value(r * cols + c);
                SimBytes::putFixed(body, SimAddress::localise(textOf(n, "ip")), 19);
                SimBytes::putU8(body, 0);
                SimBytes::putU8(body, n.value(QLatin1String("master")).toBool() ? 1 : 0);
                SimBytes::putU8(body, quint8(intOf(n, "channel", 255)));
                SimBytes::putU8(body, quint8(r));
                SimBytes::putU8(body, quint8(c));
                body.append(QByteArray(4, '\0'));
            }
        }
        if (!addLeaf(Wall, o, body, group))
            return false;
    }

    for (const QJsonValue& v : arrayOf(res, "devices")) {
        const QJsonObject o = v.toObject();
        QByteArray ext;
        const QJsonArray channels = arrayOf(o, "channels");
        // Each channel adds a name text followed by its 32-bit number to the extra block.
        for (const QJsonValue& c : channels) {
            SimBytes::putText(ext, textOf(c.toObject(), "name"));
            SimBytes::putU32(ext, quint32(intOf(c.toObject(), "number")));
        }
        // Raw extra bytes in place of the channels, so that broken blocks
        // can be served as they are.
        if (o.contains(QLatin1String("extHex")))
            ext = SimBytes::hex(textOf(o, "extHex").toLatin1().constData());
        // channelCount defaults to the number of entries, but the seed may set a different one. It
        // is stored in a single byte, so values above 255 wrap.
        const int channelCount = intOf(o, "channelCount", channels.size());
        QByteArray body;
        SimBytes::putFixed(body, SimAddress::localise(textOf(o, "ip")), 20);
        SimBytes::putU8(body, quint8(intOf(o, "type")));
        SimBytes::putU8(body, quint8(channelCount));
        body.append(QByteArray(2, '\0'));
        SimBytes::putI32(body, ext.size());
        body.append(ext);
        // Devices are appended directly and join no group.
        records.append({Device, idOf(o, "id"), textOf(o, "name"), body});
    }

    // An access record takes its user's id as its own and has an empty name. Signal rights default
    // to flags 0x07, and every mode right is written as 1.
    for (const QJsonValue& v : arrayOf(res, "access")) {
        const QJsonObject o = v.toObject();
        const QUuid user = idOf(o, "user");
        QByteArray body;
        SimBytes::putUuid(body, user);
        const QJsonArray sigs = arrayOf(o, "signals");
        SimBytes::putU32(body, quint32(sigs.size()));
        for (const QJsonValue& s : sigs) {
            SimBytes::putUuid(body, idOf(s.toObject(), "id"));
            SimBytes::putI32(body, intOf(s.toObject(), "flags", 0x07));
        }
        const QJsonArray walls = arrayOf(o, "walls");
        SimBytes::putU32(body, quint32(walls.size()));
        for (const QJsonValue& w : walls) {
            const QJsonObject a = w.toObject();
            SimBytes::putUuid(body, idOf(a, "id"));
            putI16(body, intOf(a, "startRow"));
            putI16(body, intOf(a, "startCol"));
            putI16(body, intOf(a, "endRow"));
            putI16(body, intOf(a, "endCol"));
        }
        const QJsonArray modes = arrayOf(o, "modes");
        SimBytes::putU32(body, quint32(modes.size()));
        for (const QJsonValue& m : modes) {
            SimBytes::putUuid(body, idOf(m.toObject(), "id"));
            SimBytes::putI32(body, 1);
        }
        const QJsonArray audio = arrayOf(o, "audio");
        SimBytes::putU32(body, quint32(audio.size()));
        for (const QJsonValue& a : audio) {
            SimBytes::putUuid(body, idOf(a.toObject(), "device"));
            SimBytes::putI32(body, intOf(a.toObject(), "channel"));
        }
        records.append({Access, user, QString(), body});
    }

    // Each route takes 44 bytes (two ids, channel, param, a zero), the same layout audio's list
    // reply uses and bodyFits expects for Mode lists.
    auto putRoute = [](QByteArray& out, const QJsonObject& a) {
        SimBytes::putUuid(out, idOf(a, "signal"));
        SimBytes::putUuid(out, idOf(a, "user"));
        SimBytes::putI32(out, intOf(a, "channel"));
        SimBytes::putI32(out, intOf(a, "param"));
        SimBytes::putI32(out, 0);
    };
    for (const QJsonValue& v : arrayOf(res, "modes")) {
        const QJsonObject o = v.toObject();
        QByteArray body;
        SimBytes::putUuid(body, idOf(o, "wall"));
        SimBytes::putUuid(body, idOf(o, "owner"));
        const QJsonArray windows = arrayOf(o, "windows");
        SimBytes::putU32(body, quint32(windows.size()));
        for (const QJsonValue& w : windows) {
            const QJsonObject a = w.toObject();
            SimBytes::putUuid(body, idOf(a, "signal"));
            SimBytes::putI32(body, intOf(a, "x"));
            SimBytes::putI32(body, intOf(a, "y"));
            SimBytes::putU32(body, quint32(intOf(a, "w")));
            SimBytes::putU32(body, quint32(intOf(a, "h")));
            SimBytes::putI32(body, 0);
            SimBytes::putU32(body, quint32(intOf(a, "winId")));
            SimBytes::putI32(body, intOf(a, "type"));
        }
        const QJsonArray audios = arrayOf(o, "audios");
        SimBytes::putU32(body, quint32(audios.size()));
        for (const QJsonValue& a : audios)
            putRoute(body, a.toObject());
        records.append({Mode, idOf(o, "id"), textOf(o, "name"), body});
    }

    for (const QJsonValue& v : arrayOf(res, "audioRoutes")) {
        const QJsonObject a = v.toObject();
        routes.append({idOf(a, "signal"), idOf(a, "user"), intOf(a, "channel"), intOf(a, "param")});
    }

    // The records, groups and routes are replaced together, and pending refusal counts are
    // cleared; users stay as they were.
    QMutexLocker lock(&m_mutex);
    m_records = records;
    m_groups = groups;
    m_routes = routes;
    m_refusals.clear();
    m_audioRefusals.clear();
    return true;
}

// --------------------------------------------------------------------- users

void SimResourceStore::setUsers(const QList<User>& users)
{
    QMutexLocker lock(&m_mutex);
    m_users = users;
}

QList<SimResourceStore::User> SimResourceStore::users() const
{
    QMutexLocker lock(&m_mutex);
    return m_users;
}

// Matches name and password exactly against the stored users; the first user that matches both
// makes the login succeed.
bool SimResourceStore::checkLogin(const QString& name, const QString& password) const
{
    QMutexLocker lock(&m_mutex);
    for (const User& u : m_users)
        if (u.name == name && u.password == password)
            return true;
    return false;
}

// ------------------------------------------------------------------ commands

int SimResourceStore::recordIndex(int kind, const QUuid& id) const
{
    // Linear search for the first record of that kind with that id; returns -1 when there is none.
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).kind == kind && m_records.at(i).id == id)
            return i;
    return -1;
}

int SimResourceStore::groupIndex(const QUuid& id) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).id == id)
            return i;
    return -1;
}

void SimResourceStore::removeChildEverywhere(const QUuid& id)
{
    // Walks each child list backwards so that removeAt does not skip the entry after a removed
    // one. Every reference is dropped, from every group.
    for (GroupRec& g : m_groups)
        for (int i = g.children.size() - 1; i >= 0; --i)
            if (g.children.at(i).id == id)
                g.children.removeAt(i);
}

// On success the payload is replaced by a u32 count followed by the encoded records. Kind 0 yields
// a count of 0 and nothing else. Unknown kinds return kRefused and leave payload as it was.
quint32 SimResourceStore::list(quint32 kind, QByteArray* payload) const
{
    QMutexLocker lock(&m_mutex);
    QByteArray records;
    quint32 n = 0;
    switch (kind) {
    case 0: // the liveness probe
        break;
    case UserKind:
        for (const User& u : m_users) {
            records += encodeUser(u);
            ++n;
        }
        break;
    case Wall:
    case Signal:
    case Mode:
    case Access:
    case Device:
        for (const Record& r : m_records) {
            if (r.kind == int(kind)) {
                records += encode(r.id, r.name, r.body);
                ++n;
            }
        }
        break;
    default:
        return kRefused;
    }
    payload->clear();
    SimBytes::putU32(*payload, n);
    payload->append(records);
    return kOk;
}

// Only groups, walls and signals can be fetched one at a time; any other kind or an unknown id
// returns kRefused.
quint32 SimResourceStore::getOne(quint32 kind, const QUuid& id, QByteArray* payload) const
{
    QMutexLocker lock(&m_mutex);
    if (kind == Group) {
        const int g = groupIndex(id);
        if (g < 0)
            return kRefused;
        *payload = encodeGroup(m_groups.at(g));
        return kOk;
    }
    if (kind != Wall && kind != Signal)
        return kRefused;
    const int i = recordIndex(int(kind), id);
    if (i < 0)
        return kRefused;
    const Record& r = m_records.at(i);
    *payload = encode(r.id, r.name, r.body);
    return kOk;
}

quint32 SimResourceStore::operate(quint32 op, const QByteArray& payload)
{
    // Payload layout: u32 kind, a 16-byte id argument at offset 4, and the rest from offset 20 on.
    bool ok = true;
    const quint32 kind = SimBytes::u32(payload, 0, &ok);
    const QUuid arg = SimBytes::uuid(payload, 4, &ok);
    if (!ok)
        return kRefused;
    QMutexLocker lock(&m_mutex);
    // A pending refusal for the kind is used up by this call, whatever the operation. A payload
    // too short for its header is refused earlier and uses none.
    if (m_refusals.value(int(kind)) > 0) {
        --m_refusals[int(kind)];
        return kRefused;
    }
    return operateLocked(op, kind, arg, payload.mid(20));
}

quint32 SimResourceStore::operateLocked(quint32 op, quint32 kind, const QUuid& arg, const QByteArray& rest)
{
    // Delete expects rest to be just the target id, 16 bytes, or 20 bytes with a zero u32 for
    // padded kinds; any other length is refused.
    if (op == Delete) {
        // Users, access records and modes carry four zero bytes after the id.
        const bool padded = kind == Mode || kind == Access || kind == UserKind;
        if (rest.size() != (padded ? 20 : 16) || (padded && SimBytes::u32(rest, 16) != 0))
            return kRefused;
        const QUuid id = SimBytes::uuid(rest, 0);
        if (kind == UserKind) {
            for (int i = 0; i < m_users.size(); ++i) {
                if (m_users.at(i).id == id) {
                    m_users.removeAt(i);
                    return kOk;
                }
            }
            return kRefused;
        }
        const int i = kind == Group ? groupIndex(id) : recordIndex(int(kind), id);
        // The two root groups cannot be deleted, even though groupIndex finds them.
        if (i < 0 || id == kindUuid(Wall) || id == kindUuid(Signal))
            return kRefused;
        if (kind == Group)
            m_groups.removeAt(i);
        else
            m_records.removeAt(i);
        // After the group or record is removed, its id is removed from every group's children as
        // well.
        removeChildEverywhere(id);
        return kOk;
    }
    if (op != Add && op != Modify)
        return kRefused;

    Incoming in;
    // Add and Modify carry a full encoded record in rest, and a null id is refused.
    if (!splitRecord(rest, &in) || in.id.isNull())
        return kRefused;

    if (kind == Group) {
        bool ok = true;
        const qint32 leafKind = qint32(SimBytes::u32(in.body, 0, &ok));
        const qint32 count = qint32(SimBytes::u32(in.body, 4, &ok));
        if (!ok || count < 0 || (leafKind != Wall && leafKind != Signal))
            return kRefused;
        GroupRec g{in.id, in.name, leafKind, {}};
        // Add places the new group under the group named by arg and always starts it with no
        // children, whatever the body lists.
        if (op == Add) {
            // Without children, or sized as if they were there with that tail zero.
            const bool bare = in.body.size() == 8;
            // For example, a count of 2 needs 8 + 40 = 48 bytes, all zero after the header; a bare
            // 8-byte body is accepted with any count.
            const bool zeroTail = qint64(in.body.size()) == 8 + 20 * qint64(count)
                && in.body.mid(8).count('\0') == in.body.size() - 8;
            const int parent = groupIndex(arg);
            if ((!bare && !zeroTail) || parent < 0 || groupIndex(in.id) >= 0)
                return kRefused;
            m_groups[parent].children.append({in.id, true});
            m_groups.append(g);
            return kOk;
        }
        // Modify replaces the name, leaf kind and whole child list from the body; arg is not used
        // here.
        if (qint64(in.body.size()) != 8 + 20 * qint64(count))
            return kRefused;
        for (int i = 0; i < count; ++i)
            g.children.append({SimBytes::uuid(in.body, 8 + 20 * i), SimBytes::u32(in.body, 24 + 20 * i) != 0});
        const int at = groupIndex(in.id);
        if (at < 0)
            return kRefused;
        m_groups[at] = g;
        return kOk;
    }

    if (kind == UserKind) {
        User u;
        u.id = in.id;
        u.name = in.name;
        bool ok = true;
        int at = 0;
        // at moves past the password text. The level follows at at, the reserved id at at + 4, and
        // the body must end right after it.
        u.password = SimBytes::text(in.body, at, &ok);
        u.level = qint32(SimBytes::u32(in.body, at, &ok));
        u.reservedId = SimBytes::uuid(in.body, at + 4, &ok);
        if (!ok || in.body.size() != at + 20)
            return kRefused;
        int found = -1;
        for (int i = 0; i < m_users.size(); ++i)
            if (m_users.at(i).id == u.id)
                found = i;
        // Add is refused when the id already exists, and Modify is refused when it does not.
        if ((op == Add) == (found >= 0))
            return kRefused;
        if (op == Add)
            m_users.append(u);
        else
            m_users[found] = u;
        return kOk;
    }

    if (!bodyFits(int(kind), in.body))
        return kRefused;
    const int found = recordIndex(int(kind), in.id);
    // Modify keeps the record's group membership and swaps only its name and body.
    if (op == Modify) {
        if (found < 0)
            return kRefused;
        m_records[found].name = in.name;
        m_records[found].body = in.body;
        return kOk;
    }
    if (found >= 0)
        return kRefused;
    // Signals and walls go into the group the request names.
    if (kind == Signal || kind == Wall) {
        const int parent = groupIndex(arg);
        if (parent < 0 || m_groups.at(parent).leafKind != int(kind))
            return kRefused;
        m_groups[parent].children.append({in.id, false});
    }
    m_records.append({int(kind), in.id, in.name, in.body});
    return kOk;
}

quint32 SimResourceStore::audio(quint32 command, const QByteArray& payload, QByteArray* reply)
{
    QMutexLocker lock(&m_mutex);
    // Like operate, each pending refusal for this command is used up by one call.
    if (m_audioRefusals.value(int(command)) > 0) {
        --m_audioRefusals[int(command)];
        return kRefused;
    }
    bool ok = true;
    switch (command) {
    case 60: // list
        if (!payload.isEmpty())
            return kRefused;
        // Appends to reply rather than replacing it: a u32 count, then 44 bytes per route.
        SimBytes::putU32(*reply, quint32(m_routes.size()));
        for (const Route& r : qAsConst(m_routes)) {
            SimBytes::putUuid(*reply, r.signalId);
            SimBytes::putUuid(*reply, r.userId);
            SimBytes::putI32(*reply, r.channel);
            SimBytes::putI32(*reply, r.param);
            SimBytes::putI32(*reply, 0);
        }
        return kOk;
    case 61: { // open: replaces the channel's route
        // 40 bytes: signal id, user id, channel and param. At most one route per channel is kept,
        // so this replaces any existing one.
        if (payload.size() != 40)
            return kRefused;
        Route route{SimBytes::uuid(payload, 0), SimBytes::uuid(payload, 16),
                    qint32(SimBytes::u32(payload, 32)), qint32(SimBytes::u32(payload, 36))};
        for (Route& r : m_routes) {
            if (r.channel == route.channel) {
                r = route;
                return kOk;
            }
        }
        m_routes.append(route);
        return kOk;
    }
    case 62: { // close
        const qint32 channel = qint32(SimBytes::u32(payload, 0, &ok));
        if (!ok || payload.size() != 4)
            return kRefused;
        // Removes every route on the channel and succeeds even when none was there.
        for (int i = m_routes.size() - 1; i >= 0; --i)
            if (m_routes.at(i).channel == channel)
                m_routes.removeAt(i);
        return kOk;
    }
    case 63: { // volume and mute of a routed channel
        const qint32 channel = qint32(SimBytes::u32(payload, 0, &ok));
        const qint32 param = qint32(SimBytes::u32(payload, 4, &ok));
        if (!ok || payload.size() != 8)
            return kRefused;
        // Changes only the first route on the channel; a channel with no route is refused.
        for (Route& r : m_routes) {
            if (r.channel == channel) {
                r.param = param;
                return kOk;
            }
        }
        return kRefused;
    }
    default:
        return kRefused;
    }
}

// --------------------------------------------------------------------- tests

int SimResourceStore::count(int kind) const
{
    // After load, the group count includes the two roots.
    QMutexLocker lock(&m_mutex);
    if (kind == UserKind)
        return m_users.size();
    if (kind == Group)
        return m_groups.size();
    int n = 0;
    for (const Record& r : m_records)
        n += r.kind == kind ? 1 : 0;
    return n;
}

QStringList SimResourceStore::names(int kind) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    if (kind == UserKind) {
        for (const User& u : m_users)
            out << u.name;
    } else if (kind == Group) {
        for (const GroupRec& g : m_groups)
            out << g.name;
    } else {
        for (const Record& r : m_records)
            if (r.kind == kind)
                out << r.name;
    }
    return out;
}

// Returns a copy, or an empty list for an unknown group.
QList<SimResourceStore::Child> SimResourceStore::children(const QUuid& groupId) const
{
    QMutexLocker lock(&m_mutex);
    const int g = groupIndex(groupId);
    return g < 0 ? QList<Child>() : m_groups.at(g).children;
}

void SimResourceStore::setChildren(const QUuid& groupId, const QList<Child>& children)
{
    QMutexLocker lock(&m_mutex);
    // An unknown group id is silently ignored.
    const int g = groupIndex(groupId);
    if (g >= 0)
        m_groups[g].children = children;
}

QByteArray SimResourceStore::recordBody(int kind, const QUuid& id) const
{
    QMutexLocker lock(&m_mutex);
    const int i = recordIndex(kind, id);
    // An empty array means no record of that kind has this id.
    return i < 0 ? QByteArray() : m_records.at(i).body;
}

QList<SimResourceStore::Route> SimResourceStore::routes() const
{
    QMutexLocker lock(&m_mutex);
    return m_routes;
}

void SimResourceStore::addSignal(const QUuid& id, const QString& name, int type, const QUuid& group,
                                 const QString& host, int channel)
{
    QMutexLocker lock(&m_mutex);
    // The record is added even when the group is unknown, but then it sits in no group. Its body
    // is always a picture block with audio and relative mouse off.
    const int g = groupIndex(group);
    if (g >= 0)
        m_groups[g].children.append({id, false});
    m_records.append({Signal, id, name, signalBody(type, pictureBlock(host, channel, false, false))});
}

void SimResourceStore::addSignalGroup(const QUuid& id, const QString& name, const QUuid& parent)
{
    QMutexLocker lock(&m_mutex);
    // As with addSignal, an unknown parent still leaves the new group in m_groups, hanging from no
    // parent.
    const int g = groupIndex(parent);
    if (g >= 0)
        m_groups[g].children.append({id, true});
    m_groups.append({id, name, Signal, {}});
}

QList<SimResourceStore::AccessRecord> SimResourceStore::accessRecords() const
{
    QMutexLocker lock(&m_mutex);
    QList<AccessRecord> out;
    for (const Record& r : m_records) {
        if (r.kind != Access)
            continue;
        // Bodies were checked on their way in (bodyFits), so the counts fit.
        const QByteArray& b = r.body;
        AccessRecord a;
        a.id = r.id;
        a.userId = SimBytes::uuid(b, 0);
        int at = 16;
        auto count = [&b, &at]() {
            const int n = int(SimBytes::u32(b, at));
            at += 4;
            return n;
        };
        // Reads 16-bit fields with sign extension, the reverse of putI16.
        auto i16 = [&b](int pos) { return qint16(SimBytes::u16(b, pos)); };
        // Each loop reads its count, then steps by its entry width (20, 24, 20, 20), following the
        // list order listsFill checks.
        for (int n = count(); n > 0; --n, at += 20)
            a.signalRights.append({SimBytes::uuid(b, at), qint32(SimBytes::u32(b, at + 16))});
        for (int n = count(); n > 0; --n, at += 24)
            a.wallRights.append({SimBytes::uuid(b, at), i16(at + 16), i16(at + 18), i16(at + 20), i16(at + 22)});
        for (int n = count(); n > 0; --n, at += 20)
            a.modeRights.append({SimBytes::uuid(b, at), qint32(SimBytes::u32(b, at + 16))});
        for (int n = count(); n > 0; --n, at += 20)
            a.audioRights.append({SimBytes::uuid(b, at), qint32(SimBytes::u32(b, at + 16))});
        out.append(a);
    }
    return out;
}

QList<SimResourceStore::ModeInfo> SimResourceStore::modes() const
{
    QMutexLocker lock(&m_mutex);
    QList<ModeInfo> out;
    for (const Record& r : m_records) {
        if (r.kind != Mode)
            continue;
        const QByteArray& b = r.body;
        ModeInfo m{r.id, r.name, SimBytes::uuid(b, 0), SimBytes::uuid(b, 16), {}, {}};
        bool ok = true;
        int at = 32;
        const quint32 windows = SimBytes::u32(b, at, &ok);
        at += 4;
        // Each loop also stops at a failed read or at a body too short for the next 44-byte entry,
        // so a short body gives a partial ModeInfo instead of reading past its end.
        for (quint32 n = 0; ok && n < windows && at + 44 <= b.size(); ++n, at += 44) {
            ModeInfo::Window w;
            w.signalId = SimBytes::uuid(b, at, &ok);
            w.x = qint32(SimBytes::u32(b, at + 16, &ok));
            w.y = qint32(SimBytes::u32(b, at + 20, &ok));
            w.w = SimBytes::u32(b, at + 24, &ok);
            w.h = SimBytes::u32(b, at + 28, &ok);
            w.reserved = qint32(SimBytes::u32(b, at + 32, &ok));
            w.winId = SimBytes::u32(b, at + 36, &ok);
            w.type = qint32(SimBytes::u32(b, at + 40, &ok));
            m.windows.append(w);
        }
        const quint32 audios = SimBytes::u32(b, at, &ok);
        at += 4;
        for (quint32 n = 0; ok && n < audios && at + 44 <= b.size(); ++n, at += 44)
            m.audios.append({SimBytes::uuid(b, at, &ok), SimBytes::uuid(b, at + 16, &ok),
                             qint32(SimBytes::u32(b, at + 32, &ok)), qint32(SimBytes::u32(b, at + 36, &ok))});
        out.append(m);
    }
    return out;
}

void SimResourceStore::refuseAudio(int command, int count)
{
    QMutexLocker lock(&m_mutex);
    // The next count calls of this audio command return kRefused; a count of 0 clears any pending
    // refusals.
    m_audioRefusals[command] = count;
}

void SimResourceStore::refuseOperations(int kind, int count)
{
    QMutexLocker lock(&m_mutex);
    // The next count operate calls of this kind are refused before their contents are looked at.
    m_refusals[kind] = count;
}

bool SimResourceStore::wall(const QUuid& id, StoredWall* out) const
{
    QMutexLocker lock(&m_mutex);
    const int i = recordIndex(Wall, id);
    if (i < 0)
        return false;
    const QByteArray& b = m_records.at(i).body;
    bool ok = true;
    StoredWall w;
    w.name = m_records.at(i).name;
    // The group is the last one listing the wall as a leaf child; it stays null when no group
    // lists the wall.
    for (const GroupRec& g : m_groups)
        for (const Child& c : g.children)
            if (c.id == id && !c.isGroup)
                w.group = g.id;
    // Offsets follow load's wall layout: group id at 0, geometry from 16, the seat flag at 28 read
    // as the wall type, 3 reserved bytes, and the cell count at 32.
    w.parentId = SimBytes::uuid(b, 0, &ok);
    w.geometry = SimBytes::geometry(b, 16, &ok);
    w.wallType = SimBytes::u8(b, 28, &ok);
    w.reserved = b.mid(29, 3);
    w.nodeCount = qint32(SimBytes::u32(b, 32, &ok));
    // A body whose size disagrees with its cell count returns false and leaves *out untouched.
    if (!ok || w.nodeCount < 0 || qint64(b.size()) != 36 + 28 * qint64(w.nodeCount))
        return false;
    for (int n = 0, at = 36; n < w.nodeCount; ++n, at += 28)
        w.nodes.append(SimBytes::cell(b, at));
    *out = w;
    return true;
}
