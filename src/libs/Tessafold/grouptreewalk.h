#pragma once

#include "clientlib.h"

#include <QByteArray>
#include <QUuid>
#include <QVector>

#include <functional>

// Depth-first walk of one group tree (1 display areas, 2 signals): decodes
// an object, and for a group fetches and walks each child in server order,
// then keeps the group, so groups come out in post-order with the start
// group last. Leaves become wall or signal records.
//
// A child whose fetch or decoding fails is skipped (it stays in its
// parent's children) and the walk goes on; so does a child group that is
// its own ancestor, a group deeper than kMaxDepth, and everything past
// kMaxObjects fetches. Any of these makes the walk incomplete. A child that
// sits in two branches is fetched in each.
class GroupTreeWalk
{
public:
    // Fetches one object of `kind` by id; true with its record bytes.
    using Fetch = std::function<bool(int kind, const QUuid& id, QByteArray* payload)>;

    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxObjects = 200000;

    GroupTreeWalk(int type, Fetch fetch);
    ~GroupTreeWalk();
    GroupTreeWalk(const GroupTreeWalk&) = delete;
    GroupTreeWalk& operator=(const GroupTreeWalk&) = delete;

    // Decodes one object of the tree and, for a group, walks below it.
    void walk(const QByteArray& data, bool isGroup);

    bool complete() const { return m_complete; }
    int fetches() const { return m_fetches; }

    // The records found (created with new); the caller owns what it takes.
    QVector<ClientLib::tagGROUP_RESOURCE*> takeGroups();
    QVector<ClientLib::SIGNAL_RESOURCE*> takeSignals();
    QVector<ClientLib::tagWALL_RESOURCE*> takeWalls();

private:
    void walkGroup(const QByteArray& data);
    void addLeaf(const QByteArray& data);
    void fail(const char* why, const QUuid& id);

    const int m_type;
    const Fetch m_fetch;
    QVector<QUuid> m_path; // groups from the start group down to the current one
    int m_fetches = 0;
    bool m_complete = true;
    QVector<ClientLib::tagGROUP_RESOURCE*> m_groups;
    QVector<ClientLib::SIGNAL_RESOURCE*> m_signals;
    QVector<ClientLib::tagWALL_RESOURCE*> m_walls;
};
