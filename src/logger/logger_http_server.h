#pragma once

#include <memory>
#include <string>
class QHttpServer;

namespace meter::logger {

class MeterMetrics;

/// The logger's one HTTP server (Qt HTTP Server): /metrics for Prometheus
/// now, and the place any later page of the logger is routed on. It lives on
/// the program's main thread; what it serves is safe to read from there.
class LoggerHttpServer {
public:
    LoggerHttpServer();
    ~LoggerHttpServer();
    LoggerHttpServer(const LoggerHttpServer&) = delete;
    LoggerHttpServer& operator=(const LoggerHttpServer&) = delete;

    /// Serves `metrics` at /metrics in Prometheus's text format.
    void serveMetrics(const MeterMetrics& metrics);
    /// Listens on `host` (an IP address) and `port`; false with `error` set
    /// when the address is no IP address or cannot be bound.
    bool listen(const std::string& host, int port, std::string* error);

private:
    std::unique_ptr<QHttpServer> m_server;
};

} // namespace meter::logger
