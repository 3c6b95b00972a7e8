#include "linksocket.h"

#include "tessafoldlogging.h"

#include <QNetworkProxy>
#include <QTcpSocket>

QTcpSocket* LinkSocket::create(QObject* parent, Option option)
{
    auto* socket = new QTcpSocket(parent);
    socket->setProxy(QNetworkProxy::NoProxy);
    // Emitted in the socket's own thread, by its connect wait: the options
    // are on before the first request is written.
    QObject::connect(socket, &QAbstractSocket::connected, socket, [socket, option] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (option == KeepAlive)
            socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    });
    return socket;
}

void LinkSocket::close(QTcpSocket* socket)
{
    socket->flush();
    socket->abort();
    socket->close();
}

void LinkSocket::onLinkError(QTcpSocket* socket, QObject* context,
                             std::function<void(QAbstractSocket::SocketError)> handler)
{
    QObject::connect(socket, &QAbstractSocket::errorOccurred, context,
                     [handler](QAbstractSocket::SocketError e) {
                         if (e != QAbstractSocket::SocketTimeoutError)
                             handler(e);
                     });
}

void LinkSocket::logLinkErrors(QTcpSocket* socket, QObject* context, const char* portLabel)
{
    onLinkError(socket, context, [socket, portLabel](QAbstractSocket::SocketError e) {
        qCWarning(lcTessafoldLink).noquote() << portLabel << socket->errorString() << int(e);
    });
}
