#include "grouptreewalk.h"

#include "resourcecodec.h"
#include "tessafoldlogging.h"
#include "wirereader.h"

using namespace ClientLib;

GroupTreeWalk::GroupTreeWalk(int type, Fetch fetch)
    : m_type(type), m_fetch(std::move(fetch))
{
}

GroupTreeWalk::~GroupTreeWalk()
{
    qDeleteAll(m_groups);
    qDeleteAll(m_signals);
    qDeleteAll(m_walls);
}

void GroupTreeWalk::fail(const char* why, const QUuid& id)
{
    qCWarning(lcTessafold) << "group tree" << m_type << ":" << why << id;
    m_complete = false;
}

bool GroupTreeWalk::walk(const QByteArray& data, bool isGroup)
{
    return isGroup ? walkGroup(data) : addLeaf(data);
}

bool GroupTreeWalk::addLeaf(const QByteArray& data)
{
    WireReader r(data);
    if (m_type == RES_SIGNAL) {
        auto* rec = new SIGNAL_RESOURCE;
        if (ResourceCodec::read(r, *rec)) {
            m_signals.append(rec);
            return true;
        }
        delete rec;
    } else if (m_type == RES_WALL) {
        auto* rec = new tagWALL_RESOURCE;
        if (ResourceCodec::read(r, *rec)) {
            m_walls.append(rec);
            return true;
        }
        delete rec;
    } else {
        return true; // no leaves in other trees
    }
    fail("leaf record does not fit its reply", QUuid());
    return false;
}

bool GroupTreeWalk::walkGroup(const QByteArray& data)
{
    WireReader r(data);
    qCDebug(lcTessafoldFrames) << "datalength:" << WireReader(data).u32();
    auto* group = new tagGROUP_RESOURCE;
    if (!ResourceCodec::read(r, *group)) {
        delete group;
        fail("group record does not fit its reply", QUuid());
        return false;
    }
    if (!group->name.isEmpty())
        qCDebug(lcTessafoldFrames) << "group name:" << group->name;

    m_path.append(group->id);
    for (const GROUP_LEAF& child : qAsConst(group->children)) {
        if (m_stopped)
            break;
        if (child.isGroup && m_path.contains(child.id)) {
            fail("group is its own ancestor, not walked again:", child.id);
            continue;
        }
        if (child.isGroup && m_path.size() >= kMaxDepth) {
            fail("group nested too deep, not walked:", child.id);
            continue;
        }
        if (m_fetches >= kMaxObjects) {
            fail("too many objects in the tree, not fetched:", child.id);
            continue;
        }
        ++m_fetches;
        QByteArray payload;
        switch (m_fetch(child.isGroup ? RES_GROUP : m_type, child.id, &payload)) {
        case Fetched::Ok:
            walk(payload, child.isGroup != 0);
            break;
        case Fetched::Refused:
            fail("child not fetched:", child.id);
            break;
        case Fetched::NoReply:
            fail("no reply for child, walk ended at", child.id);
            m_stopped = true;
            break;
        }
    }
    m_path.removeLast();
    m_groups.append(group);
    return true;
}

QVector<tagGROUP_RESOURCE*> GroupTreeWalk::takeGroups()
{
    return std::exchange(m_groups, {});
}

QVector<SIGNAL_RESOURCE*> GroupTreeWalk::takeSignals()
{
    return std::exchange(m_signals, {});
}

QVector<tagWALL_RESOURCE*> GroupTreeWalk::takeWalls()
{
    return std::exchange(m_walls, {});
}
