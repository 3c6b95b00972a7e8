#include "listdecoder.h"

#include "resourcecodec.h"
#include "tessafoldlogging.h"

using namespace ClientLib;

namespace {

// Smallest wire size of one record of the kind.
template <typename T>
int minSize();
template <> int minSize<SIGNAL_RESOURCE>() { return ResourceCodec::kMinSignal; }
template <> int minSize<tagWALL_RESOURCE>() { return ResourceCodec::kMinWall; }
template <> int minSize<MDEV_RESOURCE>() { return ResourceCodec::kMinMdev; }
template <> int minSize<USER_RESOURE>() { return ResourceCodec::kMinUser; }
template <> int minSize<ACCESS_RESOURCE>() { return ResourceCodec::kMinAccess; }
template <> int minSize<MODE_RESOURCE>() { return ResourceCodec::kMinMode; }
template <> int minSize<tagGROUP_RESOURCE>() { return ResourceCodec::kMinGroup; }

} // namespace

template <typename T>
ListDecoder<T>::ListDecoder(QVector<T*>& out) : m_out(out), m_base(out.size())
{
}

template <typename T>
ListDecoder<T>::~ListDecoder()
{
    if (!m_given)
        rollback();
}

template <typename T>
void ListDecoder<T>::rollback()
{
    for (int i = m_base; i < m_out.size(); ++i)
        delete m_out.at(i);
    m_out.resize(m_base);
    m_decoded = 0;
    m_pos = 0;
    m_shortAt = 0;
}

template <typename T>
bool ListDecoder<T>::begin(const char* payload, int got, int total)
{
    WireReader r(payload, got);
    m_n = r.u32();
    if (!r.ok())
        return false;
    m_total = total;
    m_pos = r.pos();
    // Each record takes at least its fixed part, so a count the payload
    // cannot hold is refused before anything is allocated for it.
    m_bad = quint64(m_n) * quint64(minSize<T>()) > quint64(total - m_pos);
    // Room for all of them only once their bytes are known to be there.
    if (!m_bad && got == total)
        m_out.reserve(m_base + int(m_n));
    return true;
}

template <typename T>
bool ListDecoder<T>::decode(const char* payload, int got, bool whole)
{
    while (m_decoded < m_n) {
        const int avail = got - m_pos;
        // A record cut off by the end of what came is tried again only
        // once twice as many of its bytes are there: a long record that
        // trickles in is not decoded over and over.
        if (!whole && (avail < minSize<T>() || avail < 2 * m_shortAt))
            return false;
        WireReader r(payload, got, m_pos);
        T* rec = new T;
        if (!ResourceCodec::read(r, *rec)) {
            delete rec;
            m_shortAt = avail;
            return false;
        }
        m_out.append(rec);
        m_pos = r.pos();
        m_shortAt = 0;
        ++m_decoded;
    }
    return true;
}

template <typename T>
void ListDecoder<T>::partial(const char* payload, int got, int total)
{
    if (m_given || m_bad || got > total)
        return;
    if (m_total < 0 && !begin(payload, got, total))
        return; // the count word is not all there yet
    if (m_bad || total != m_total)
        return;
    decode(payload, got, false);
}

template <typename T>
bool ListDecoder<T>::finish(const char* payload, int size)
{
    if (m_given)
        return false;
    if (m_total >= 0 && m_total != size) {
        // Not the payload the records so far came from: start over.
        rollback();
        m_total = -1;
        m_bad = false;
    }
    if (m_total < 0 && !begin(payload, size, size)) {
        qCWarning(lcTessafold) << "list reply of" << size << "bytes has no count";
        return false;
    }
    if (m_bad) {
        qCWarning(lcTessafold) << "list reply of" << size << "bytes cannot hold" << m_n << "records";
        return false;
    }
    if (!decode(payload, size, true)) {
        qCWarning(lcTessafold) << "list reply: record" << m_decoded << "of" << m_n << "does not fit in" << size
                               << "bytes";
        rollback();
        return false;
    }
    m_given = true;
    return true;
}

template class ListDecoder<SIGNAL_RESOURCE>;
template class ListDecoder<tagWALL_RESOURCE>;
template class ListDecoder<MDEV_RESOURCE>;
template class ListDecoder<USER_RESOURE>;
template class ListDecoder<ACCESS_RESOURCE>;
template class ListDecoder<MODE_RESOURCE>;
template class ListDecoder<tagGROUP_RESOURCE>;
