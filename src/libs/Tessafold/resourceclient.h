#pragma once

#include "clientlib.h"
#include "grouptreewalk.h"
#include "resourcecodec.h"
#include "tessafoldmanage.h"

#include <QByteArray>
#include <QUuid>
#include <QVector>

// The resource side of the data-server connection: list calls, the eight
// library-owned caches and the two group-tree walks, lookups, the add,
// delete and modify operations and the audio commands. Talks through the
// singleton's readers; the singleton forwards its public calls here.
//
// The cache vectors are created once and never replaced: a refresh swaps
// new contents into the same vector, so a page may keep the vector pointer.
class ResourceClient
{
public:
    explicit ResourceClient(TessafoldManage* lib);
    ~ResourceClient();
    ResourceClient(const ResourceClient&) = delete;
    ResourceClient& operator=(const ResourceClient&) = delete;

    // ---- lists: append records (owned by the caller) in server order
    template <typename T>
    bool list(int kind, QVector<T*>* out);

    // ---- caches
    QVector<ClientLib::tagGROUP_RESOURCE*>* const wallGroups;
    QVector<ClientLib::SIGNAL_RESOURCE*>* const signalRecords;
    QVector<ClientLib::MDEV_RESOURCE*>* const devices;
    QVector<ClientLib::tagWALL_RESOURCE*>* const walls;
    QVector<ClientLib::USER_RESOURE*>* const users;
    QVector<ClientLib::ACCESS_RESOURCE*>* const access;
    QVector<ClientLib::MODE_RESOURCE*>* const modes;
    QVector<ClientLib::tagGROUP_RESOURCE*>* const signalGroups;

    bool updateEnumRes(int kind);
    bool getEnumRes(int kind);
    bool updateEnumGroupRes(int type);
    void clearEnumRes();
    bool getGroupInfo(int type);
    void groupLeafsParse(const QByteArray& data, bool isGroup, int type);
    void wallGroupsButRoot(QVector<ClientLib::tagGROUP_RESOURCE*>* out) const;

    // ---- operations: true when the reply's status is 0. `record` is the
    // record's wire form (empty: the writer refused it, nothing is sent);
    // a delete sends `id` alone. `requestForm` says how an add or modify
    // shows in the log (a delete carries no secret).
    bool operate(int kind, const QUuid& arg, int op, const QByteArray& record, const QUuid& id,
                 ResourceCodec::DeleteForm deleteForm, TessafoldManage::LogForm requestForm);

    // ---- audio
    bool audioEnum(QVector<ClientLib::VRTQAUDIO>& out, const QUuid& filter);
    bool audioCommand(quint32 command, const QByteArray& payload);

private:
    // One object of a tree by kind and id, through the 12-byte-head reader.
    GroupTreeWalk::Fetched fetchObject(int kind, const QUuid& id, QByteArray* payload, int furtherWaitMs);
    // Fetches the root of tree `type` and walks it. False when the root
    // itself is not there or does not decode (the walk is then empty).
    bool walkTree(int type, GroupTreeWalk& walk);
    GroupTreeWalk::Fetch childFetch();
    // Puts what the walk found into the caches of tree `type`: in place of
    // their contents, or after them.
    void install(int type, GroupTreeWalk& walk, bool replace);

    TessafoldManage* const m_lib;
};
