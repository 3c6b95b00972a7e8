/*
 * Models the windows a console that missed no notification should show: ids in an order list,
 * top-most first, and a 16-byte rectangle for each id, at most m_bound windows. load seeds it from
 * a window list, apply or applyAll replays notifications, and shows, order and rect read the
 * result.
 */
#include "simshownwall.h"

#include "simbytes.h"

namespace {
// Of a window's record: its id, and its rectangle after it.
constexpr int kWinId = 4;
constexpr int kRect = 8;
constexpr int kRectSize = 16;
} // namespace

SimShownWall::SimShownWall(int bound)
    : m_bound(bound)
{
}

// Takes the id at byte 4 and the rectangle at bytes 8 to 24, and puts the window on top.
void SimShownWall::open(const QByteArray& record)
{
    const quint32 id = SimBytes::u32(record, kWinId);
    m_rects.insert(id, record.mid(kRect, kRectSize));
    m_order.prepend(id);
}

void SimShownWall::load(const QList<QByteArray>& records)
{
    m_order.clear();
    m_rects.clear();
    // Walks the first `bound` records from last to first, so each prepend leaves record 0
    // top-most.
    for (int i = qMin(records.size(), m_bound) - 1; i >= 0; --i)
        open(records.at(i));
}

void SimShownWall::apply(quint32 type, const QByteArray& payload)
{
    QByteArray copy = payload;
    // A short payload is padded with zeros to a full record, so reads past its end give zero.
    if (copy.size() < SimWallController::kWindowSize)
        copy.append(QByteArray(SimWallController::kWindowSize - copy.size(), '\0'));
    // An open carries a whole record with its id at byte 4; every other notification begins with
    // the id.
    const quint32 id = SimBytes::u32(copy, type == SimWallController::WinOpen ? kWinId : 0);
    switch (type) {
    case SimWallController::WinOpen:
        if (!shows(id) && m_order.size() < m_bound)
            open(copy.left(SimWallController::kWindowSize));
        break;
    case SimWallController::WinClose:
        if (m_order.removeOne(id))
            m_rects.remove(id);
        break;
    case SimWallController::WinCloseAll:
        m_order.clear();
        m_rects.clear();
        break;
    case SimWallController::WinMove:
        if (shows(id)) {
            // A move's rectangle follows its id, at bytes 4 to 20.
            m_rects.insert(id, copy.mid(4, kRectSize));
            m_order.removeOne(id);
            m_order.prepend(id);
        }
        break;
    case SimWallController::WinLayer:
        if (shows(id)) {
            m_order.removeOne(id);
            if (SimBytes::u32(copy, 4) != 0)
                m_order.prepend(id);
            else
                m_order.append(id);
        }
        break;
    // Source changes and unknown types leave the model as it is.
    default:
        break;
    }
}

void SimShownWall::applyAll(const QList<SimWallController::Push>& pushes)
{
    for (const SimWallController::Push& p : pushes)
        apply(p.type, p.payload);
}
