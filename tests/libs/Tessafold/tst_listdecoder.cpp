// A list reply decoded while its bytes arrive, piece by piece, hands over
// exactly the records of the whole reply decoded at once; a reply that
// turns out bad after records were made leaves the caller's list as it was.
// The replies are the simulated data server's, made by its own encoder.

#include "listdecoder.h"
#include "resourcecodec.h"

#include "simbytes.h"
#include "siminstallation.h"
#include "simresourcestore.h"

#include <QtTest>

using namespace ClientLib;

namespace {

QStringList describe(const QVector<SIGNAL_RESOURCE*>& list, int from = 0)
{
    QStringList out;
    for (int i = from; i < list.size(); ++i) {
        const SIGNAL_RESOURCE* r = list.at(i);
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(r->id.toString(), r->name)
                   .arg(r->signalType)
                   .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(r->cmd), sizeof r->cmd).toHex()));
    }
    return out;
}

// Where each record of a list payload begins (its first word is its length).
QList<int> recordStarts(const QByteArray& payload)
{
    QList<int> starts;
    const int n = int(SimBytes::u32(payload, 0));
    int pos = 4;
    for (int i = 0; i < n; ++i) {
        starts << pos;
        pos += int(SimBytes::u32(payload, pos));
    }
    return starts;
}

QByteArray patchedU32(QByteArray bytes, int at, quint32 value)
{
    QByteArray word;
    SimBytes::putU32(word, value);
    bytes.replace(at, 4, word);
    return bytes;
}

} // namespace

class TestListDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void piecesGiveTheWholeList_data();
    void piecesGiveTheWholeList();
    void badReplyLeavesTheListAsItWas_data();
    void badReplyLeavesTheListAsItWas();
    void givenUpLeavesTheListAsItWas();
    void anotherPayloadStartsOver();

private:
    QByteArray m_payload; // the demo's signals and 300 more, cameras among them
    QStringList m_whole;
};

void TestListDecoder::initTestCase()
{
    QJsonObject seed;
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error), qPrintable(error));
    SimResourceStore store;
    QVERIFY2(store.load(seed.value(QStringLiteral("resources")).toObject(), &error), qPrintable(error));
    for (int i = 0; i < 300; ++i)
        store.addSignal(QUuid::createUuid(), QStringLiteral("信号源%1").arg(i), 1 + i % 4,
                        SimResourceStore::kindUuid(2), QStringLiteral("10.1.0.%1").arg(i % 250 + 1), i % 8);
    QCOMPARE(store.list(SimResourceStore::Signal, &m_payload), 0u);
    QVector<SIGNAL_RESOURCE*> whole;
    QVERIFY(ResourceCodec::readList(m_payload, whole));
    m_whole = describe(whole);
    qDeleteAll(whole);
    QCOMPARE(m_whole.size(), store.count(SimResourceStore::Signal));
    // Cameras carry their block twice: records of two sizes are in the list.
    QVERIFY(m_whole.filter(QStringLiteral("|5|")).size() > 0);
}

void TestListDecoder::piecesGiveTheWholeList_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("smallest record") << int(ResourceCodec::kMinSignal);
    QTest::newRow("1000 bytes") << 1000;
    QTest::newRow("64 KiB") << 65536;
    QTest::newRow("all at the end") << 0;
}

void TestListDecoder::piecesGiveTheWholeList()
{
    QFETCH(int, step);
    SIGNAL_RESOURCE* before = new SIGNAL_RESOURCE;
    QVector<SIGNAL_RESOURCE*> out{before};
    {
        ListDecoder<SIGNAL_RESOURCE> decoder(out);
        for (int got = step; step > 0 && got < m_payload.size(); got += step)
            decoder.partial(m_payload.constData(), got, m_payload.size());
        QVERIFY(decoder.finish(m_payload.constData(), m_payload.size()));
    }
    QCOMPARE(out.first(), before);
    QCOMPARE(describe(out, 1), m_whole);
    qDeleteAll(out);
}

void TestListDecoder::badReplyLeavesTheListAsItWas_data()
{
    const QList<int> starts = recordStarts(m_payload);
    const int n = starts.size();
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("last record cut short") << m_payload.left(m_payload.size() - 10);
    QTest::newRow("one record more announced") << patchedU32(m_payload, 0, quint32(n + 1));
    // The name's length word follows the record's length word and its id.
    QTest::newRow("absurd name length half-way") << patchedU32(m_payload, starts.at(n / 2) + 20, 0x7FFFFFFF);
    QTest::newRow("name running into the next record")
        << patchedU32(m_payload, starts.at(n - 2) + 20, quint32(m_payload.size() - starts.at(n - 2) - 24));
    QTest::newRow("count beyond the payload") << patchedU32(m_payload, 0, 0xFFFFFFFF);
}

void TestListDecoder::badReplyLeavesTheListAsItWas()
{
    QFETCH(QByteArray, payload);
    SIGNAL_RESOURCE* before = new SIGNAL_RESOURCE;
    QVector<SIGNAL_RESOURCE*> out{before};
    {
        ListDecoder<SIGNAL_RESOURCE> decoder(out);
        for (int got = 1000; got < payload.size(); got += 1000)
            decoder.partial(payload.constData(), got, payload.size());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("list reply")));
        QVERIFY(!decoder.finish(payload.constData(), payload.size()));
        QCOMPARE(out.size(), 1);
    }
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first(), before);
    qDeleteAll(out);
}

void TestListDecoder::givenUpLeavesTheListAsItWas()
{
    // The reply stopped coming half-way: the records made so far go.
    SIGNAL_RESOURCE* before = new SIGNAL_RESOURCE;
    QVector<SIGNAL_RESOURCE*> out{before};
    {
        ListDecoder<SIGNAL_RESOURCE> decoder(out);
        decoder.partial(m_payload.constData(), m_payload.size() / 2, m_payload.size());
        QVERIFY(out.size() > 1);
    }
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first(), before);
    qDeleteAll(out);
}

void TestListDecoder::anotherPayloadStartsOver()
{
    // Shown the first half of one reply, then handed a shorter, whole one:
    // the records are the second reply's alone.
    QByteArray shorter = m_payload.left(recordStarts(m_payload).at(3));
    shorter = patchedU32(shorter, 0, 3);
    QVector<SIGNAL_RESOURCE*> out;
    ListDecoder<SIGNAL_RESOURCE> decoder(out);
    decoder.partial(m_payload.constData(), m_payload.size() / 2, m_payload.size());
    QVERIFY(decoder.finish(shorter.constData(), shorter.size()));
    QCOMPARE(describe(out), m_whole.mid(0, 3));
    qDeleteAll(out);
}

QTEST_GUILESS_MAIN(TestListDecoder)
#include "tst_listdecoder.moc"
