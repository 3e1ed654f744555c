#include "logger/bounded_tcp_server.h"

#include <unistd.h>

#include <QTcpSocket>
#include <QTimer>

namespace meter::logger {

void BoundedTcpServer::incomingConnection(qintptr descriptor)
{
    if (m_open >= kMostConnections) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(kIdleLimit);
    connect(idle, &QTimer::timeout, socket, &QAbstractSocket::abort);
    // Connected before the HTTP server's own handler, so it runs first: the
    // server keeps the bytes of an unfinished request in the socket, which
    // is what bytesAvailable() counts.
    connect(socket, &QIODevice::readyRead, socket, [socket, idle] {
        idle->start();
        if (socket->bytesAvailable() > kLongestRequest) {
            // The server's handler, later in this same emission, is left out:
            // it would read a closed socket and warn about it.
            QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
            socket->abort();
        }
    });
    idle->start();
    addPendingConnection(socket);
}

} // namespace meter::logger
