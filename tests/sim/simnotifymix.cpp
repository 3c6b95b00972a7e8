/*
 * Builds a seeded script of window notifications (openings, closings, layer changes, close-all and
 * moves) against a simulated wall, and keeps in m_ids the wall's order, top-most first, as each
 * generated notification would leave it. wall() lays out the starting windows and resets that
 * order, add() appends pushes of one strategy to m_pushes, and randomMix() combines a random wall
 * size, a framing choice and several strategies. Every random choice is drawn from m_random in a
 * fixed order, so one seed always gives the same records and pushes.
 */
#include "simnotifymix.h"

#include "simbytes.h"

#include <iterator>

namespace {

// Ids of moves that no window ever had: new each time, or from a set that
// is never opened. Opened windows count up from 1 and never get there.
constexpr quint32 kNewIdsFrom = 0x40000000;
constexpr quint32 kNeverOpenedFrom = 0x60000000;

QByteArray word32(quint32 v)
{
    QByteArray out;
    SimBytes::putU32(out, v);
    return out;
}

} // namespace

const char* SimNotifyMix::name(Strategy strategy)
{
    switch (strategy) {
    case MoreIdsThanShown: return "moves over many more windows than are shown";
    case UnderTheBound: return "moves over one window fewer than are shown";
    case AtTheBound: return "moves over as many windows as are shown";
    case OverTheBound: return "moves over one window more than are shown";
    case NewIds: return "moves for new ids each time";
    case NeverOpened: return "moves for ids never opened";
    case OpensAndCloses: return "openings, closings and layers among moves";
    case StrategyCount: break;
    }
    return "?";
}

SimNotifyMix::SimNotifyMix(quint32 seed, int bound)
    : m_random(seed)
    , m_bound(bound)
{
}

QByteArray SimNotifyMix::window(quint32 winId, const SimWallController::Rect& rect)
{
    SimWallController::Window w;
    w.signalType = 1;
    w.winId = winId;
    w.x = rect.x;
    w.y = rect.y;
    w.w = rect.w;
    w.h = rect.h;
    return SimWallController::record(w);
}

SimWallController::Rect SimNotifyMix::nextRect()
{
    // Members of a braced list are evaluated left to right, so x, y, w and h are drawn in that
    // order on every run; bounded(n) excludes n, so w runs from 100 to 1919 and h from 60 to 1079.
    return {qint32(m_random.bounded(3840)), qint32(m_random.bounded(2160)), 100 + m_random.bounded(1820u),
            60 + m_random.bounded(1020u)};
}

QList<QByteArray> SimNotifyMix::wall(int windows)
{
    QList<QByteArray> records;
    // Only the order is reset: m_nextId keeps counting, so ids start at 1 only on the first call,
    // and a second wall of 3 after one of 5 gets ids 6, 7 and 8.
    m_ids.clear();
    for (int i = 0; i < windows; ++i) {
        const quint32 id = m_nextId++;
        records.append(window(id, nextRect()));
        m_ids.append(id);
    }
    return records;
}

void SimNotifyMix::move(quint32 winId)
{
    m_pushes.append({SimWallController::WinMove, SimWallController::movePayload(winId, nextRect())});
}

void SimNotifyMix::movesOver(const QList<quint32>& ids, int count)
{
    // An empty list draws no random number, so the draws that come after it shift.
    if (ids.isEmpty())
        return;
    // Round after round over all of them, each round from a random place.
    int at = int(m_random.bounded(ids.size()));
    // Walks round the list from a random start: 5 ids, a start of 3 and a count of 7 move indices
    // 3, 4, 0, 1, 2, 3 and 4.
    for (int i = 0; i < count; ++i)
        move(ids.at((at + i) % ids.size()));
}

void SimNotifyMix::open()
{
    const quint32 id = m_nextId++;
    // The new window goes to the front of m_ids, the top-most place, so move(m_ids.first()) right
    // after it targets it.
    m_pushes.append({SimWallController::WinOpen, window(id, nextRect())});
    m_ids.prepend(id);
}

void SimNotifyMix::close(int at)
{
    // `at` must be a valid index; the id leaves the tracked wall as its closing is pushed.
    m_pushes.append({SimWallController::WinClose, word32(m_ids.takeAt(at))});
}

void SimNotifyMix::add(Strategy strategy, int count)
{
    switch (strategy) {
    case MoreIdsThanShown:
        movesOver(m_ids, count);
        break;
    case UnderTheBound:
    case AtTheBound:
    case OverTheBound:
        // UnderTheBound, AtTheBound and OverTheBound sit next to each other in the enum, so the
        // span is bound - 1, bound or bound + 1 top-most ids; with a bound of 8 that is 7, 8 or 9,
        // and mid() gives the whole wall when it is shorter.
        movesOver(m_ids.mid(0, m_bound + int(strategy) - int(AtTheBound)), count);
        break;
    case NewIds:
        // m_newIds is never reset, so ids do not repeat across calls of one mix.
        for (int i = 0; i < count; ++i)
            move(kNewIdsFrom + m_newIds++);
        break;
    case NeverOpened: {
        QList<quint32> ids;
        // The same 3 * bound ids each call, none of which any wall reaches.
        for (quint32 k = 0; k < quint32(3 * m_bound); ++k)
            ids.append(kNeverOpenedFrom + k);
        movesOver(ids, count);
        break;
    }
    case OpensAndCloses:
        for (int i = 0; i < count; ++i) {
            // Of 0 to 999: below 80 opens, 80 to 159 closes, 160 to 239 changes a layer, 240 and
            // 241 close all, the rest move. With an empty wall every draw from 80 to 241 falls
            // through to closing all, and the rest do nothing.
            const quint32 r = m_random.bounded(1000u);
            if (r < 80) {
                // A new window, moved at once: its moves wait with it.
                open();
                for (quint32 n = m_random.bounded(4u); n > 0; --n)
                    move(m_ids.first());
            } else if (r < 160 && !m_ids.isEmpty()) {
                const int at = int(m_random.bounded(m_ids.size()));
                const quint32 id = m_ids.at(at);
                close(at);
                // A move of the window just closed changes nothing.
                if (m_random.bounded(2u))
                    move(id);
            } else if (r < 240 && !m_ids.isEmpty()) {
                const int at = int(m_random.bounded(m_ids.size()));
                const quint32 id = m_ids.takeAt(at);
                // The window goes to the front (top) or back of the tracked order, and the payload
                // carries its id and then 1 for top or 0 for bottom.
                const bool top = m_random.bounded(2u) != 0;
                if (top)
                    m_ids.prepend(id);
                else
                    m_ids.append(id);
                m_pushes.append({SimWallController::WinLayer, word32(id) + word32(top ? 1 : 0)});
            } else if (r < 242) {
                m_ids.clear();
                m_pushes.append({SimWallController::WinCloseAll, word32(0)});
            } else if (!m_ids.isEmpty()) {
                // Most of them among the windows shown, some below them.
                const int span = qMin(m_ids.size(), m_bound + m_bound / 4);
                move(m_ids.at(int(m_random.bounded(span))));
            }
        }
        break;
    case StrategyCount:
        break;
    }
}

QList<QByteArray> SimNotifyMix::randomMix(int count, QString* said)
{
    // Sizes of 16, the bound's neighbours and four times the bound; a bound of 1 puts a wall of 0
    // windows among the choices.
    const int sizes[] = {16, m_bound - 1, m_bound, m_bound + 1, 4 * m_bound};
    const int windows = sizes[m_random.bounded(int(std::size(sizes)))];
    const QList<QByteArray> records = wall(windows);
    // Setting bit 0 keeps a drawn seed nonzero, since 0 means many frames a write.
    m_framingSeed = m_random.bounded(2u) ? m_random.generate() | 1u : 0;
    QStringList parts{QStringLiteral("a wall of %1 windows").arg(windows),
                      m_framingSeed ? QStringLiteral("frames cut at random") : QStringLiteral("many frames a write")};
    const int segments = 3 + int(m_random.bounded(4u));
    for (int i = 0; i < segments; ++i) {
        const auto strategy = Strategy(m_random.bounded(int(StrategyCount)));
        // Integer division, so the total can fall short by up to segments - 1: a count of 100 over
        // 3 segments makes 99. Pushes are appended to any made before; nothing here clears
        // m_pushes.
        const int n = count / segments;
        add(strategy, n);
        parts.append(QStringLiteral("%1 %2").arg(n).arg(QLatin1String(name(strategy))));
    }
    if (said)
        *said = parts.join(QStringLiteral(", "));
    return records;
}
