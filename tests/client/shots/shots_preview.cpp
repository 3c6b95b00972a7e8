// Shots of the picture clients' views: window views on a wall panel and
// preview tiles, with live pictures from a simulated preview node.

#include "shots.h"

#include "operation/csignalpreview.h"
#include "operation/cvirwnd.h"
#include "preview/cgetimage.h"
#include "preview/imagemetatype.h"
#include "preview/nosignalpicture.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simpreviewnode.h"
#include "simthread.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Window views on a wall panel and a row of preview tiles, showing live
// pictures from a simulated preview node in this process.
class PictureGallery
{
public:
    // The node and its four clients are made before the views, because attach indexes m_clients by
    // channel. Clients 0 to 2 each feed both a wall window and a tile, and client 3 feeds only a
    // tile.
    PictureGallery()
    {
        const QStringList names{QStringLiteral("主席台电脑"), QStringLiteral("大厅AHD摄像机"),
                                QStringLiteral("模拟摄像机一"), QStringLiteral("值班电脑一")};
        auto* node = m_sim.create<SimPreviewNode>();
        QList<SimPreviewNode::Channel> channels;
        for (int c = 0; c < names.size(); ++c)
            channels.append({1, c, names.at(c)});
        node->setChannels(channels);
        // A failed listen only prints a message. The page is still built, and the views keep the
        // no-signal picture.
        if (!node->listen(SimAddress::node(231), 8203))
            std::fprintf(stderr, "no simulated preview node; the pictures stay empty\n");
        for (int c = 0; c < names.size(); ++c) {
            ClientLib::SIGNAL_RESOURCE sig;
            sig.id = QUuid::createUuid();
            sig.name = names.at(c);
            sig.signalType = 1;
            const QByteArray host = SimAddress::nodeText(231).toUtf8();
            // At most 15 bytes of the node's host text go at the start of cmd, and the channel
            // index goes little-endian in the four bytes from offset 20.
            std::memcpy(sig.cmd, host.constData(), size_t(qMin(host.size(), 15)));
            qToLittleEndian<qint32>(c, sig.cmd + 20);
            m_clients.emplace_back(new CGetImage(sig, nullptr));
            m_clients.back()->setFps(15);
        }

        page.setWindowTitle(QStringLiteral("预览与窗口"));
        page.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
        page.setFont(QFont(QStringLiteral("微软雅黑"), 10));
        auto* column = new QVBoxLayout(&page);
        auto* panel = new QWidget;
        panel->setFixedSize(880, 440);
        panel->setAutoFillBackground(true);
        QPalette dark = panel->palette();
        dark.setColor(QPalette::Window, QColor(40, 44, 52));
        panel->setPalette(dark);
        column->addWidget(panel);
        // The third window overlaps both others: x 240–420 by y 230–245 with the first, and x
        // 450–560 by y 230–265 with the second. It is also the one made active.
        const QRect windows[] = {QRect(20, 20, 400, 225), QRect(450, 40, 400, 225), QRect(240, 230, 320, 180)};
        for (int i = 0; i < 3; ++i) {
            ClientLib::tagWININFO info;
            info.winId = quint32(i + 1);
            auto* view = new CVirWnd(&info, panel);
            view->m_name = names.at(i);
            view->setGeometry(windows[i]);
            attach(i, view);
            view->setActive(i == 2);
        }
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        // Five tiles for four names, so the fifth has no client and shows only the no-signal
        // picture. Tile 1 is selected.
        for (int i = 0; i < 5; ++i) {
            auto* tile = new CSignalPreView;
            tile->setFixedSize(170, 110);
            row->addWidget(tile);
            if (i < names.size()) {
                tile->m_name = names.at(i);
                attach(i, tile);
            } else {
                QImage none = noSignalPicture();
                tile->updatePixmap(none);
            }
            tile->setSelected(i == 1);
        }
    }

    QDialog page;

private:
    // The no-signal picture is shown first, and frames from the client replace it. The view is the
    // receiver, so the connection ends if the view goes first.
    template <typename View>
    void attach(int client, View* view)
    {
        QImage none = noSignalPicture();
        view->updatePixmap(none);
        QObject::connect(m_clients[size_t(client)].get(), &PictureClient::sendImage, view, &View::updatePixmap);
    }

    // Members are destroyed in reverse order of declaration: the clients go first, then the
    // simulated node, and the dialog last.
    SimThread m_sim;
    std::vector<std::unique_ptr<CGetImage>> m_clients;
};

} // namespace

VELMORANT_SHOTS(pictures, 20, Shots::WindowShots)
{
    // Called before the gallery creates any client.
    registerImageReferenceType();
    PictureGallery pictures;
    pictures.page.show();
    Shots::settle(1500); // the first frames arrive and are shown
    Shots::shoot(&pictures.page, QStringLiteral("pictures"));
}
