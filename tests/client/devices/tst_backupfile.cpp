// The reading of configuration backup files: the mask and payload of files
// of every short length, a bound that refuses a file before reading it and
// one that holds against a device whose size is not known beforehand.

#include "devices/backupfile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// Gives its bytes as a file would, or, sequential, as a pipe, whose size
// is not known beforehand; counts what is read from it.
class Pipe : public QIODevice
{
public:
    // Keeps its own copy of the bytes. The sequential flag changes only isSequential and size;
    // reading works the same either way.
    Pipe(const QByteArray& bytes, bool sequential) : m_bytes(bytes), m_sequential(sequential) {}
    bool isSequential() const override { return m_sequential; }
    // As a pipe, it reports only what is available rather than the total, so a reader can't check
    // the bound against the size and has to count bytes while reading.
    qint64 size() const override { return m_sequential ? bytesAvailable() : m_bytes.size(); }
    // Sums every byte handed out by readData during one reading, and is compared against each
    // row's readAtMost.
    qint64 readBytes = 0;

protected:
    // Copies up to max bytes of what is left from m_at. Once everything has been given, it returns
    // 0, which QIODevice takes as the end of data.
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_bytes.size()) - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        readBytes += n;
        return n;
    }
    // The device is opened read-only, so any write fails with -1.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    bool m_sequential;
};

} // namespace

// Lets the status serve as a test data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(BackupFile::Status)

class TestBackupFile : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void header();
    void largeFileRefusedUnread();
    void unreadableDevice();
};

void TestBackupFile::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("sequential");
    QTest::addColumn<BackupFile::Status>("status");
    QTest::addColumn<qint64>("mask"); // -1: none
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qint64>("readAtMost");

    // A 4-byte header holding the mask 0xFFFF, low byte first as header() builds it, followed by a
    // 21-byte payload: 25 bytes in all.
    const QByteArray all = QByteArray::fromHex("ffff0000") + "walls, signals, users";
    for (bool seq : {false, true}) {
        const char* how = seq ? "pipe" : "file";
        QTest::addRow("%s: export", how) << all << qint64(1000) << seq << BackupFile::Status::Read << qint64(0xFFFF)
                                         << QByteArray("walls, signals, users") << qint64(all.size());
        QTest::addRow("%s: users and walls", how) << QByteArray::fromHex("21000000aa") << qint64(1000) << seq
                                                  << BackupFile::Status::Read << qint64(0x21)
                                                  << QByteArray::fromHex("aa") << qint64(5);
        QTest::addRow("%s: mask only", how) << QByteArray::fromHex("00020000") << qint64(1000) << seq
                                            << BackupFile::Status::Read << qint64(0x200) << QByteArray() << qint64(4);
        // Files of 0 to 3 bytes are too short for the header, yet still end as Read, with no mask
        // and an empty payload.
        for (int n = 0; n < 4; ++n)
            QTest::addRow("%s: %d bytes", how, n) << QByteArray(n, '\x7f') << qint64(1000) << seq
                                                  << BackupFile::Status::Read << qint64(-1) << QByteArray() << qint64(n);
        // The bound counts the header as well, so 25 bytes against a bound of 25 is accepted.
        QTest::addRow("%s: exactly the bound", how) << all << qint64(all.size()) << seq << BackupFile::Status::Read
                                                    << qint64(0xFFFF) << QByteArray("walls, signals, users")
                                                    << qint64(all.size());
        // A file of known size is refused before a byte is read; a pipe
        // is read one byte past the bound at most.
        QTest::addRow("%s: a byte over", how) << all << qint64(all.size() - 1) << seq << BackupFile::Status::TooLarge
                                              << qint64(-1) << QByteArray() << qint64(seq ? all.size() : 0);
        // With a bound of 2, the pipe may still hand over the whole 4-byte header before the file
        // is refused.
        QTest::addRow("%s: bound below the mask", how) << all << qint64(2) << seq << BackupFile::Status::TooLarge
                                                       << qint64(-1) << QByteArray() << qint64(seq ? 4 : 0);
    }
    // 300000 bytes against a bound of 1000: the pipe is given up after at most bound + 1 = 1001
    // bytes, never read to its end.
    QByteArray big(300000, '\x11');
    QTest::addRow("pipe: far over") << big << qint64(1000) << true << BackupFile::Status::TooLarge << qint64(-1)
                                    << QByteArray() << qint64(1001);
}

void TestBackupFile::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, bound);
    QFETCH(bool, sequential);
    QFETCH(BackupFile::Status, status);
    QFETCH(qint64, mask);
    QFETCH(QByteArray, payload);
    QFETCH(qint64, readAtMost);

    Pipe device(bytes, sequential);
    // Unbuffered: what is read is what the reading asked for.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const BackupFile::Reading r = BackupFile::read(device, bound);
    QCOMPARE(r.status, status);
    // A mask is expected exactly when the row's mask column is not -1.
    QCOMPARE(r.mask.has_value(), mask >= 0);
    if (r.mask)
        QCOMPARE(qint64(*r.mask), mask);
    QCOMPARE(r.payload, payload);
    // On failure, the message gives how many bytes were actually read.
    QVERIFY2(device.readBytes <= readAtMost, qPrintable(QString::number(device.readBytes)));
}

void TestBackupFile::header()
{
    QCOMPARE(BackupFile::header(0xFFFF), QByteArray::fromHex("ffff0000"));
    QCOMPARE(BackupFile::header(0x21), QByteArray::fromHex("21000000"));
    // The largest file allowed is the 4-byte header plus 64 MiB of payload.
    QCOMPARE(BackupFile::kMaxFileBytes, 4 + 64LL * 1024 * 1024);
}

void TestBackupFile::largeFileRefusedUnread()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.vqbk")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // One byte past kMaxFileBytes, so only the size, checked before any reading, can refuse it.
    QVERIFY(file.resize(BackupFile::kMaxFileBytes + 1)); // sparse: no space taken
    QVERIFY(file.seek(0));
    const BackupFile::Reading r = BackupFile::read(file, BackupFile::kMaxFileBytes);
    QCOMPARE(r.status, BackupFile::Status::TooLarge);
    // The position still at 0 shows that not a byte was read.
    QCOMPARE(file.pos(), qint64(0));
}

void TestBackupFile::unreadableDevice()
{
    QByteArray bytes = QByteArray::fromHex("ffff0000aa");
    // The buffer is never opened, so the result is a ReadError rather than the Read an empty file
    // gets.
    QBuffer closed(&bytes);
    QCOMPARE(BackupFile::read(closed, 100).status, BackupFile::Status::ReadError);
}

// No QApplication is made, since nothing here needs widgets.
QTEST_APPLESS_MAIN(TestBackupFile)
#include "tst_backupfile.moc"
