// Replies read through the library's reader next to a plain socket read of
// the same bytes from the same simulated server, in one run.

#include "sessionframe.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {

SimThread* g_thread = nullptr;
SimDataServer* g_server = nullptr;

// The probe's list request answered with `payload` bytes, every time.
void answerWith(int payload)
{
    // Each benchmark rescripts the server, and clearing first keeps the previous size's reply from
    // staying in force.
    g_server->clearFaults();
    SimFault f;
    f.command = SimDataServer::EnumRes;
    f.times = -1;
    f.raw = SimBytes::sessionReply(1, 0, QByteArray(payload, '\x5A'));
    g_server->script(f);
}

QByteArray request()
{
    QByteArray payload;
    SimBytes::putU32(payload, 0);
    payload.append(QByteArray(16, '\0'));
    QByteArray out;
    // The length word counts the two words after it plus the payload: 8 + (4 + 16) = 28, so the
    // whole request is 32 bytes.
    SimBytes::putU32(out, 8 + payload.size());
    SimBytes::putU32(out, 1);
    SimBytes::putU32(out, SimDataServer::EnumRes);
    return out + payload;
}

void BM_LibraryReader(benchmark::State& state)
{
    const int payload = int(state.range(0));
    answerWith(payload);
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(g_server->address().toString(), g_server->port())) {
        state.SkipWithError("cannot connect");
        return;
    }
    const QByteArray req = request();
    for (auto _ : state) {
        QByteArray reply;
        // The check expects the reply to hold just the payload, without the 12 header bytes that
        // the plain socket reads.
        if (!lib->sendData(req, reply, 1000) || reply.size() != payload) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(reply.constData());
    }
    // Bytes are counted with the 12-byte header, as in BM_PlainSocket, so the two rates compare
    // the same traffic.
    state.SetBytesProcessed(state.iterations() * (payload + 12));
    lib->closeConnection();
}

void BM_PlainSocket(benchmark::State& state)
{
    const int payload = int(state.range(0));
    answerWith(payload);
    QTcpSocket socket;
    socket.connectToHost(g_server->address(), g_server->port());
    if (!socket.waitForConnected(1000)) {
        state.SkipWithError("cannot connect");
        return;
    }
    const QByteArray req = request();
    // The whole framed reply is read here, header included: 256 bytes of payload make a 268-byte
    // frame.
    const qint64 frame = payload + 12;
    QByteArray buf(int(frame), '\0');
    for (auto _ : state) {
        socket.write(req);
        qint64 got = 0;
        while (got < frame) {
            // The loop waits only when nothing is buffered; a 1000 ms wait with no data leaves
            // `got` short and ends the run.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(1000))
                break;
            // A read can return part of what is asked, so the offset advances by what came.
            got += socket.read(buf.data() + got, frame - got);
        }
        if (got != frame) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buf.constData());
    }
    state.SetBytesProcessed(state.iterations() * frame);
}

} // namespace

// Payloads run from 256 bytes to 1 MiB; real time is used because most of each iteration is
// waiting on the socket.
BENCHMARK(BM_LibraryReader)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_PlainSocket)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    g_thread = new SimThread;
    g_server = g_thread->create<SimDataServer>();
    if (!g_server->listen(SimAddress::node(1)))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The server is shut down before its thread is deleted, since it was created through that
    // thread.
    g_server->shutdown();
    delete g_thread;
    return 0;
}
