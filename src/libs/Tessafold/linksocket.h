#pragma once

#include <QAbstractSocket>

#include <functional>

class QObject;
class QTcpSocket;

// The TCP socket of one of the library's connections, set up alike
// everywhere: low delay, no proxy, keep-alive where asked.
class LinkSocket
{
public:
    enum Option { Plain, KeepAlive };

    // The options are applied each time the socket gets connected: Qt drops
    // options set on a socket that has no connection yet.
    static QTcpSocket* create(QObject* parent, Option option = Plain);

    // Flushes, aborts and closes: the end of every connection of the library.
    static void close(QTcpSocket* socket);

    // Real errors of the socket reach `handler`, run in `context`'s thread
    // (directly when it is the socket's). A wait that ran out is reported
    // through the same signal, on a socket that stays connected; it is not
    // a lost link and never reaches the handler.
    static void onLinkError(QTcpSocket* socket, QObject* context,
                            std::function<void(QAbstractSocket::SocketError)> handler);
    // The usual handler: a warning naming the port, the error text and code.
    static void logLinkErrors(QTcpSocket* socket, QObject* context, const char* portLabel);
};
