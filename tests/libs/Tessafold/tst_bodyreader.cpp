// The body reader reads exactly the bytes of each job into that job's
// memory, job after job on the same socket, even when the next job starts
// the moment the last one is done.

#include "bodyreader.h"

#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair of non-blocking local stream sockets, closed with it.
struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds); }
    ~SocketPair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    bool ok() const { return fds[0] >= 0; }
    int reading() const { return fds[0]; }
    int writing() const { return fds[1]; }
    void closeWriting()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

// Starts a job and waits for it to end, as the link does.
BodyReader::State readJob(BodyReader& reader, int fd, char* dest, qint64 size, int waitMs)
{
    reader.start(fd, dest, size, waitMs);
    qint64 seen = 0;
    while (reader.state() == BodyReader::State::Reading)
        seen = reader.wait(seen);
    return reader.state();
}

} // namespace

class TestBodyReader : public QObject
{
    Q_OBJECT

private slots:
    void jobsBackToBack();
    void endsOfARead();
};

void TestBodyReader::jobsBackToBack()
{
    SocketPair pair;
    QVERIFY(pair.ok());
    BodyReader reader;
    QVERIFY(reader.ready());
    // Every job's bytes are on the socket before it starts, and the next
    // job's too: a reader that ran on past its job would take them.
    char a[3] = {};
    char b[3] = {};
    QCOMPARE(::write(pair.writing(), "1", 1), 1);
    for (int i = 0; i < 20000; ++i) {
        QCOMPARE(::write(pair.writing(), "23", 2), 2);
        QCOMPARE(readJob(reader, pair.reading(), a, 1, 1000), BodyReader::State::Done);
        QCOMPARE(readJob(reader, pair.reading(), b, 2, 1000), BodyReader::State::Done);
        QCOMPARE(reader.wait(0), 2);
        QCOMPARE(QByteArray(a, 3), QByteArray("1\0\0", 3));
        QCOMPARE(QByteArray(b, 3), QByteArray("23\0", 3));
        std::memset(a, 0, sizeof a);
        std::memset(b, 0, sizeof b);
        QCOMPARE(::write(pair.writing(), "1", 1), 1);
    }
}

void TestBodyReader::endsOfARead()
{
    SocketPair pair;
    QVERIFY(pair.ok());
    BodyReader reader;
    QVERIFY(reader.ready());
    char buf[8] = {};
    // Part of it, then nothing for longer than the wait.
    QCOMPARE(::write(pair.writing(), "abc", 3), 3);
    QCOMPARE(readJob(reader, pair.reading(), buf, 8, 100), BodyReader::State::TimedOut);
    QCOMPARE(reader.wait(0), 3);
    // The peer gone half-way.
    QCOMPARE(::write(pair.writing(), "de", 2), 2);
    pair.closeWriting();
    QCOMPARE(readJob(reader, pair.reading(), buf + 3, 5, 1000), BodyReader::State::Closed);
    QCOMPARE(reader.wait(0), 2);
    QCOMPARE(QByteArray(buf, 5), QByteArray("abcde"));
}

QTEST_GUILESS_MAIN(TestBodyReader)
#include "tst_bodyreader.moc"
