/*
 * Decodes and encodes the channel block described in the header. read walks the bytes with a
 * 64-bit offset and checks that each field fits before taking it. It stops at the first entry that
 * does not fit and keeps the entries before it. write lays out the same fields in the same order,
 * with the name's UTF-8 byte count as the length word.
 */
#include "common/channelblock.h"

#include <QtEndian>

ChannelBlock::Reading ChannelBlock::read(const char* data, int length, int count)
{
    Reading reading;
    if (!data || length < 0 || count <= 0) {
        // Nothing asked (count 0 or below) reads as complete; null data or a negative length with
        // entries asked reads as incomplete.
        reading.complete = count <= 0;
        return reading;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    qint64 offset = 0;
    // Each entry takes at least eight bytes: no count beyond that is believed.
    reading.entries.reserve(qMin(count, length / 8));
    for (int i = 0; i < count; ++i) {
        if (length - offset < 4) {
            reading.complete = false;
            break;
        }
        const qint32 n = qFromLittleEndian<qint32>(bytes + offset);
        offset += 4;
        // The name and the channel word must both lie inside the block.
        if (n < 0 || qint64(n) + 4 > length - offset) {
            reading.complete = false;
            break;
        }
        Entry entry;
        entry.name = QString::fromUtf8(data + offset, n);
        offset += n;
        entry.channel = qFromLittleEndian<qint32>(bytes + offset);
        offset += 4;
        reading.entries.append(entry);
    }
    return reading;
}

QByteArray ChannelBlock::write(const QVector<Entry>& entries)
{
    QByteArray block;
    for (const Entry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        char word[4];
        qToLittleEndian<qint32>(name.size(), word);
        block.append(word, 4);
        block.append(name);
        qToLittleEndian<qint32>(entry.channel, word);
        block.append(word, 4);
    }
    return block;
}
