// The operation screen's picture clients showing their pictures in preview
// tiles and a window view while the window's thread is busy: when it is
// back, each place gets its client's newest picture at once, not a queue of
// every picture decoded meanwhile.

#include "operation/csignalpreview.h"
#include "operation/cvirwnd.h"
#include "preview/cgetimage.h"
#include "preview/imagemetatype.h"
#include "preview/picturelink.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simpreviewnode.h"
#include "simthread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

ClientLib::SIGNAL_RESOURCE signalAt(const QString& host, int channel)
{
    ClientLib::SIGNAL_RESOURCE s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("信号 %1").arg(channel + 1);
    s.signalType = 1;
    const QByteArray h = host.toUtf8();
    std::memcpy(s.cmd, h.constData(), size_t(qMin(h.size(), 15)));
    qToLittleEndian<qint32>(channel, s.cmd + 20);
    return s;
}

QByteArray frameOf(const QColor& colour)
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(colour);
    return SimPreviewNode::encodeJpeg(image, 90);
}

bool centreIs(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return qAbs(c.red() - colour.red()) <= 40 && qAbs(c.green() - colour.green()) <= 40
        && qAbs(c.blue() - colour.blue()) <= 40;
}

} // namespace

class TestPreviewPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newestPictureAfterAStall();
};

void TestPreviewPictures::initTestCase()
{
    registerImageReferenceType();
    TessafoldManage::getInstance();
}

void TestPreviewPictures::newestPictureAfterAStall()
{
    SimThread thread;
    auto* node = thread.create<SimPreviewNode>();
    node->setRequestLog(true);
    QVERIFY(node->listen(SimAddress::node(40), PictureLink::Port));
    const auto shutdown = qScopeGuard([node] { node->shutdown(); });
    node->serveBytes(frameOf(Qt::blue));

    // Six tiles and a window on the wall, each showing a client of its own
    // at 25 frames a second.
    QWidget screen;
    screen.resize(1300, 520);
    std::vector<QWidget*> places;
    std::vector<std::unique_ptr<CGetImage>> clients;
    const auto client = [&](int channel) {
        clients.emplace_back(new CGetImage(signalAt(node->address().toString(), channel), nullptr));
        clients.back()->setFps(25);
        return clients.back().get();
    };
    for (int i = 0; i < 6; ++i) {
        auto* tile = new CSignalPreView(&screen);
        tile->setGeometry(i * 210, 0, 200, 113);
        client(i)->showIn(tile, &CSignalPreView::updatePixmap);
        places.push_back(tile);
    }
    ClientLib::tagWININFO info;
    auto* view = new CVirWnd(&info, &screen);
    view->setGeometry(0, 130, 640, 360);
    client(6)->showIn(view, &CVirWnd::updatePixmap);
    places.push_back(view);
    std::vector<QList<QImage>> received(clients.size());
    QObject counter;
    for (size_t i = 0; i < clients.size(); ++i)
        connect(clients[i].get(), &PictureClient::sendImage, &counter,
                [&received, i](QImage& image) { received[i].append(image); });
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const auto allShow = [&places](const QColor& colour) {
        return std::all_of(places.cbegin(), places.cend(),
                           [&colour](QWidget* place) { return centreIs(place->grab().toImage(), colour); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allShow(Qt::blue), 20000);

    // The window's thread is busy for 3 s at least; a second in, the
    // node's picture turns green. It stays busy until every client has
    // asked for two frames since, so that each has taken in a green one
    // however slowly the machine lets the clients and the node run.
    for (QList<QImage>& pictures : received)
        pictures.clear();
    std::atomic<qint64> greenSince{std::numeric_limits<qint64>::max()};
    std::thread turn([node, &greenSince] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        node->serveBytes(frameOf(Qt::green));
        greenSince = QDeadlineTimer::current().deadline();
    });
    const auto eachAskedTwiceSinceGreen = [&] {
        QHash<int, int> asked;
        for (const SimRequest& r : node->requests(SimPreviewNode::FrameRequest))
            if (r.atMs > greenSince)
                ++asked[r.connection];
        return std::count_if(asked.cbegin(), asked.cend(), [](int n) { return n >= 2; }) >= int(clients.size());
    };
    QElapsedTimer busy;
    busy.start();
    while ((busy.elapsed() < 3000 || !eachAskedTwiceSinceGreen()) && busy.elapsed() < 60000)
        QThread::msleep(20);
    turn.join();
    QVERIFY(eachAskedTwiceSinceGreen());
    // What waited meanwhile: one picture of each client, the newest.
    QCoreApplication::sendPostedEvents();
    for (size_t i = 0; i < received.size(); ++i) {
        QVERIFY2(!received[i].isEmpty() && received[i].size() <= 2, qPrintable(QString::number(received[i].size())));
        for (const QImage& picture : qAsConst(received[i]))
            QVERIFY(!centreIs(picture, Qt::blue));
        if (centreIs(received[i].last(), Qt::green))
            QVERIFY(centreIs(places[i]->grab().toImage(), Qt::green));
    }
    QTRY_VERIFY_WITH_TIMEOUT(allShow(Qt::green), 20000);
}

VELMORANT_WIDGET_TEST_MAIN(TestPreviewPictures)
#include "tst_previewpictures.moc"
