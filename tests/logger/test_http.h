#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "test_broker.h"

class ProgramRun;

/// An HTTP/1.0 request to 127.0.0.1:`port`, answered within `timeout`.
struct HttpAnswer {
    int status = 0;
    std::string body;
};
std::optional<HttpAnswer> httpRequest(int port, const std::string& method, const std::string& target,
                                      const std::string& body = {},
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
/// Percent-encodes a query value.
std::string urlEncoded(const std::string& text);

/// A server program of the test's own on 127.0.0.1 (Prometheus, InfluxDB):
/// its configuration and storage in a temporary folder, its port free when
/// chosen, ready when `readyPath` answers `readyStatus`. It can be stopped and
/// started again on the same port with what it stored.
class TestServer {
public:
    enum class Kind { Prometheus, Influx };
    /// `scrapeTarget`: for Prometheus, the address:port it scrapes every second.
    TestServer(Kind kind, const std::string& scrapeTarget = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool start(std::string* error = nullptr);
    /// SIGTERM and a wait; `crash`: SIGKILL, so that no request is half answered.
    void stop(bool crash = false);
    /// SIGSTOP (`paused`) or SIGCONT: a stopped server still takes
    /// connections but answers nothing until it goes on.
    void pause(bool paused);
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string log() const;

private:
    Kind m_kind;
    TempFolder m_folder;
    int m_port = 0;
    int m_otherPort = 0;
    std::unique_ptr<ProgramRun> m_server;
};
