// meter-log against servers and clients that misbehave: a server that
// takes the connection and never answers must be told and given up on, a
// client of the metrics page cannot take the logger's memory or its file
// descriptors; the readings go on throughout.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "../support/free_port.h"
#include "logger_fixture.h"
#include "silent_listener.h"
#include "test_http.h"

namespace {

/// A connected TCP socket to 127.0.0.1:`port` whose sends give up after a
/// few seconds of a full window; -1 when it cannot connect.
int connectedTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

/// How many of `total` bytes of `head` and then 'a's the peer took before it
/// closed the connection.
std::size_t sentBeforeClosed(int fd, const std::string& head, std::size_t total)
{
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
        return 0;
    const std::string block(64 * 1024, 'a');
    std::size_t sent = head.size();
    while (sent < total) {
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

std::size_t openDescriptors(pid_t pid)
{
    std::error_code error;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return n;
}

TEST(LoggerServerFaults, AMetricsClientCannotTakeTheMemoryOrTheDescriptors)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const int port = freeLoopbackPort();
    const std::string csv = f.file("scraped.csv");
    const auto run = f.run({"--port", f.link(), "--interval", "0.2", "--csv", csv, "--prometheus",
                            std::to_string(port), "--lang", "en"});
    const auto scraped = [port] {
        const std::optional<HttpAnswer> a = httpRequest(port, "GET", "/metrics");
        return a && a->status == 200;
    };
    ASSERT_TRUE(eventually(scraped)) << run->err();

    // A request that never ends, in its header or in its body: the server
    // kept every byte of it. 64 MB are far more than the kernel's buffers
    // hold, so the peer must have closed the connection to stop them.
    constexpr std::size_t kEndless = 64u * 1024 * 1024;
    for (const std::string& head : {std::string("GET /metrics HTTP/1.1\r\nHost: x\r\nX-Long: "),
                                   std::string("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n")}) {
        const int fd = connectedTo(port);
        ASSERT_GE(fd, 0);
        EXPECT_LT(sentBeforeClosed(fd, head, kEndless), kEndless) << head;
        ::close(fd);
    }
    EXPECT_TRUE(scraped());

    // Connections opened and left: each one held a descriptor for good.
    const std::size_t before = openDescriptors(run->pid());
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        if (const int fd = connectedTo(port); fd >= 0)
            idle.push_back(fd);
    // Up to the bound they are taken, the rest closed at once.
    ASSERT_TRUE(eventually([&] { return openDescriptors(run->pid()) >= before + 50; })) << run->err();
    ASSERT_FALSE(eventually([&] { return openDescriptors(run->pid()) > before + 100; }, std::chrono::seconds(2)))
        << openDescriptors(run->pid()) << " descriptors, " << before << " before";
    for (const int fd : idle)
        ::close(fd);
    EXPECT_TRUE(eventually(scraped));

    const std::size_t rows = readCsv(csv).rows.size();
    ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= rows + 3; })) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
}

TEST(LoggerServerFaults, AnInfluxServerThatNeverAnswersIsToldAndTheReadingsGoOn)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    SilentListener influx;
    ASSERT_NE(influx.port(), 0);
    const std::string csv = f.file("silent.csv");
    const auto run = f.run({"--port", f.link(), "--interval", "0.2", "--csv", csv, "--influx",
                            "http://127.0.0.1:" + std::to_string(influx.port()), "--lang", "en"});
    // The first request (the database's creation) is given up on, said, and
    // tried again; it would otherwise wait for ever, and every write behind it.
    ASSERT_TRUE(run->waitForErr("cannot write to InfluxDB", std::chrono::seconds(90))) << run->err();
    EXPECT_NE(run->err().find("no answer within"), std::string::npos) << run->err();
    const std::size_t rows = readCsv(csv).rows.size();
    ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= rows + 3; })) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_NE(run->err().find("had not reached InfluxDB"), std::string::npos) << run->err();
}

} // namespace
