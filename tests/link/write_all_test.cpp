// The one write-everything-before-the-deadline loop of both readers, on a
// socket pair (send, as the TCP reader) and a pipe (write, as the serial
// reader), with more bytes than either holds, so that it has to wait for room.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring> // std::strerror
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/write_all.h"

using namespace meter::link;
using namespace std::chrono_literals;

namespace {

/// Two connected descriptors, the first non-blocking, as the readers hold theirs.
struct Ends {
    int writer = -1;
    int reader = -1;

    explicit Ends(WriteCall call)
    {
        int fds[2] = {-1, -1};
        if (call == WriteCall::Send) {
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
                writer = fds[0];
                reader = fds[1];
            }
        } else if (::pipe(fds) == 0) {
            reader = fds[0];
            writer = fds[1];
        }
        if (writer >= 0)
            ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) | O_NONBLOCK);
    }
    ~Ends()
    {
        closeReader();
        closeWriter();
    }
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;

    void closeReader()
    {
        if (reader >= 0)
            ::close(reader);
        reader = -1;
    }
    /// The reader then sees the end, however much the writer gave up on.
    void closeWriter()
    {
        if (writer >= 0)
            ::close(writer);
        writer = -1;
    }

    /// Reads until `count` bytes have come or the writer's end closed.
    std::vector<std::uint8_t> readAll(std::size_t count) const
    {
        std::vector<std::uint8_t> got;
        std::uint8_t buffer[4096];
        while (got.size() < count) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
};

/// Far more than a pipe (64 KiB) or a local socket holds before it blocks.
std::vector<std::uint8_t> manyBytes()
{
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

const char* nameOf(WriteCall call)
{
    return call == WriteCall::Send ? "send" : "write";
}

/// Whether thread `tid` of this process is asleep in the kernel, as it is
/// while it waits in poll().
bool sleeping(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

std::atomic<int> g_signals{0};

void countSignal(int)
{
    g_signals.fetch_add(1);
}

} // namespace

TEST(WriteAll, EveryByteInOrderWhileTheOtherEndReads)
{
    const std::vector<std::uint8_t> bytes = manyBytes();
    for (WriteCall call : {WriteCall::Send, WriteCall::Write}) {
        SCOPED_TRACE(nameOf(call));
        Ends ends(call);
        ASSERT_GE(ends.writer, 0);
        std::vector<std::uint8_t> got;
        std::thread reader([&] { got = ends.readAll(bytes.size()); });
        const int error = writeAllWithin(ends.writer, bytes, 30s, call);
        ends.closeWriter();
        reader.join();
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes, or not in order";
    }
}

TEST(WriteAll, NobodyReadingIsATimeOut)
{
    const std::vector<std::uint8_t> bytes = manyBytes();
    for (WriteCall call : {WriteCall::Send, WriteCall::Write}) {
        SCOPED_TRACE(nameOf(call));
        Ends ends(call);
        ASSERT_GE(ends.writer, 0);
        EXPECT_EQ(writeAllWithin(ends.writer, bytes, 50ms, call), ETIMEDOUT);
    }
}

TEST(WriteAll, APeerThatClosedIsAnErrorNotASignal)
{
    // send() with MSG_NOSIGNAL: without it SIGPIPE would end this test program.
    Ends ends(WriteCall::Send);
    ASSERT_GE(ends.writer, 0);
    ends.closeReader();
    const std::vector<std::uint8_t> bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    EXPECT_EQ(writeAllWithin(ends.writer, bytes, 1s, WriteCall::Send), EPIPE);
}

TEST(WriteAll, ASignalWhileWaitingForRoomDoesNotEndTheWrite)
{
    // A signal handled on the writing thread interrupts its poll() (EINTR):
    // that is no reason to give up on the request.
    struct sigaction counting{};
    counting.sa_handler = countSignal;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &previous), 0);

    const std::vector<std::uint8_t> bytes = manyBytes();
    for (WriteCall call : {WriteCall::Send, WriteCall::Write}) {
        SCOPED_TRACE(nameOf(call));
        Ends ends(call);
        ASSERT_GE(ends.writer, 0);
        g_signals = 0;
        std::atomic<pid_t> tid{0};
        std::atomic<int> error{-1};
        std::thread writer([&] {
            tid = ::gettid();
            error = writeAllWithin(ends.writer, bytes, 60s, call);
        });
        // Nobody reads yet: the writer fills the buffer and waits for room.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((tid == 0 || !sleeping(tid)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(tid != 0 && sleeping(tid)) << "the writer never waited";
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        while (g_signals == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(g_signals, 1);
        // Still writing: nothing has been given up.
        EXPECT_EQ(error, -1);
        std::vector<std::uint8_t> got;
        std::thread reader([&] { got = ends.readAll(bytes.size()); });
        writer.join();
        ends.closeWriter();
        reader.join();
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_EQ(got.size(), bytes.size());
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}
