#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The named channels of an audio-output device, as its record's extra bytes
// carry them: one entry after another, each [int32 n][n bytes of UTF-8
// name][int32 channel number], little-endian.
class ChannelBlock
{
public:
    struct Entry
    {
        QString name;
        qint32 channel = -1;

        bool operator==(const Entry& other) const
        {
            return name == other.name && channel == other.channel;
        }
    };

    struct Reading
    {
        QVector<Entry> entries;
        // False when an entry did not fit in the bytes (a length past the
        // end, negative, or a missing channel word) before `count` were
        // read; the entries before it stand.
        bool complete = true;
    };

    ChannelBlock() = delete;

    // Reads up to `count` entries from the `length` bytes at `data`, never
    // past them. A null `data`, a negative length or count reads nothing.
    static Reading read(const char* data, int length, int count);
    static Reading read(const QByteArray& bytes, int count)
    {
        return read(bytes.constData(), bytes.size(), count);
    }

    static QByteArray write(const QVector<Entry>& entries);
};
