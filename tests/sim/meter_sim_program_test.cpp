// The meter-sim program itself, started as a child process.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocol/crc16.h"
#include "protocol/request_frame.h"
#include "pty_client.h"

using namespace meter::protocol;

// POSIX leaves it to the program to declare this. It is handed to posix_spawn() so that the child
// gets the environment of the test.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// meter-sim with its standard output on a pipe.
class Child {
public:
    /// `withErrors`: standard error comes on the same pipe.
    explicit Child(const std::vector<std::string>& args, bool withErrors = false)
    {
        // If pipe() fails, both members keep their -1: started() is false and the destructor has
        // nothing to do.
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (withErrors)
            posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The argument pointers lead into these strings, so the vector must be complete before the
        // first pointer is taken and must live until posix_spawn() has returned. The program's own
        // path comes first, as argv[0].
        std::vector<std::string> all{METER_SIM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // After a failed spawn the pid is not to be relied on, so it is set back to the value that
        // means no child.
        if (posix_spawn(&m_pid, METER_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent must also give up its own copy of the write end. As long as it held one,
        // read() would never report the end of the output, and waitForExit() would always run into
        // its timeout.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }

    ~Child()
    {
        // A child that waitForExit() has already collected has left -1 here. The test for a
        // positive pid matters, since kill() takes -1 to mean every process it may signal. SIGKILL
        // cannot be ignored, so the waitpid() after it does not hang on a stuck program.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    bool started() const { return m_pid > 0; }

    /// Standard output up to and without the first newline.
    std::string readLine(std::chrono::milliseconds timeout = 10s)
    {
        // Nothing is taken out of the collected text, so a second call returns the same first
        // line. If the time runs out or the output ends before a newline, the result is empty.
        readUntil([this] { return m_text.find('\n') != std::string::npos; }, timeout);
        const std::size_t end = m_text.find('\n');
        return end == std::string::npos ? std::string() : m_text.substr(0, end);
    }

    /// Waits for the program to end by itself; its exit status, or -1.
    int waitForExit(std::chrono::milliseconds timeout = 10s)
    {
        // Reading on until the end also keeps the pipe from filling up, which could block a child
        // that still has output to write.
        if (!readUntil([] { return false; }, timeout)) // the output ends when the program does
            return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        // The pid has been reaped and may be given to another process, so the destructor must not
        // signal it.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void terminate() { kill(m_pid, SIGTERM); }
    const std::string& output() const { return m_text; }

private:
    /// Reads until `done()` or the end of output (true), or `timeout` (false).
    template<typename Done>
    bool readUntil(Done done, std::chrono::milliseconds timeout)
    {
        // The deadline is set once and the remaining time worked out anew each round, so output
        // that trickles in cannot stretch the wait.
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd pfd{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[512];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n > 0)
                m_text.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                return true;
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

std::vector<std::uint8_t> bytesOf(const RequestFrame& frame)
{
    return {frame.begin(), frame.end()};
}

std::string tempDir()
{
    std::string pattern = testing::TempDir() + "meter-sim-XXXXXX";
    // mkdtemp() writes the final name over the six X characters, hence the string that is not
    // const. Callers take an empty result as failure.
    const char* dir = mkdtemp(pattern.data());
    return dir ? dir : "";
}

TEST(MeterSimProgram, PrintsItsDeviceServesItAndCleansUpOnTerminate)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string link = dir + "/line";
    Child sim({"--no-pacing", "--addresses", "4,5", "--link", link});
    ASSERT_TRUE(sim.started());
    const std::string device = sim.readLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << sim.output();

    char target[256] = {};
    // readlink() adds no terminating zero. The buffer starts out zeroed and its last byte is held
    // back, so the text always ends.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), device);

    PtyClient client(link);
    ASSERT_TRUE(client.isOpen());
    std::vector<std::uint8_t> requests = bytesOf(buildReadRequest(1)); // nobody there
    const std::vector<std::uint8_t> toFive = bytesOf(buildReadRequest(5));
    requests.insert(requests.end(), toFive.begin(), toFive.end());
    ASSERT_TRUE(client.send(requests));
    const std::vector<std::uint8_t> reply = client.read(75);
    ASSERT_EQ(reply.size(), 75u) << toHex(reply);
    // Address 5, function 3, 0x46 = 70 data bytes for 35 registers, then register 0, which holds
    // the address again. As these are the first bytes to arrive, the request to address 1 was met
    // with silence.
    EXPECT_EQ(toHex({reply.begin(), reply.begin() + 5}), "05 03 46 00 05");
    EXPECT_EQ(crc16(reply), 0);

    sim.terminate();
    EXPECT_EQ(sim.waitForExit(), 0);
    struct stat st{};
    // lstat() looks at the link itself. stat() would follow it and fail for a dangling link too,
    // so a link left behind would go unnoticed.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link outlived the program";
    rmdir(dir.c_str());
}

TEST(MeterSimProgram, HangsUpAndEndsAfterTheNthReply)
{
    Child sim({"--no-pacing", "--hangup-after", "1"});
    ASSERT_TRUE(sim.started());
    const std::string device = sim.readLine();
    ASSERT_FALSE(device.empty());
    PtyClient client(device);
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(2))));
    EXPECT_EQ(client.read(75).size(), 75u);
    EXPECT_TRUE(client.waitForHangUp());
    EXPECT_EQ(sim.waitForExit(), 0);
}

TEST(MeterSimProgram, HelpNamesEveryOptionAndMistakesFail)
{
    Child help({"--help"});
    EXPECT_EQ(help.waitForExit(), 0);
    for (const char* option : {"--meters", "--addresses", "--no-pacing", "--baud", "--turnaround", "--drop-every",
                               "--corrupt-every", "--garbage", "--garbage-every", "--stop-after", "--hangup-after",
                               "--reply-address", "--refuse-writes", "--text-mode", "--link", "--help"})
        EXPECT_NE(help.output().find(option), std::string::npos) << option;

    Child wrong({"--meters", "9"});
    // Only standard output is on the pipe here, so the check after this one shows that a mistake
    // prints nothing there.
    EXPECT_EQ(wrong.waitForExit(), 2);
    EXPECT_TRUE(wrong.output().empty());
}

TEST(MeterSimProgram, LogsEveryRequestAndSumsThemUpAtExit)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string log = dir + "/requests.log";
    Child sim({"--no-pacing", "--request-log", log}, true);
    ASSERT_TRUE(sim.started());
    const std::string device = sim.readLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << sim.output();
    PtyClient client(device);
    // Each reply is read before the next request goes out, so no request arrives during a reply;
    // the summary must then show none dropped. Four requests of eight bytes make the 32 bytes
    // received.
    for (int address : {1, 2, 9}) { // nobody at 9: a sentinel to 1 shows it was heard
        ASSERT_TRUE(client.send(bytesOf(buildReadRequest(address))));
        if (address != 9) {
            ASSERT_EQ(client.read(75).size(), 75u);
        }
    }
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(1))));
    ASSERT_EQ(client.read(75).size(), 75u);
    sim.terminate();
    EXPECT_EQ(sim.waitForExit(), 0);

    for (const char* part : {"requests 4, answered 3", "dropped while replying 0", "bytes received 32", "p99"})
        EXPECT_NE(sim.output().find(part), std::string::npos) << part << " in\n" << sim.output();
    std::FILE* file = std::fopen(log.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    char line[128];
    while (std::fgets(line, sizeof line, file))
        lines.push_back(line);
    std::fclose(file);
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "answered"}, {2, "answered"}, {9, "unanswered"}, {1, "answered"}};
    double previous = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        double seconds = 0;
        int address = 0, function = 0;
        unsigned length = 0;
        char fate[32] = {};
        // The width of 31 leaves room for the terminating zero in the 32 bytes of `fate`. All five
        // fields must be read for a line to count.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %d %d %u %31s", &seconds, &address, &function, &length, fate), 5);
        EXPECT_EQ(address, expected[i].first);
        EXPECT_EQ(function, 3);
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(fate, expected[i].second);
        EXPECT_GE(seconds, previous);
        previous = seconds;
    }
    std::remove(log.c_str());
    rmdir(dir.c_str());
}

} // namespace
