#pragma once

#include "simwallcontroller.h"

#include <QList>
#include <QRandomGenerator>

// Window notifications from a controller that tries to get around what a
// console keeps of them: moves spread over far more windows than the
// console shows, over just fewer, as many and just more, over new ids each
// time and over ids never opened, and openings, closings and layer changes
// in the middle of a flood of moves. Made against the wall as the
// notifications before them leave it, from a seed, to be pushed with
// SimWallController::pushSequence.
class SimNotifyMix
{
public:
    enum Strategy {
        MoreIdsThanShown, // moves over every window of a wall of many more
        UnderTheBound,    // moves over the top-most bound - 1 windows
        AtTheBound,       // ... bound windows
        OverTheBound,     // ... bound + 1 windows
        NewIds,           // each move for an id never seen before
        NeverOpened,      // moves over ids that were never opened
        OpensAndCloses,   // moves with openings, closings and layer changes
        StrategyCount
    };
    static const char* name(Strategy strategy);

    // `bound`: the windows the console shows at most.
    SimNotifyMix(quint32 seed, int bound);

    // The wall before the notifications: `windows` windows, top-most first,
    // with ids from 1.
    QList<QByteArray> wall(int windows);
    // `count` notifications more, of one strategy.
    void add(Strategy strategy, int count);
    // A wall of a random size and random strategies, of about `count`
    // notifications in all; returns the wall and says what it made.
    QList<QByteArray> randomMix(int count, QString* said);

    const QList<SimWallController::Push>& pushes() const { return m_pushes; }
    // Seeded, or 0 for many frames a write.
    quint32 framingSeed() const { return m_framingSeed; }
    void setFramingSeed(quint32 seed) { m_framingSeed = seed; }

    static QByteArray window(quint32 winId, const SimWallController::Rect& rect);

private:
    SimWallController::Rect nextRect();
    void move(quint32 winId);
    void movesOver(const QList<quint32>& ids, int count);
    void open();
    void close(int at);

    QRandomGenerator m_random;
    int m_bound;
    // The wall's windows as the notifications so far leave it, top-most first.
    QList<quint32> m_ids;
    quint32 m_nextId = 1;
    quint32 m_newIds = 0;
    quint32 m_framingSeed = 0;
    QList<SimWallController::Push> m_pushes;
};
