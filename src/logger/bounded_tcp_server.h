#pragma once

#include <chrono>
#include <cstddef>

#include <QTcpServer>

namespace meter::logger {

/// The TCP side of the logger's HTTP server, bounded: Qt HTTP Server keeps
/// every byte of a request until it is whole, and every connection until the
/// peer closes it, so one client sending an endless header, or opening
/// connections and leaving them, would take the logger's memory or its file
/// descriptors (which the serial line and the files need). Here a request
/// larger than any scrape is cut off, a connection silent for minutes is
/// closed, and past a number of connections a new one is refused.
class BoundedTcpServer : public QTcpServer {
public:
    static constexpr qint64 kLongestRequest = 64 * 1024;
    static constexpr std::chrono::minutes kIdleLimit{5};
    static constexpr int kMostConnections = 64;

    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int m_open = 0;
};

} // namespace meter::logger
