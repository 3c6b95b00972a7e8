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
// A child the server refuses, or whose record does not decode, is skipped
// (it stays in its parent's children) and the walk goes on; so does a child
// group that is its own ancestor, a group deeper than kMaxDepth, and
// everything past kMaxObjects fetches. A child that gets no reply at all
// (the server fell silent, the link is gone) ends the walk: every further
// child would wait out its own timeout. The groups on the way up are still
// kept with what was found below them. Any of these makes the walk
// incomplete. A child that sits in two branches is fetched in each.
class GroupTreeWalk
{
public:
    enum class Fetched {
        Ok,      // `payload` holds the object's record bytes
        Refused, // the server answered, without the object
        NoReply  // no whole reply came
    };
    // Fetches one object of `kind` by id.
    using Fetch = std::function<Fetched(int kind, const QUuid& id, QByteArray* payload)>;

    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxObjects = 200000;

    GroupTreeWalk(int type, Fetch fetch);
    ~GroupTreeWalk();
    GroupTreeWalk(const GroupTreeWalk&) = delete;
    GroupTreeWalk& operator=(const GroupTreeWalk&) = delete;

    // Decodes one object of the tree and, for a group, walks below it.
    // False when the object itself does not decode (nothing is kept of it).
    bool walk(const QByteArray& data, bool isGroup);

    bool complete() const { return m_complete; }
    // A child got no reply; the walk stopped there.
    bool stopped() const { return m_stopped; }
    int fetches() const { return m_fetches; }

    // The records found (created with new); the caller owns what it takes.
    QVector<ClientLib::tagGROUP_RESOURCE*> takeGroups();
    QVector<ClientLib::SIGNAL_RESOURCE*> takeSignals();
    QVector<ClientLib::tagWALL_RESOURCE*> takeWalls();

private:
    bool walkGroup(const QByteArray& data);
    bool addLeaf(const QByteArray& data);
    void fail(const char* why, const QUuid& id);

    const int m_type;
    const Fetch m_fetch;
    QVector<QUuid> m_path; // groups from the start group down to the current one
    int m_fetches = 0;
    bool m_complete = true;
    bool m_stopped = false;
    QVector<ClientLib::tagGROUP_RESOURCE*> m_groups;
    QVector<ClientLib::SIGNAL_RESOURCE*> m_signals;
    QVector<ClientLib::tagWALL_RESOURCE*> m_walls;
};
