#pragma once

#include <QVector>

// Decodes a list reply payload [u32 n][n records], whole or while its bytes
// are still arriving, so that the records cost their decoding in the time
// the reader would otherwise wait for the rest.
//
// The records (created with new) are appended to the caller's vector as
// they are decoded, but only a finish() that succeeds gives them away: a
// decoder destroyed before that, or a finish() that fails, deletes every
// record it appended and leaves the vector as it was. Whether the payload
// is good is judged by finish() alone, on the whole payload: a record that
// does not fit in the bytes so far is simply tried again later, and since
// a record decodes from its own bytes only, one decoded early is the one
// finish() would have decoded.
template <typename T>
class ListDecoder
{
public:
    explicit ListDecoder(QVector<T*>& out);
    ~ListDecoder();
    ListDecoder(const ListDecoder&) = delete;
    ListDecoder& operator=(const ListDecoder&) = delete;

    // The first `got` bytes of a payload of `total` bytes are there (the
    // buffer may move between calls): decodes the whole records among them.
    void partial(const char* payload, int got, int total);
    // The whole payload: decodes what is left. True with all n records
    // appended; false, logged, with none. Bytes after the n records are ignored.
    bool finish(const char* payload, int size);

private:
    // Reads and checks the count word against the payload's size.
    bool begin(const char* payload, int got, int total);
    // Decodes records from m_pos; false when one does not fit in `got`.
    bool decode(const char* payload, int got, bool whole);
    void rollback();

    QVector<T*>& m_out;
    const int m_base;        // size of m_out before the first record
    int m_total = -1;        // payload size; -1 until the count is read
    bool m_bad = false;      // the count cannot be right
    bool m_given = false;    // finish() succeeded: the records are the caller's
    quint32 m_n = 0;
    quint32 m_decoded = 0;
    int m_pos = 0;           // where the next record begins
    int m_shortAt = 0;       // bytes from m_pos on when that record last did not fit
};
