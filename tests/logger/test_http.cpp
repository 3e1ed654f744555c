/*
 * Sends plain HTTP requests over a loopback socket and runs a Prometheus or InfluxDB process for
 * tests. The constructor picks the ports and writes the configuration once; start() launches the
 * program and polls its readiness page through httpRequest() until the expected status comes back.
 * Configuration, storage and ports belong to the TestServer and not to the process, so a start()
 * after stop() meets the same data on the same port. An empty m_server means nothing is running,
 * which stop(), pause() and log() accept.
 */
#include "test_http.h"

#include <csignal>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../support/free_port.h"
#include "logger_fixture.h"
#include "program_run.h"

// An empty result covers a refused connection, a short send, a time-out and a reply without a
// complete header. The timeout limits only the wait for the reply, as its deadline is set after
// connect and send.
std::optional<HttpAnswer> httpRequest(int port, const std::string& method, const std::string& target,
                                      const std::string& body, std::chrono::milliseconds timeout)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the test program.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Recomputed each round, so a server sending in small pieces cannot stretch the total
        // wait. Zero or less has to stop here, because poll() takes a negative time-out as no
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
        // A server that keeps the connection open despite "close": the body's length ends it.
        const std::size_t end = reply.find("\r\n\r\n");
        const std::size_t length = reply.find("Content-Length: ");
        // The match has to lie before the blank line, or text in the body could pass for the
        // header. With the blank line found at 80 and a length of 5, the reply is complete at 80 +
        // 4 + 5 = 89 bytes.
        if (end != std::string::npos && length != std::string::npos && length < end &&
            reply.size() >= end + 4 + std::stoul(reply.substr(length + 16)))
            break;
    }
    ::close(fd);
    const std::size_t space = reply.find(' ');
    const std::size_t headersEnd = reply.find("\r\n\r\n");
    if (space == std::string::npos || headersEnd == std::string::npos)
        return std::nullopt;
    // For "HTTP/1.0 204 No Content" the first space is at 8, so atoi reads from 9 and stops after
    // 204.
    return HttpAnswer{std::atoi(reply.c_str() + space + 1), reply.substr(headersEnd + 4)};
}

std::string urlEncoded(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be negative for bytes from 0x80 up, which isalnum() does not accept and
        // which would spoil the index into kHex.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out;
}

TestServer::TestServer(Kind kind, const std::string& scrapeTarget)
    : m_kind(kind), m_port(freeLoopbackPort()), m_otherPort(freeLoopbackPort())
{
    const std::string dir = m_folder.path();
    if (kind == Kind::Prometheus) {
        std::ofstream(dir + "/prometheus.yml") << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                                  "scrape_configs:\n  - job_name: meter\n    static_configs:\n"
                                                  "      - targets: ['"
                                               << scrapeTarget << "']\n";
    } else {
        std::ofstream(dir + "/influxdb.conf")
            << "reporting-disabled = true\n"
            << "bind-address = \"127.0.0.1:" << m_otherPort << "\"\n"
            << "[meta]\n  dir = \"" << dir << "/meta\"\n"
            << "[data]\n  dir = \"" << dir << "/data\"\n  wal-dir = \"" << dir << "/wal\"\n"
            << "  query-log-enabled = false\n"
            << "[http]\n  bind-address = \"127.0.0.1:" << m_port << "\"\n  log-enabled = false\n"
            << "[monitor]\n  store-enabled = false\n"
            << "[continuous_queries]\n  enabled = false\n";
    }
}

TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(std::string* error)
{
    const std::string dir = m_folder.path();
    std::string readyPath;
    int readyStatus = 200;
    if (m_kind == Kind::Prometheus) {
        m_server = std::make_unique<ProgramRun>(
            "/usr/bin/prometheus", std::vector<std::string>{"--config.file=" + dir + "/prometheus.yml",
                                                   "--storage.tsdb.path=" + dir + "/data",
                                                   "--web.listen-address=127.0.0.1:" + std::to_string(m_port),
                                                   "--log.level=warn"});
        readyPath = "/-/ready";
    } else {
        m_server = std::make_unique<ProgramRun>("/usr/bin/influxd", std::vector<std::string>{"-config", dir + "/influxdb.conf"});
        readyPath = "/ping";
        readyStatus = 204;
    }
    // An exit of the process also ends the wait, so a server that fails at once does not cost the
    // full 60 seconds.
    const bool ready = eventually([&] {
        const std::optional<HttpAnswer> a = httpRequest(m_port, "GET", readyPath, {}, std::chrono::seconds(1));
        return (a && a->status == readyStatus) || m_server->waitForExit(std::chrono::milliseconds(0)) != -1;
    }, std::chrono::seconds(60));
    // The wait may have ended because the process exited, so ready alone does not prove an answer;
    // one more request decides.
    const std::optional<HttpAnswer> a = httpRequest(m_port, "GET", readyPath);
    if (!ready || !a || a->status != readyStatus) {
        if (error)
            *error = "the server did not come up: " + m_server->err().substr(0, 2000);
        m_server.reset();
        return false;
    }
    return true;
}

void TestServer::stop(bool crash)
{
    if (!m_server)
        return;
    m_server->signal(crash ? SIGKILL : SIGTERM);
    m_server->signal(SIGCONT); // a paused server would not act on SIGTERM
    m_server->waitForExit(std::chrono::seconds(30));
    // The captured output goes with the process object, so log() is empty until the next start()
    // and has to be read before stop().
    m_server.reset();
}

void TestServer::pause(bool paused)
{
    if (m_server)
        m_server->signal(paused ? SIGSTOP : SIGCONT);
}

std::string TestServer::log() const
{
    return m_server ? m_server->err() : std::string();
}
