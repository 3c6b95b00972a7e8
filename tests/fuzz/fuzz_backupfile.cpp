// The reading of a configuration backup file: whatever the bytes, it stays
// within its bound, and what it reads is the file: the mask from the first
// four bytes, the rest as the payload. The first input byte picks the bound.

#include "devices/backupfile.h"

#include <QBuffer>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

// A device whose size is not known beforehand, as a pipe's.
class Pipe : public QIODevice
{
public:
    explicit Pipe(const QByteArray& bytes) : m_bytes(bytes) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_bytes.size()) - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

void check(QIODevice& device, const QByteArray& bytes, qint64 bound)
{
    device.open(QIODevice::ReadOnly);
    const BackupFile::Reading r = BackupFile::read(device, bound);
    if (bytes.size() > bound) {
        if (r.status != BackupFile::Status::TooLarge || r.mask || !r.payload.isEmpty())
            std::abort();
        return;
    }
    if (r.status != BackupFile::Status::Read)
        std::abort();
    if (bytes.size() < BackupFile::kMaskBytes) {
        if (r.mask || !r.payload.isEmpty())
            std::abort();
        return;
    }
    if (!r.mask || *r.mask != qFromLittleEndian<quint32>(bytes.constData())
        || r.payload != bytes.mid(BackupFile::kMaskBytes))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 bound = qint64(data[0]) * 16;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QBuffer file(&bytes);
    check(file, bytes, bound);
    Pipe pipe(bytes);
    check(pipe, bytes, bound);
    return 0;
}
