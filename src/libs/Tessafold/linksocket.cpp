#include "linksocket.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QTcpSocket>

QTcpSocket* LinkSocket::create(QObject* parent, Option option)
{
    auto* socket = new QTcpSocket(parent);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (option == KeepAlive)
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setProxy(QNetworkProxy::NoProxy);
    return socket;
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
        qWarning().noquote() << portLabel << socket->errorString() << int(e);
    });
}
