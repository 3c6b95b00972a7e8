/*
 * Supplies the rows for a data-driven QtTest of the console's reading of HTTP answers. addColumns
 * declares the six columns and addRows fills them, each row holding an answer's bytes and the
 * outcome expected from them. splits gives piece sizes, so a test can feed the same bytes in
 * random slices and expect the same outcome. QTest needs the columns declared before any newRow,
 * so a _data function calls addColumns first and then addRows.
 */
#pragma once

// Cameras' HTTP answers, as RFC 9112 has a user agent read them: each with
// the status and body read from it, or its refusal. Read by the console's
// HTTP reading fed whole and at seeded random splits, and sent by the
// simulated camera over a real socket.

#include "signals/onvifhelper.h"
#include "signals/onvifhttpanswer.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

namespace HttpAnswers {

// The limit of an answer's body, the console's.
constexpr qint64 kLimit = OnvifHelper::kMaxAnswerBytes;

// The columns: the answer's bytes; whether the camera closes the
// connection after them; the reading's end (an OnvifHttpAnswer::State);
// the final status; the body read (when the end is Done); whether it was
// refused as past a limit.
inline void addColumns()
{
    // Every newRow in addRows streams its six values in this order, so adding or moving a column
    // means editing each row.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("tooLarge");
}

// Builds count identical chunks in chunked framing: the size in lowercase hex, the extension, CR
// LF, the data and CR LF. For example, chunks(2, "abc") gives "3\r\nabc\r\n3\r\nabc\r\n". No last
// chunk is added, so callers append "0\r\n\r\n" when the body should end.
inline QByteArray chunks(int count, const QByteArray& chunk, const QByteArray& extension = QByteArray())
{
    const QByteArray one = QByteArray::number(chunk.size(), 16) + extension + "\r\n" + chunk + "\r\n";
    return one.repeated(count);
}

inline void addRows()
{
    const int done = int(OnvifHttpAnswer::State::Done);
    const int more = int(OnvifHttpAnswer::State::More);
    const int bad = int(OnvifHttpAnswer::State::Bad);
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray hello = "hello";
    const QByteArray helloLength = "Content-Length: 5\r\n\r\nhello";

    // The bytes past the announced five, "XYZ", are not body: the length alone decides where the
    // body stops.
    QTest::newRow("by its length") << ok + "Content-Length: 5\r\n\r\nabcdeXYZ" << false << done << 200 << QByteArray("abcde") << false;
    // Extensions after ";" are passed over, with or without spaces around it. The trailer field
    // after the zero-size chunk is read and dropped, not added to the body.
    QTest::newRow("chunked, with extensions and trailers")
        << chunked + "3;a=b\r\nabc\r\n2 ; c\r\nde\r\n0\r\nX-T: 1\r\n\r\n" << false << done << 200 << QByteArray("abcde") << false;
    // Chunked is the last coding in the list, matched whatever its case and the spaces around the
    // comma, so chunks frame the body.
    QTest::newRow("chunked, a coding before it, lines ended by LF alone")
        << ok + "Transfer-Encoding: gzip , Chunked\n\n1\nx\r\n0\n\n" << false << done << 200 << QByteArray("x") << false;
    QTest::newRow("head lines ended by LF alone") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << false << done
                                                  << 200 << QByteArray("ok") << false;
    // With neither a length nor chunking, the body runs to the close. The next row sends the same
    // bytes without closing, so it stays More with no body yet.
    QTest::newRow("until the close") << ok + "\r\nabc" << true << done << 200 << QByteArray("abc") << false;
    QTest::newRow("until the close, not yet") << ok + "\r\nabc" << false << more << 200 << QByteArray() << false;
    // The last coding is not chunked, so the length is disregarded and all three bytes up to the
    // close are the body.
    QTest::newRow("a coding that is not chunked, with a length")
        << ok + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nabc" << true << done << 200 << QByteArray("abc") << false;
    // The interim 100 head is passed over, and its status is not the one reported.
    QTest::newRow("an interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx"
                                             << false << done << 200 << QByteArray("x") << false;
    QTest::newRow("a fault") << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 2\r\n\r\nno") << false << done
                             << 400 << QByteArray("no") << false;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << done << 204 << QByteArray()
                                << false;

    // Folded header lines are unfolded: the fold is a space of the field's
    // value, and never a field of its own.
    QTest::newRow("a folded Content-Type")
        << ok + "Content-Type: application/soap+xml;\r\n charset=utf-8\r\n" + helloLength << false << done << 200 << hello
        << false;
    QTest::newRow("a folded field, folded twice, by tabs")
        << ok + "Server: cam\r\n\tera\r\n \t firmware 5.2\r\n" + helloLength << false << done << 200 << hello << false;
    // The indented Content-Length line is a fold of Content-Type, so no length is announced and
    // all 540 bytes are read until the close. Had the fold counted as a field, the body would stop
    // at 10 bytes.
    const QByteArray long540 = QByteArray(540, 'b');
    QTest::newRow("an indented length after a field is part of its value")
        << ok + "Content-Type: text/xml\r\n Content-Length: 10\r\nConnection: close\r\n\r\n" + long540 << true << done
        << 200 << long540 << false;
    // An indented line straight after the status line has no field to fold into, so it is passed
    // over and the later length of 5 frames the body.
    QTest::newRow("an indented line after the status line is not read")
        << ok + " Content-Length: 3\r\n" + helloLength << false << done << 200 << hello << false;

    // 1xx, 204 and 304 have no body, whatever length they announce.
    QTest::newRow("100 Continue announcing a length past the limit")
        << "HTTP/1.1 100 Continue\r\nContent-Length: 99999999\r\n\r\n" + ok + helloLength << false << done << 200 << hello
        << false;
    // Two interim heads in a row, one with a field of its own, are both passed over.
    QTest::newRow("102 then 103, then the answer")
        << "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok + helloLength << false
        << done << 200 << hello << false;
    QTest::newRow("204 announcing a length past the limit")
        << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 99999999\r\n\r\n") << false << done << 204 << QByteArray()
        << false;
    QTest::newRow("304 announcing a length") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 5000\r\n\r\n")
                                             << false << done << 304 << QByteArray() << false;
    QByteArray continues;
    for (int i = 0; i < 1000; ++i)
        continues += "HTTP/1.1 100 Continue\r\n\r\n";
    // A thousand interim heads and no final answer end as Bad, with 100 as the last status read.
    QTest::newRow("100 Continue without end") << continues << false << bad << 100 << QByteArray() << false;

    // Lengths.
    QTest::newRow("a length of 30 leading zeros") << ok + "Content-Length: " + QByteArray(30, '0') + "5\r\n\r\nhello"
                                                  << false << done << 200 << hello << false;
    QTest::newRow("a length of zeros alone") << ok + "Content-Length: 0000000000000000000000\r\n\r\n" << false << done
                                             << 200 << QByteArray() << false;
    // Refused from the announced length alone, before any body byte arrives, and flagged tooLarge.
    QTest::newRow("a length past the limit, announced") << ok + "Content-Length: 1048577\r\n\r\n" << false << bad << 200
                                                        << QByteArray() << true;
    // This value exceeds the largest signed 64-bit number, 9223372036854775807, so it must be
    // refused as too large rather than wrap.
    QTest::newRow("a length of 19 nines") << ok + "Content-Length: 9999999999999999999\r\n\r\n" << false << bad << 200
                                          << QByteArray() << true;
    // Twenty-three digits also exceed the unsigned 64-bit range, and this too counts as too large
    // rather than just malformed.
    QTest::newRow("a length past any number") << ok + "Content-Length: 99999999999999999999999\r\n\r\n" << false << bad
                                              << 200 << QByteArray() << true;
    // A length with a stray character is Bad, but it is not flagged tooLarge.
    QTest::newRow("a length that is no number") << ok + "Content-Length: 5x\r\n\r\nhello" << false << bad << 200
                                                << QByteArray() << false;
    QTest::newRow("two lengths") << ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n" << false << bad << 200
                                 << QByteArray() << false;
    // Only the first 3 bytes are body, even though the camera closes after sending all five.
    QTest::newRow("a length shorter than the body") << ok + "Content-Length: 3\r\n\r\nhello" << true << done << 200
                                                    << QByteArray("hel") << false;
    // The close comes 6 bytes short of the announced 9, so the answer is Bad, not a short body.
    QTest::newRow("a length longer than the body, then the close") << ok + "Content-Length: 9\r\n\r\nabc" << true << bad
                                                                    << 200 << QByteArray() << false;

    // The body's limit, and the wire's.
    QTest::newRow("past the limit, until the close") << ok + "\r\n" + QByteArray(kLimit + 1, 'x') << false << bad << 200
                                                     << QByteArray() << true;
    QTest::newRow("the limit, until the close") << ok + "\r\n" + QByteArray(kLimit, 'x') << true << done << 200
                                                << QByteArray(kLimit, 'x') << false;
    // The total reaches 17 × 65,536 = 1,114,112 bytes, and no single chunk announces a size past
    // the limit.
    QTest::newRow("chunks past the limit") << chunked + chunks(17, QByteArray(64 * 1024, 'x')) << false << bad << 200
                                           << QByteArray() << true;
    // The size line alone, hex 100001, is refused before any chunk data.
    QTest::newRow("a chunk past the limit, announced") << chunked + "100001\r\n" << false << bad << 200 << QByteArray()
                                                       << true;
    // Twenty-four hex digits exceed 64 bits, which counts as too large rather than just malformed.
    QTest::newRow("a chunk size past any number") << chunked + "ffffffffffffffffffffffff\r\n" << false << bad << 200
                                                  << QByteArray() << true;
    // Near the limit in small chunks: their sizes and line ends are more
    // than the head's allowance, within the wire's.
    QTest::newRow("4,095 chunks of 256 bytes") << chunked + chunks(4095, QByteArray(256, 'x')) + "0\r\n\r\n" << false
                                               << done << 200 << QByteArray(4095 * 256, 'x') << false;
    // Each chunk is "1\r\nx\r\n", 6 bytes, so 120,000 wire bytes carry 20,000 body bytes.
    QTest::newRow("20,000 one-byte chunks") << chunked + chunks(20000, "x") + "0\r\n\r\n" << false << done << 200
                                            << QByteArray(20000, 'x') << false;
    // 300,000 × 6 = 1,800,000 wire bytes for only 300,000 body bytes. The wire total, not the
    // body, gets this refused as tooLarge.
    QTest::newRow("300,000 one-byte chunks, past the wire's limit") << chunked + chunks(300000, "x") + "0\r\n\r\n" << false
                                                                    << bad << 200 << QByteArray() << true;
    // Each chunk is 1 + 1,001 + 2 + 1 + 2 = 1,007 bytes, so 90,630 in all, which is accepted.
    QTest::newRow("90 chunks of 1 KiB extensions") << chunked + chunks(90, "x", ";" + QByteArray(1000, 'e')) + "0\r\n\r\n"
                                                   << false << done << 200 << QByteArray(90, 'x') << false;
    // Each chunk is 1 + 31 + 2 + 1 + 2 = 37 bytes, so 40,000 of them are 1,480,000 wire bytes for
    // 40,000 body bytes.
    QTest::newRow("small chunks of long extensions, past the wire's limit")
        << chunked + chunks(40000, "x", ";" + QByteArray(30, 'e')) + "0\r\n\r\n" << false << bad << 200 << QByteArray()
        << true;

    // Chunked framing.
    QTest::newRow("chunk data not followed by CR LF") << chunked + "6\r\nhello\r\n0\r\n\r\n" << false << bad << 200
                                                      << QByteArray() << false;
    QTest::newRow("a chunk longer than its size") << chunked + "1\r\nxy\r\n" << false << bad << 200 << QByteArray() << false;
    QTest::newRow("a chunk size that is no number") << chunked + "zz\r\n" << false << bad << 200 << QByteArray() << false;
    // The empty list element after the comma is passed over, so chunked is still the last coding.
    QTest::newRow("chunked, with an empty list element") << ok + "Transfer-Encoding: chunked,\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
                                                         << false << done << 200 << hello << false;
    // When both are sent, chunked framing wins and the length of 99 is disregarded.
    QTest::newRow("chunked then a length: the coding holds")
        << ok + "Transfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << false << done << 200
        << hello << false;
    // A close after the last chunk ends the answer even without its closing blank line; the next
    // row shows the same with part of a trailer.
    QTest::newRow("the last chunk, then the close") << chunked + "5\r\nhello\r\n0\r\n" << true << done << 200 << hello
                                                    << false;
    QTest::newRow("the last chunk and part of a trailer, then the close") << chunked + "5\r\nhello\r\n0\r\nX-T: 1" << true
                                                                          << done << 200 << hello << false;
    // A close inside a chunk, or before the zero-size chunk, leaves the body unfinished, so the
    // answer is Bad.
    QTest::newRow("cut off within a chunk") << chunked + "9\r\nabc" << true << bad << 200 << QByteArray() << false;
    QTest::newRow("cut off before the last chunk") << chunked + "5\r\nhello\r\n" << true << bad << 200 << QByteArray()
                                                   << false;

    // The head's limit.
    QByteArray head16k = ok;
    // Each pad line is 7 + 40 + 2 = 49 bytes, so the loop stops at most 52 bytes under
    // kMaxHeadBytes. With the 21-byte length line and blank line added, the head still ends at
    // least 31 bytes under the limit.
    while (head16k.size() < OnvifHttpAnswer::kMaxHeadBytes - 100)
        head16k += "X-Pad: " + QByteArray(40, 'p') + "\r\n";
    QTest::newRow("headers of nearly 16 KiB") << head16k + helloLength << false << done << 200 << hello << false;
    QByteArray headers = ok;
    // 3,000 lines of 8 bytes make a 24,000-byte head with no blank line. That is Bad, but not
    // flagged tooLarge, which is kept for the body and the wire.
    for (int i = 0; i < 3000; ++i)
        headers += "X-H: 1\r\n";
    QTest::newRow("headers without end") << headers << false << bad << 200 << QByteArray() << false;
    // A single line one byte past the head's limit, with no line end.
    QTest::newRow("a line without end") << ok + QByteArray(OnvifHttpAnswer::kMaxHeadBytes + 1, 'h') << false << bad << 200
                                        << QByteArray() << false;
    // The same 24,000 bytes of lines after the zero-size chunk show that trailers are bounded too.
    QByteArray trailers = chunked + "0\r\n";
    for (int i = 0; i < 3000; ++i)
        trailers += "X-T: 1\r\n";
    QTest::newRow("trailers without end") << trailers << false << bad << 200 << QByteArray() << false;
    // With no status line there is no status to report, so the status column holds 0.
    QTest::newRow("no status line") << QByteArray("<a>no http</a>\r\n") << false << bad << 0 << QByteArray() << false;
    QTest::newRow("a header without a name") << ok + ": x\r\n" + helloLength << false << bad << 200 << QByteArray() << false;
}

// Where an answer of `size` bytes is split, at random from `seed`: pieces
// of 1 to `largest` bytes.
inline QList<int> splits(int size, quint32 seed, int largest)
{
    // Seeded, so a failing split can be reproduced from its seed. bounded(largest) gives 0 to
    // largest − 1, so each piece is 1 to largest bytes. The last piece can pass size: for size 5
    // and largest 3, the pieces 3, 3 sum to 6, so a reader must clamp the last one.
    QRandomGenerator random(seed);
    QList<int> pieces;
    for (int at = 0; at < size;) {
        const int n = 1 + int(random.bounded(quint32(largest)));
        pieces.append(n);
        at += n;
    }
    return pieces;
}

} // namespace HttpAnswers
