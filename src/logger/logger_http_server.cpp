/*
 * Answers HTTP requests for /metrics with the text the metrics object builds at that moment, from
 * a server bound to one address and port.
 */
#include "logger/logger_http_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <memory>

#include "logger/bounded_tcp_server.h"
#include "logger/meter_metrics.h"

namespace meter::logger {

LoggerHttpServer::LoggerHttpServer() : m_server(std::make_unique<QHttpServer>()) {}

LoggerHttpServer::~LoggerHttpServer() = default;

void LoggerHttpServer::serveMetrics(const MeterMetrics& metrics)
{
    // The handler keeps a reference, so `metrics` must outlive this server.
    m_server->route(QStringLiteral("/metrics"), [&metrics] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                   QByteArray::fromStdString(metrics.exposition()));
    });
}

bool LoggerHttpServer::listen(const std::string& host, int port, std::string* error)
{
    QHostAddress address;
    if (host == "localhost")
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(QString::fromStdString(host))) {
        if (error)
            *error = "not an IP address: " + host;
        return false;
    }
    // Held here until bind() below, so a failed listen frees the socket and leaves the HTTP server
    // without it.
    auto tcp = std::make_unique<BoundedTcpServer>();
    if (!tcp->listen(address, static_cast<quint16>(port))) {
        if (error)
            *error = tcp->errorString().toStdString();
        return false;
    }
    m_server->bind(tcp.release()); // the HTTP server takes it as its child
    return true;
}

} // namespace meter::logger
