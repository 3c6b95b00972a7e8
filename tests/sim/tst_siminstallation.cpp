// The simulated installation as the demo program runs it: for days, with
// picture links asking frames many times a second, so it must keep nothing
// per request.

#include "siminstallation.h"
#include "simbytes.h"
#include "simcamera.h"
#include "simdataserver.h"
#include "simdevice.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"

#include <QTcpSocket>
#include <QtTest>

class TestSimInstallation : public QObject
{
    Q_OBJECT

private slots:
    void demoKeepsNoRequestLog_data();
    void demoKeepsNoRequestLog();
};

void TestSimInstallation::demoKeepsNoRequestLog_data()
{
    QTest::addColumn<bool>("demo");
    QTest::newRow("as the demo runs it") << true;
    QTest::newRow("as the tests run it") << false;
}

void TestSimInstallation::demoKeepsNoRequestLog()
{
    QFETCH(bool, demo);
    QJsonObject seed;
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error), qPrintable(error));
    SimInstallation installation;
    if (demo)
        installation.setUpForDemo();
    // The tests of a run share one namespace: these cameras must not answer
    // the searches of the others.
    installation.setCameraDiscovery(false);
    QVERIFY2(installation.load(seed, &error), qPrintable(error));
    QVERIFY2(installation.start(&error), qPrintable(error));

    QList<SimNode*> nodes{installation.dataServer()};
    for (SimNode* n : installation.previewNodes())
        nodes << n;
    for (SimNode* n : installation.wallControllers())
        nodes << n;
    for (SimNode* n : installation.devices())
        nodes << n;
    for (SimNode* n : installation.cameras())
        nodes << n;
    QVERIFY(nodes.size() > 5);
    for (const SimNode* n : qAsConst(nodes))
        QVERIFY2(n->logsRequests() == !demo, qPrintable(n->name()));

    // A picture link asking frames, as a preview tile does: the node answers
    // every request, and keeps none of them.
    SimPreviewNode* preview = installation.previewNodes().first();
    QTcpSocket link;
    link.connectToHost(preview->address(), preview->port());
    QVERIFY(link.waitForConnected(5000));
    QByteArray hello;
    SimBytes::putU32(hello, 2);
    hello.append(char(1)).append(char(0)).append(char(1)).append(char(3));
    link.write(hello);
    const int asks = 5;
    for (int i = 0; i < asks; ++i) {
        QByteArray ask;
        SimBytes::putU32(ask, 0);
        SimBytes::putU32(ask, 0);
        SimBytes::putU32(ask, 0);
        link.write(ask);
        QVERIFY(link.waitForBytesWritten(5000));
        // A 16-byte header ([frame id][length]...), then the frame.
        QByteArray head;
        while (head.size() < 16) {
            QVERIFY(link.bytesAvailable() > 0 || link.waitForReadyRead(10000));
            head += link.read(16 - head.size());
        }
        qint64 body = SimBytes::u32(head, 4);
        while (body > 0) {
            QVERIFY(link.bytesAvailable() > 0 || link.waitForReadyRead(10000));
            body -= link.read(body).size();
        }
    }
    QCOMPARE(preview->requests().size(), demo ? 0 : 1 + asks);
}

QTEST_MAIN(TestSimInstallation)
#include "tst_siminstallation.moc"
