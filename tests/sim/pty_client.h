#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

/// The test's end of the line: opens the device like a serial port (raw) and
/// reads with a deadline, never with a fixed sleep.
class PtyClient {
public:
    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    /// All of `bytes` in one write(), so the other end reads them as one chunk.
    bool send(const std::vector<std::uint8_t>& bytes);
    bool send(const std::string& text);
    /// Reads until `count` bytes have come or `timeout` has passed; returns what came.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Reads until `lines` line ends (\n) have come, or `timeout` has passed.
    std::string readLines(int lines, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// True once the other end has closed the line (hang-up or EIO) before `timeout`.
    bool waitForHangUp(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int m_fd = -1;
};

/// Milliseconds left until `deadline`, 0 once it has passed: a poll() timeout.
inline int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

/// "01 03 00 00" -> bytes.
std::vector<std::uint8_t> fromHex(const std::string& hex);
/// bytes -> "01 03 00 00", for readable failure messages.
std::string toHex(const std::vector<std::uint8_t>& bytes);
