#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace SimWait {

// How long a wait may see no progress before it gives up: a busy machine
// makes a wait slow, never stops it.
constexpr int kStallMs = 20000;

// Runs the calling thread's events until `done`; false once `progress` (a
// peer's count, or the reader's) has not changed for `stallMs`, however
// long the wait took before.
inline bool whileProgressing(const std::function<bool()>& done, const std::function<qint64()>& progress,
                             int stallMs = kStallMs)
{
    qint64 last = progress();
    QElapsedTimer still;
    still.start();
    while (!done()) {
        const qint64 now = progress();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() > stallMs) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

} // namespace SimWait
