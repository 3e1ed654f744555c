#include "logger/logger_http_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>

#include "logger/meter_metrics.h"

namespace meter::logger {

LoggerHttpServer::LoggerHttpServer() : m_server(std::make_unique<QHttpServer>()) {}

LoggerHttpServer::~LoggerHttpServer() = default;

void LoggerHttpServer::serveMetrics(const MeterMetrics& metrics)
{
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
    if (m_server->listen(address, static_cast<quint16>(port)) == 0) {
        if (error) {
            const QList<QTcpServer*> servers = m_server->servers();
            *error = servers.isEmpty() ? std::string("cannot listen") : servers.back()->errorString().toStdString();
        }
        return false;
    }
    return true;
}

} // namespace meter::logger
