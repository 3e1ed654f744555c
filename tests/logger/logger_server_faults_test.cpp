// meter-log against servers that misbehave: a peer that takes the
// connection and never answers must be told and given up on, while the
// readings go on.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "logger_fixture.h"

namespace {

/// A TCP port on 127.0.0.1 whose connections the system completes (up to
/// the backlog) but nobody ever reads or answers: a server hung after its
/// listen().
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 16) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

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
