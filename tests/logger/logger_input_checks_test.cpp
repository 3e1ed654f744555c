// meter-log's checks of what it is given and told: topics when the options
// are read, a password file others can read, a meter that answers with an
// exception instead of its values.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/free_port.h"
#include "logger_fixture.h"
#include "protocol/crc16.h"

using namespace meter::protocol;

namespace {

// Runs the real program with input it must refuse or remark on, and judges it by its exit code and
// standard error. The tests walk a table of cases, start the program through LoggerFixture, and
// wait for it to end or to say the expected words. The two option tests expect exit code 2 and
// start no bus. The password test reads one round from a simulated bus, while the exception test
// brings its own RefusingMeter, whose thread answers on a pseudo-terminal as the program polls it.
// Expected texts are English, so the runs pass --lang en, save one case for the default language.
TEST(LoggerInputChecks, ABadTopicEndsTheRunNamingTheOptionNotRepeatingTheValue)
{
    LoggerFixture f;
    struct Case {
        std::string topic;
        std::string said;
    };
    // 70000 bytes are more than the 65535 an MQTT string can hold behind its two-byte length. The
    // bytes FF and FE occur in no valid UTF-8 text. The + is legal in a subscription but not in a
    // topic to publish on.
    const std::vector<Case> cases{
        {std::string(70000, 'x'), "--topic: invalid value: the topic is too long"},
        {"meter/\xFF\xFE", "--topic: invalid value: the topic is not valid UTF-8"},
        {"meter/+", "--topic: invalid value: a topic cannot hold the wildcards + or #"},
    };
    for (const Case& c : cases) {
        const auto run = f.run({"--port", "COM1", "--mqtt", "127.0.0.1", "--topic", c.topic, "--lang", "en"});
        EXPECT_EQ(run->waitForExit(kWait), 2) << c.said;
        EXPECT_NE(run->err().find(c.said), std::string::npos) << run->err().substr(0, 300);
        // An echo of the first topic would bring 70000 characters with it, so 400 leaves room for
        // the message but not for the value.
        EXPECT_LT(run->err().size(), 400u) << "the value is not echoed";
    }
}

TEST(LoggerInputChecks, AFileOptionThatNamesNoFileEndsTheRunAtOnce)
{
    // Each of these once waited for ever on a FIFO nobody writes, or read
    // /dev/zero without end, before a single reading.
    LoggerFixture f;
    const std::string fifo = f.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> options;
        std::string said;
    };
    const std::vector<Case> cases{
        {{"--mqtt-cafile", fifo}, "cannot read the CA certificate file " + fifo},
        {{"--mqtt-cafile", "/dev/zero"}, "cannot read the CA certificate file /dev/zero"},
        {{"--mqtt-cafile", f.file("")}, "cannot read the CA certificate file"},
        {{"--mqtt-user", "u", "--mqtt-password-file", fifo}, "cannot read the password file " + fifo},
        {{"--mqtt-user", "u", "--mqtt-password-file", "/dev/zero"}, "cannot read the password file /dev/zero"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--port", "COM1", "--mqtt", "127.0.0.1:1", "--lang", "en"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = f.run(args);
        EXPECT_EQ(run->waitForExit(kWait), 2) << c.said << ": " << run->err();
        EXPECT_NE(run->err().find(c.said), std::string::npos) << run->err();
    }
    for (const std::string& config : {fifo, std::string("/dev/zero")}) {
        const auto run = f.run({"--config", config, "--lang", "en"});
        EXPECT_EQ(run->waitForExit(kWait), 2) << config << ": " << run->err();
        // A missing --port also ends a run with 2, so only the path in the message shows that the
        // config file was the reason.
        EXPECT_NE(run->err().find(config), std::string::npos) << run->err();
    }
}

TEST(LoggerInputChecks, APasswordFileOthersCanReadIsWarnedAboutWithTheFix)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const std::string file = f.file("password");
    std::ofstream(file) << "secret\n";
    struct Case {
        mode_t mode;
        bool warned;
    };
    // 0644 lets group and others read and 0640 the group alone, and either is enough for the
    // warning. 0600 and 0400 leave the file to its owner. The owner keeps the read bit in all
    // four, so the program can read the password each time.
    for (const Case c : {Case{0644, true}, Case{0640, true}, Case{0600, false}, Case{0400, false}}) {
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        // No broker: the run reads its one round and ends all the same.
        const auto run = f.run({"--port", f.link(), "--once", "--mqtt", "127.0.0.1:" + std::to_string(freeLoopbackPort()),
                                "--mqtt-password-file", file, "--lang", "en"});
        EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
        const std::string warning = "the password file " + file + " can be read by other users; run chmod 600 " + file;
        EXPECT_EQ(run->err().find(warning) != std::string::npos, c.warned) << std::oct << c.mode << ": " << run->err();
        EXPECT_EQ(run->err().find("secret"), std::string::npos);
    }
}

/// A meter of the test's own on a pseudo-terminal that answers every read
/// with exception `code`.
class RefusingMeter {
public:
    // Starts the serving thread only once the terminal is open and its device name known. If a
    // step fails, the name stays empty and no thread runs, which the test checks through device().
    explicit RefusingMeter(std::uint8_t code) : m_code(code)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // ptsname may return a buffer that a later call overwrites, so the name is copied at once.
        m_device = ::ptsname(m_master);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the thread is told to stop and joined before the descriptor is closed, or
    // serve() could poll a number that is closed or already belongs to another file.
    ~RefusingMeter()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    const std::string& device() const { return m_device; }
    // Written by the serving thread and read by the test's, hence atomic.
    int answered() const { return m_answered; }

private:
    // Gathers bytes until a whole request is there and answers it, until m_stop is set. A Modbus
    // RTU read request has 8 bytes: address, function, two for the start, two for the count and
    // two of CRC. Requests are told apart by that length alone.
    void serve()
    {
        std::vector<std::uint8_t> request;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            // Waiting at most 20 ms at a time lets the loop look at m_stop even when nobody sends,
            // so the destructor's join ends soon.
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            // One read may bring part of a request or more than one, so bytes are collected across
            // reads.
            request.insert(request.end(), buffer, buffer + n);
            while (request.size() >= 8) {
                // An exception reply repeats the address, sets the top bit of the function and
                // carries the code. A read with function 03 to meter 1 refused with code 02 gives
                // 01 83 02.
                std::vector<std::uint8_t> answer{request[0], static_cast<std::uint8_t>(request[1] | 0x80), m_code};
                const int crc = crc16(answer);
                // Modbus RTU sends the CRC's low byte first.
                answer.push_back(static_cast<std::uint8_t>(crc & 0xFF));
                answer.push_back(static_cast<std::uint8_t>(crc >> 8));
                if (::write(m_master, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()))
                    ++m_answered;
                // Only the answered request goes. Of 11 bytes, 3 stay as the start of the next
                // one.
                request.erase(request.begin(), request.begin() + 8);
            }
        }
    }

    std::uint8_t m_code;
    int m_master = -1;
    std::string m_device;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

TEST(LoggerInputChecks, AnExceptionReplyIsToldAsSuchWithItsNumberAndName)
{
    struct Case {
        std::uint8_t code;
        std::vector<std::string> lang;
        std::string said;
    };
    // Code 0C has no name in the Modbus list, so it shows both the fallback text and the number as
    // two upper-case hex digits. The last case leaves out --lang: the sentence is Chinese, the
    // exception's name stays English.
    const std::vector<Case> cases{
        {0x02, {"--lang", "en"}, "meter 1 answered with exception 02 (illegal data address)"},
        {0x04, {"--lang", "en"}, "meter 1 answered with exception 04 (slave device failure)"},
        {0x0c, {"--lang", "en"}, "meter 1 answered with exception 0C (unknown exception)"},
        {0x02, {}, "仪表 1 以异常 02（illegal data address）应答"},
    };
    LoggerFixture f;
    for (const Case& c : cases) {
        // Made before the run and so destroyed after it: the terminal stays open as long as the
        // program uses it.
        RefusingMeter meter(c.code);
        ASSERT_FALSE(meter.device().empty());
        std::vector<std::string> args{"--port", meter.device(), "--interval", "0.05"};
        args.insert(args.end(), c.lang.begin(), c.lang.end());
        const auto run = f.run(args);
        ASSERT_TRUE(run->waitForErr(c.said, kWait)) << run->err();
        // Told once, however often it refuses, and never as a silent meter.
        ASSERT_TRUE(eventually([&] { return meter.answered() >= 5; }));
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0);
        // Counted after at least five refusals, so a message repeated with each of them would show
        // here.
        EXPECT_EQ(countOf(run->err(), c.said), 1) << run->err();
        EXPECT_EQ(run->err().find("not answering"), std::string::npos) << run->err();
        EXPECT_EQ(run->err().find("没有应答"), std::string::npos) << run->err();
    }
}

} // namespace
