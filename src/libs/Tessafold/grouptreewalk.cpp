#include "grouptreewalk.h"

#include "resourcecodec.h"
#include "wirereader.h"

#include <QDebug>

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
    qWarning() << "group tree" << m_type << ":" << why << id;
    m_complete = false;
}

void GroupTreeWalk::walk(const QByteArray& data, bool isGroup)
{
    if (isGroup)
        walkGroup(data);
    else
        addLeaf(data);
}

void GroupTreeWalk::addLeaf(const QByteArray& data)
{
    WireReader r(data);
    if (m_type == RES_SIGNAL) {
        auto* rec = new SIGNAL_RESOURCE;
        if (ResourceCodec::read(r, *rec)) {
            m_signals.append(rec);
            return;
        }
        delete rec;
    } else if (m_type == RES_WALL) {
        auto* rec = new tagWALL_RESOURCE;
        if (ResourceCodec::read(r, *rec)) {
            m_walls.append(rec);
            return;
        }
        delete rec;
    } else {
        return; // no leaves in other trees
    }
    fail("leaf record does not fit its reply", QUuid());
}

void GroupTreeWalk::walkGroup(const QByteArray& data)
{
    WireReader r(data);
    qDebug() << "datalength:" << WireReader(data).u32();
    auto* group = new tagGROUP_RESOURCE;
    if (!ResourceCodec::read(r, *group)) {
        delete group;
        fail("group record does not fit its reply", QUuid());
        return;
    }
    if (!group->name.isEmpty())
        qDebug() << "group name:" << group->name;

    m_path.append(group->id);
    for (const GROUP_LEAF& child : qAsConst(group->children)) {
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
        if (!m_fetch(child.isGroup ? RES_GROUP : m_type, child.id, &payload)) {
            fail("child not fetched:", child.id);
            continue;
        }
        walk(payload, child.isGroup != 0);
    }
    m_path.removeLast();
    m_groups.append(group);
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
