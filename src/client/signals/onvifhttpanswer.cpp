#include "signals/onvifhttpanswer.h"

#include <QList>

#include <cstring>
#include <utility>

namespace {

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

OnvifHttpAnswer::OnvifHttpAnswer(qint64 maxBodyBytes)
    : m_maxBody(maxBodyBytes), m_maxWire(kMaxHeadBytes + maxBodyBytes + maxBodyBytes / 8)
{
}

OnvifHttpAnswer::State OnvifHttpAnswer::fail(const QString& error, bool tooLarge)
{
    m_state = State::Bad;
    m_error = error;
    m_tooLarge = tooLarge;
    m_line.clear();
    m_field.clear();
    m_body.clear();
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::feed(const char* data, qint64 size)
{
    qint64 at = 0;
    while (at < size && m_state == State::More) {
        // No byte past the wire's limit is read: the answer is refused at the
        // same byte however its bytes were split.
        const qint64 room = m_maxWire - m_wireBytes;
        if (room <= 0) {
            fail(QStringLiteral("more than %1 bytes on the wire").arg(m_maxWire), true);
            break;
        }
        const qint64 left = qMin(size - at, room);
        const qint64 from = at;
        if (m_part == Part::ChunkEnd) {
            chunkEnd(data[at]);
            ++at;
        } else if (m_part == Part::Body || m_part == Part::ChunkData) {
            qint64 n = left;
            if (m_part == Part::ChunkData)
                n = qMin(n, m_chunkLeft);
            else if (m_length >= 0)
                n = qMin(n, m_length - m_bodyBytes);
            body(data + at, n);
            at += n;
            if (m_state == State::More) {
                if (m_part == Part::ChunkData) {
                    m_chunkLeft -= n;
                    if (m_chunkLeft == 0) {
                        m_part = Part::ChunkEnd;
                        m_chunkEndBytes = 0;
                    }
                } else if (m_length >= 0 && m_bodyBytes == m_length) {
                    m_part = Part::Finished;
                    m_state = State::Done;
                }
            }
        } else {
            // A line: of the head, a chunk's size, or a trailer.
            const char* end = static_cast<const char*>(memchr(data + at, '\n', size_t(left)));
            const qint64 n = end ? end - (data + at) : left;
            if (m_line.size() + n > kMaxHeadBytes) {
                fail(QStringLiteral("a line longer than %1 bytes").arg(kMaxHeadBytes));
                break;
            }
            m_line.append(data + at, int(n));
            at += n;
            if (end) {
                ++at; // the '\n'
                QByteArray line = std::exchange(m_line, QByteArray());
                if (line.endsWith('\r'))
                    line.chop(1);
                takeLine(line);
            }
        }
        m_wireBytes += at - from;
    }
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::end()
{
    if (m_state != State::More)
        return m_state;
    // A body without a length ends with the connection; so do the trailers,
    // the body being whole by then.
    if ((m_part == Part::Body && m_length < 0) || m_part == Part::Trailer) {
        m_part = Part::Finished;
        m_state = State::Done;
        return m_state;
    }
    return fail(QStringLiteral("the connection closed before the answer's end"));
}

QByteArray OnvifHttpAnswer::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

OnvifHttpAnswer::State OnvifHttpAnswer::takeLine(const QByteArray& line)
{
    switch (m_part) {
    case Part::Head:
    case Part::Trailer:
        m_headBytes += line.size() + 2;
        if (m_headBytes > kMaxHeadBytes)
            return fail(QStringLiteral("a head longer than %1 bytes").arg(kMaxHeadBytes));
        if (m_part == Part::Trailer) {
            if (line.isEmpty()) {
                m_part = Part::Finished;
                m_state = State::Done;
            }
            return m_state;
        }
        return headLine(line);
    case Part::ChunkSize:
        return chunkSizeLine(line);
    default:
        return m_state;
    }
}

OnvifHttpAnswer::State OnvifHttpAnswer::headLine(const QByteArray& line)
{
    if (m_statusLine) {
        // Blank lines before an answer are skipped, within the head's limit.
        if (line.isEmpty())
            return m_state;
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        if (!line.startsWith("HTTP/1.") || parts.size() < 2 || parts.at(1).size() != 3 || !isDigits(parts.at(1)))
            return fail(QStringLiteral("no HTTP status line"));
        m_status = parts.at(1).toInt();
        m_statusLine = false;
        return m_state;
    }
    if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
        // A folded line continues the field before it, the fold read as one
        // space. Right after the status line it continues nothing, and is
        // not read.
        if (!m_field.isEmpty())
            m_field = m_field.trimmed() + ' ' + line.trimmed();
        return m_state;
    }
    if (!m_field.isEmpty() && field(std::exchange(m_field, QByteArray())) != State::More)
        return m_state;
    if (line.isEmpty())
        return headEnded();
    m_field = line;
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::field(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return fail(QStringLiteral("a header without a name"));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        if (!isDigits(value))
            return fail(QStringLiteral("a length that is no number"));
        // Leading zeros are no size; any length past kMaxLength is past
        // every limit, and counts as that.
        constexpr qint64 kMaxLength = qint64(1) << 56;
        qint64 length = 0;
        for (char c : value)
            length = qMin(kMaxLength, length * 10 + (c - '0'));
        if (m_length >= 0 && m_length != length)
            return fail(QStringLiteral("two lengths"));
        m_length = length;
    } else if (name == "transfer-encoding") {
        // Chunked when it is the last coding named (empty elements of the
        // list are none); any other leaves the body to the close.
        const QList<QByteArray> codings = value.split(',');
        for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
            const QByteArray coding = it->trimmed().toLower();
            if (coding.isEmpty())
                continue;
            m_chunked = coding == "chunked";
            m_coded = true;
            break;
        }
    }
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::headEnded()
{
    if (m_status >= 100 && m_status < 200) {
        // An interim answer, whatever it announces: the final one follows.
        m_statusLine = true;
        m_length = -1;
        m_chunked = false;
        m_coded = false;
        return m_state;
    }
    // A transfer coding overrides any length.
    if (m_coded)
        m_length = -1;
    // These answers have no body, whatever length they announce.
    if (m_status == 204 || m_status == 304 || m_length == 0) {
        m_part = Part::Finished;
        m_state = State::Done;
        return m_state;
    }
    if (m_length > m_maxBody)
        return fail(QStringLiteral("announces %1 bytes").arg(m_length), true);
    if (m_chunked) {
        m_part = Part::ChunkSize;
        return m_state;
    }
    // Without a length, or with a coding that is not chunked, the body ends with the connection.
    m_part = Part::Body;
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::chunkEnd(char c)
{
    // Exactly CR LF: a chunk's data is as long as its size says.
    if (c != (m_chunkEndBytes == 0 ? '\r' : '\n'))
        return fail(QStringLiteral("a chunk's data not ended by CR LF"));
    if (++m_chunkEndBytes == 2)
        m_part = Part::ChunkSize;
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::chunkSizeLine(const QByteArray& line)
{
    // "1a2b;name=value": the size, then extensions, which are not read.
    qint64 size = 0;
    int digits = 0;
    for (char c : line) {
        const int v = hexValue(c);
        if (v < 0)
            break;
        size = size * 16 + v;
        if (m_bodyBytes + size > m_maxBody)
            return fail(QStringLiteral("a chunk past the body's %1 bytes").arg(m_maxBody), true);
        ++digits;
    }
    const QByteArray rest = line.mid(digits).trimmed();
    if (digits == 0 || (!rest.isEmpty() && !rest.startsWith(';')))
        return fail(QStringLiteral("a chunk size that is no number"));
    if (size == 0) {
        m_part = Part::Trailer;
        return m_state;
    }
    m_chunkLeft = size;
    m_part = Part::ChunkData;
    return m_state;
}

OnvifHttpAnswer::State OnvifHttpAnswer::body(const char* data, qint64 size)
{
    if (m_bodyBytes + size > m_maxBody)
        return fail(QStringLiteral("a body past %1 bytes").arg(m_maxBody), true);
    m_body.append(data, int(size));
    m_bodyBytes += size;
    return m_state;
}
