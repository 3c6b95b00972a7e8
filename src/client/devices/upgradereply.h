#pragma once

#include <QByteArray>

// A device's answer to a firmware image, gathered as it arrives:
// [i32 length][i32 status][rest]. It is decided as soon as the first eight
// bytes are in: status 0 means the device took the image, anything else
// that it refused it; a shorter answer is never a success. The length word
// and the rest are kept for the log only, and never more than MaxKept bytes.
class UpgradeReply
{
public:
    static constexpr int HeadSize = 8;
    static constexpr int MaxKept = 256;

    enum class Verdict { NeedMore, Accepted, Refused };

    // Takes at most room() of the bytes and returns the verdict so far.
    Verdict feed(const char* data, int size);
    Verdict feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }

    // How many more bytes are worth reading: none once decided.
    int room() const;
    Verdict verdict() const { return evaluate(m_bytes); }
    // The status word, or -1 while fewer than eight bytes are in.
    qint64 status() const;
    const QByteArray& bytes() const { return m_bytes; }

    // The verdict on the bytes of a whole answer.
    static Verdict evaluate(const QByteArray& reply);

private:
    QByteArray m_bytes;
};
