// The body reader reads exactly the bytes of each job into that job's
// memory, job after job on the same socket, even when the next job starts
// the moment the last one is done.

#include "bodyreader.h"

#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

class TestBodyReader : public QObject
{
    Q_OBJECT

private slots:
    void jobsBackToBack();
    void endsOfARead();
};

void TestBodyReader::jobsBackToBack()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    BodyReader reader;
    QVERIFY(reader.ready());
    // Every job's bytes are on the socket before it starts, and the next
    // job's too: a reader that ran on past its job would take them.
    char a[3] = {};
    char b[3] = {};
    QCOMPARE(::write(fds[1], "1", 1), 1);
    for (int i = 0; i < 20000; ++i) {
        QCOMPARE(::write(fds[1], "23", 2), 2);
        reader.start(fds[0], a, 1, 1000);
        while (reader.state() == BodyReader::State::Reading)
            reader.wait(0);
        QCOMPARE(reader.state(), BodyReader::State::Done);
        reader.start(fds[0], b, 2, 1000);
        while (reader.state() == BodyReader::State::Reading)
            reader.wait(0);
        QCOMPARE(reader.state(), BodyReader::State::Done);
        QCOMPARE(reader.wait(0), 2);
        QCOMPARE(QByteArray(a, 3), QByteArray("1\0\0", 3));
        QCOMPARE(QByteArray(b, 3), QByteArray("23\0", 3));
        std::memset(a, 0, sizeof a);
        std::memset(b, 0, sizeof b);
        QCOMPARE(::write(fds[1], "1", 1), 1);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

void TestBodyReader::endsOfARead()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    BodyReader reader;
    QVERIFY(reader.ready());
    char buf[8] = {};
    // Part of it, then nothing for longer than the wait.
    QCOMPARE(::write(fds[1], "abc", 3), 3);
    reader.start(fds[0], buf, 8, 100);
    while (reader.state() == BodyReader::State::Reading)
        reader.wait(0);
    QCOMPARE(reader.state(), BodyReader::State::TimedOut);
    QCOMPARE(reader.wait(0), 3);
    // The peer gone half-way.
    QCOMPARE(::write(fds[1], "de", 2), 2);
    ::close(fds[1]);
    reader.start(fds[0], buf + 3, 5, 1000);
    while (reader.state() == BodyReader::State::Reading)
        reader.wait(0);
    QCOMPARE(reader.state(), BodyReader::State::Closed);
    QCOMPARE(reader.wait(0), 2);
    QCOMPARE(QByteArray(buf, 5), QByteArray("abcde"));
    ::close(fds[0]);
}

QTEST_GUILESS_MAIN(TestBodyReader)
#include "tst_bodyreader.moc"
