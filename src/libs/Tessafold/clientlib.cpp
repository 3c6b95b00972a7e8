/*
 * Gives MDEV_RESOURCE deep-copy ownership of its extra data. The copy constructor and assignment
 * copy the plain fields, then rebuild `ext` through setExt(other.extBytes()), so no two records
 * share a buffer; the destructor frees it.
 */
#include "clientlib.h"

#include <cstring>

namespace ClientLib {

MDEV_RESOURCE::MDEV_RESOURCE(const MDEV_RESOURCE& other)
    : RES_HEAD(other),
      mdevType(other.mdevType),
      channelCount(other.channelCount)
{
    std::memcpy(ip, other.ip, sizeof ip);
    std::memcpy(reserved, other.reserved, sizeof reserved);
    setExt(other.extBytes());
}

MDEV_RESOURCE& MDEV_RESOURCE::operator=(const MDEV_RESOURCE& other)
{
    if (this == &other)
        return *this;
    RES_HEAD::operator=(other);
    std::memcpy(ip, other.ip, sizeof ip);
    mdevType = other.mdevType;
    channelCount = other.channelCount;
    std::memcpy(reserved, other.reserved, sizeof reserved);
    setExt(other.extBytes());
    return *this;
}

MDEV_RESOURCE::~MDEV_RESOURCE()
{
    delete[] ext;
}

void MDEV_RESOURCE::setExt(const QByteArray& bytes)
{
    // The new copy is made before the old buffer is freed, so a failed allocation leaves the
    // record as it was. Empty `bytes` leaves `ext` null and extLen 0.
    unsigned char* fresh = nullptr;
    if (!bytes.isEmpty()) {
        fresh = new unsigned char[size_t(bytes.size())];
        std::memcpy(fresh, bytes.constData(), size_t(bytes.size()));
    }
    delete[] ext;
    ext = fresh;
    extLen = bytes.size();
}

QByteArray MDEV_RESOURCE::extBytes() const
{
    // A null buffer or a length of 0 or less gives an empty array.
    if (!ext || extLen <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(ext), extLen);
}

} // namespace ClientLib
