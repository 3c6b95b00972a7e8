// The demo's simulated installation (velmorant-sim) over a soak: 100
// preview connections, each asking for a frame 40 ms after the last answer
// (25 frames per second), while its resident memory is read every 10 s.
// It must stay flat after the first minute. The clients here only count
// the frames; velmorant-sim runs in a process of its own, as in the demo.
//
// VELMORANT_SOAK_MINUTES sets the run's length (2 by default; 30 for the
// long soak); VELMORANT_SIM names another velmorant-sim to measure (an
// older build, say).

#include "soak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Connections = 100;
constexpr int Hosts = 4;
constexpr int FirstHost = 71;
constexpr int FrameIntervalMs = 40;
constexpr int SampleMs = 10000;
constexpr double WarmUpMinutes = 1;

qint64 g_simPid = 0;

// One preview connection speaking the picture link: a hello, then a
// request naming the last frame received, answered by a 16-byte header and
// the JPEG; the next request 40 ms after each answer.
class PreviewConnection : public QObject
{
public:
    PreviewConnection(const QString& host, int channel, int* frames)
        : m_channel(channel), m_frames(frames)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            QByteArray hello(8, '\0');
            qToLittleEndian<qint32>(2, hello.data());
            hello[4] = 1;
            hello[5] = char(m_channel);
            hello[6] = 1;
            hello[7] = 3;
            m_socket.write(hello);
            ask();
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        m_socket.connectToHost(QHostAddress(host), 8203);
    }

private:
    void ask()
    {
        QByteArray request(12, '\0');
        qToLittleEndian<qint32>(m_frameId, request.data());
        m_socket.write(request);
        m_body = -1;
    }
    void read()
    {
        m_buffer += m_socket.readAll();
        if (m_body < 0) {
            if (m_buffer.size() < 16)
                return;
            m_frameId = qFromLittleEndian<qint32>(m_buffer.constData());
            m_body = qFromLittleEndian<qint32>(m_buffer.constData() + 4);
            m_buffer.remove(0, 16);
        }
        if (m_buffer.size() < m_body)
            return;
        if (m_body > 0)
            ++*m_frames;
        m_buffer.remove(0, m_body);
        m_body = -2; // between answers
        QTimer::singleShot(FrameIntervalMs, this, [this] { ask(); });
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    const int m_channel;
    int* m_frames;
    qint32 m_frameId = 0;
    qint32 m_body = -2;
};

void BM_SimSoak(benchmark::State& state)
{
    const double total = qMax(Soak::minutes(2), WarmUpMinutes + SampleMs / 60000.0);
    for (auto _ : state) {
        int frames = 0;
        std::vector<std::unique_ptr<PreviewConnection>> links;
        for (int i = 0; i < Connections; ++i)
            links.push_back(std::make_unique<PreviewConnection>(
                QStringLiteral("127.0.0.%1").arg(FirstHost + i % Hosts), i / Hosts, &frames));
        QVector<QPointF> samples;
        QVector<QPointF> after;
        QElapsedTimer clock;
        clock.start();
        int framesAtWarmUp = 0;
        for (int k = 1;; ++k) {
            const double m = clock.elapsed() / 60000.0;
            samples.append({m, Soak::rssMb(g_simPid)});
            if (m >= WarmUpMinutes - 1e-6) {
                if (after.isEmpty())
                    framesAtWarmUp = frames;
                after.append(samples.last());
            }
            if (m >= total - 1e-6)
                break;
            Soak::runEvents(int(qMax<qint64>(0, qint64(k) * SampleMs - clock.elapsed())));
        }
        Soak::report("velmorant-sim", samples, WarmUpMinutes);
        const double measuredSec = (after.last().x() - after.first().x()) * 60;
        state.counters["rss_start_MB"] = samples.first().y();
        state.counters["rss_1min_MB"] = after.first().y();
        state.counters["rss_end_MB"] = after.last().y();
        state.counters["slope_MB_min"] = Soak::slopeMbPerMinute(after);
        state.counters["fps_per_link"] = measuredSec > 0 ? (frames - framesAtWarmUp) / measuredSec / Connections : 0;
        links.clear();
    }
}

} // namespace

BENCHMARK(BM_SimSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString seed = Soak::writeDemoSeed(QStringLiteral(VELMORANT_DEMO_SEED), dir.path(), Connections,
                                             FirstHost, Hosts);
    QProcess sim;
    const QString program = qEnvironmentVariable("VELMORANT_SIM", QStringLiteral(VELMORANT_SIM));
    if (seed.isEmpty() || !Soak::startDemoSim(sim, program, seed))
        return 1;
    g_simPid = sim.processId();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Soak::stopDemoSim(sim);
    return 0;
}
