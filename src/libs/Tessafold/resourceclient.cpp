/*
 * Carries out the resource requests of the data-server connection through the library object's
 * exchange calls. List replies are decoded by ResourceCodec straight into a vector. The six flat
 * caches are refreshed by swapping fresh contents into vectors made once in the constructor. Wall
 * and signal group trees are read by fetching a root object and letting a GroupTreeWalk fetch the
 * children through childFetch. Add, modify and delete operations and audio commands send a request
 * with a fresh sequence number and succeed when the reply's status word is 0. Records in the
 * caches are owned here, and replacing or clearing a cache frees its old records.
 */
#include "resourceclient.h"

#include "grouptreewalk.h"
#include "resourcecodec.h"
#include "sessionframe.h"
#include "tessafoldlogging.h"
#include "tessafoldmanage.h"

using namespace ClientLib;

namespace {

// Milliseconds handed to the exchange calls. The list wait serves list requests, child fetches and
// the first wait of every object fetch. The operation wait serves the operations, the audio calls
// and the further wait of a tree root fetch.
constexpr int kListWaitMs = 1000;
constexpr int kOperationWaitMs = 3000;

// The cache gets the fresh records in its own vector object; the old ones
// are freed.
template <typename T>
void replaceContents(QVector<T*>* cache, QVector<T*> fresh)
{
    // After the swap `fresh` holds the cache's old pointers, so qDeleteAll frees the old records.
    // The cache keeps its vector object, so a pointer to that vector held elsewhere stays valid.
    cache->swap(fresh);
    qDeleteAll(fresh);
}

// Swapping in an empty vector frees every record and leaves the cache empty, not deleted.
template <typename T>
void clearCache(QVector<T*>* cache)
{
    replaceContents(cache, QVector<T*>());
}

} // namespace

// Each cache vector is allocated once here. The pointers are const, so only their contents ever
// change.
ResourceClient::ResourceClient(TessafoldManage* lib)
    : wallGroups(new QVector<tagGROUP_RESOURCE*>),
      signalRecords(new QVector<SIGNAL_RESOURCE*>),
      devices(new QVector<MDEV_RESOURCE*>),
      walls(new QVector<tagWALL_RESOURCE*>),
      users(new QVector<USER_RESOURE*>),
      access(new QVector<ACCESS_RESOURCE*>),
      modes(new QVector<MODE_RESOURCE*>),
      signalGroups(new QVector<tagGROUP_RESOURCE*>),
      m_lib(lib)
{
}

// The caches are emptied before their vectors are deleted, because deleting a vector alone would
// not free the records it points at.
ResourceClient::~ResourceClient()
{
    clearEnumRes();
    delete wallGroups;
    delete signalRecords;
    delete devices;
    delete walls;
    delete users;
    delete access;
    delete modes;
    delete signalGroups;
}

// ---------------------------------------------------------------------- lists

template <typename T>
bool ResourceClient::list(int kind, QVector<T*>* out)
{
    // With no output vector, nothing is sent.
    if (!out)
        return false;
    // A list request names the kind alone, with a null id.
    const QByteArray request = m_lib->cmdAssemble(kind, QUuid(), SessionFrame::CMD_ENUM_RES);
    // Decoded where the reply lies: a list of thousands of records is
    // neither copied nor given fresh memory on its way.
    bool decoded = false;
    // The decoder runs on the reply payload inside the exchange. readList appends to *out and,
    // when it fails, takes back its own appends. `decoded` starts false, so a reply that never
    // reaches the decoder counts as a failure.
    const auto answer = m_lib->headExchange(request, kListWaitMs, kListWaitMs, [&](const char* payload, int size) {
        decoded = ResourceCodec::readList(payload, size, *out);
    });
    return answer == TessafoldManage::Answer::Ok && decoded;
}

// list is defined only in this file, so these are the record types other files can list with it.
template bool ResourceClient::list(int, QVector<tagWALL_RESOURCE*>*);
template bool ResourceClient::list(int, QVector<SIGNAL_RESOURCE*>*);
template bool ResourceClient::list(int, QVector<MODE_RESOURCE*>*);
template bool ResourceClient::list(int, QVector<ACCESS_RESOURCE*>*);
template bool ResourceClient::list(int, QVector<USER_RESOURE*>*);
template bool ResourceClient::list(int, QVector<MDEV_RESOURCE*>*);

// --------------------------------------------------------------------- caches

bool ResourceClient::updateEnumRes(int kind)
{
    // A failed list leaves the cache as it was.
    auto refresh = [this, kind](auto* cache) {
        // `fresh` is an empty vector of the cache's element type. The list is read into it, so a
        // failed request or decode never touches the cache.
        std::remove_reference_t<decltype(*cache)> fresh;
        if (!list(kind, &fresh))
            return false;
        replaceContents(cache, fresh);
        return true;
    };
    // Kinds without a flat cache, groups among them, return false with no request sent.
    switch (kind) {
    case RES_WALL: return refresh(walls);
    case RES_SIGNAL: return refresh(signalRecords);
    case RES_MODE: return refresh(modes);
    case RES_ACCESS: return refresh(access);
    case RES_USER: return refresh(users);
    case RES_MDEV: return refresh(devices);
    default: return false;
    }
}

// The records are appended after what the cache already holds, so calling this twice for one kind
// holds the server's records twice.
bool ResourceClient::getEnumRes(int kind)
{
    switch (kind) {
    case RES_WALL: return list(kind, walls);
    case RES_SIGNAL: return list(kind, signalRecords);
    case RES_MODE: return list(kind, modes);
    case RES_ACCESS: return list(kind, access);
    case RES_USER: return list(kind, users);
    case RES_MDEV: return list(kind, devices);
    default: return false;
    }
}

// This clears all eight caches, the two group caches among them.
void ResourceClient::clearEnumRes()
{
    clearCache(walls);
    clearCache(signalRecords);
    clearCache(modes);
    clearCache(access);
    clearCache(users);
    clearCache(devices);
    clearCache(wallGroups);
    clearCache(signalGroups);
}

// The first wait is always the list wait, and only the further wait varies. Answer::None becomes
// NoReply through the fall-out of the switch.
GroupTreeWalk::Fetched ResourceClient::fetchObject(int kind, const QUuid& id, QByteArray* payload,
                                                   int furtherWaitMs)
{
    const QByteArray request = m_lib->cmdAssemble(kind, id, SessionFrame::CMD_GET_RES);
    switch (m_lib->headExchange(request, *payload, kListWaitMs, furtherWaitMs)) {
    case TessafoldManage::Answer::Ok: return GroupTreeWalk::Fetched::Ok;
    case TessafoldManage::Answer::Refused: return GroupTreeWalk::Fetched::Refused;
    case TessafoldManage::Answer::None: break;
    }
    return GroupTreeWalk::Fetched::NoReply;
}

// The root of a tree is the group object whose id is KIND_UUID(type). It is fetched with the
// longer operation wait and walked as a group.
bool ResourceClient::walkTree(int type, GroupTreeWalk& walk)
{
    QByteArray root;
    if (fetchObject(RES_GROUP, KIND_UUID(type), &root, kOperationWaitMs) != GroupTreeWalk::Fetched::Ok) {
        qCWarning(lcTessafold) << "root of group tree" << type << "not fetched";
        return false;
    }
    // A root that does not decode is no tree: it must not replace one.
    if (!walk.walk(root, true)) {
        qCWarning(lcTessafold) << "root of group tree" << type << "does not decode";
        return false;
    }
    return true;
}

// The returned function captures this client, so it may only be called while the client exists.
// Children get the list wait for both their waits.
GroupTreeWalk::Fetch ResourceClient::childFetch()
{
    return [this](int kind, const QUuid& id, QByteArray* payload) {
        return fetchObject(kind, id, payload, kListWaitMs);
    };
}

// With replace, the old records of each cache are freed and the walk's take their place. Without
// it, the walk's pointers follow the old ones: 3 cached wall groups and 2 found give 5. Types
// other than wall and signal install nothing.
void ResourceClient::install(int type, GroupTreeWalk& walk, bool replace)
{
    auto put = [replace](auto* cache, auto fresh) {
        if (replace)
            replaceContents(cache, fresh);
        else
            *cache += fresh;
    };
    if (type == RES_WALL) {
        put(wallGroups, walk.takeGroups());
        put(walls, walk.takeWalls());
    } else if (type == RES_SIGNAL) {
        put(signalGroups, walk.takeGroups());
        put(signalRecords, walk.takeSignals());
    }
}

// The caches are replaced only after the root has been fetched and decoded. The result then tells
// whether every child was fetched too.
bool ResourceClient::updateEnumGroupRes(int type)
{
    if (type != RES_WALL && type != RES_SIGNAL)
        return false;
    GroupTreeWalk walk(type, childFetch());
    if (!walkTree(type, walk))
        return false; // the caches stay as they were
    // A walk that lost children still installs what it found.
    install(type, walk, true);
    return walk.complete();
}

// Same path as updateEnumGroupRes, but what is found is appended after the cached groups and
// leaves.
bool ResourceClient::getGroupInfo(int type)
{
    if (type != RES_WALL && type != RES_SIGNAL)
        return false;
    GroupTreeWalk walk(type, childFetch());
    if (!walkTree(type, walk))
        return false;
    install(type, walk, false);
    return walk.complete();
}

// The given bytes are walked in place of a fetched root. The walk's own result is ignored, and
// whatever it found is appended.
void ResourceClient::groupLeafsParse(const QByteArray& data, bool isGroup, int type)
{
    GroupTreeWalk walk(type, childFetch());
    walk.walk(data, isGroup);
    install(type, walk, false);
}

// The pointers given out still belong to wallGroups, so a refresh or clear of that cache frees
// them.
void ResourceClient::wallGroupsButRoot(QVector<tagGROUP_RESOURCE*>* out) const
{
    if (!out)
        return;
    for (tagGROUP_RESOURCE* g : qAsConst(*wallGroups))
        if (g->id != ROOT_WALL_GROUP_ID)
            out->append(g);
}

// ----------------------------------------------------------------- operations

bool ResourceClient::operate(int kind, const QUuid& arg, int op, const QByteArray& record,
                             const QUuid& id, ResourceCodec::DeleteForm deleteForm,
                             TessafoldManage::LogForm requestForm)
{
    // Any other op is refused before a request is built.
    if (op != OPT_ADD && op != OPT_DELETE && op != OPT_MODIFY) {
        qCWarning(lcTessafold) << "resource operation" << op << "is none of add, delete, modify";
        return false;
    }
    if (op != OPT_DELETE && record.isEmpty())
        return false; // the writer said why
    // A delete ignores `record` and carries the ids instead, in the form deleteForm chooses.
    const QByteArray payload = op == OPT_DELETE ? ResourceCodec::deletePayload(kind, arg, id, deleteForm)
                                                : ResourceCodec::operationPayload(kind, arg, record);
    // The operation code is sent as the request's command.
    const QByteArray request = SessionFrame::request(TessafoldManage::nextSeq(), quint32(op), payload);
    const auto form = op == OPT_DELETE ? TessafoldManage::LogForm::Full : requestForm;
    QByteArray reply;
    if (!m_lib->sendData(request, true, reply, kOperationWaitMs, form))
        return false;
    // A sent request succeeds only when the reply's status word is 0.
    return SessionFrame::status(reply) == 0;
}

// ---------------------------------------------------------------------- audio

bool ResourceClient::audioEnum(QVector<VRTQAUDIO>& out, const QUuid& filter)
{
    // The audio list request has no payload.
    const QByteArray request = SessionFrame::request(TessafoldManage::nextSeq(), SessionFrame::CMD_AUDIO_ENUM);
    QByteArray reply;
    if (!m_lib->sendData(request, true, reply, kOperationWaitMs))
        return false;
    if (SessionFrame::status(reply) != 0)
        return false;
    // The route list starts 8 bytes into the reply. `out` gets the matching routes appended and is
    // left alone when the list does not decode.
    return ResourceCodec::readAudioList(reply.mid(8), filter, out);
}

// `payload` arrives already encoded, for example by ResourceCodec::audioOpenPayload.
bool ResourceClient::audioCommand(quint32 command, const QByteArray& payload)
{
    const QByteArray request = SessionFrame::request(TessafoldManage::nextSeq(), command, payload);
    QByteArray reply;
    if (!m_lib->sendData(request, true, reply, kOperationWaitMs))
        return false;
    return SessionFrame::status(reply) == 0;
}
