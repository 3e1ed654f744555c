#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

/// The test's end of a TCP connection to 127.0.0.1; reads with a deadline.
class TcpClient {
public:
    explicit TcpClient(int port);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(const std::vector<std::uint8_t>& bytes);
    /// Reads until `count` bytes have come, the peer closed, or `timeout` passed.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// True once the peer has closed the connection before `timeout`.
    bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int m_fd = -1;
    bool m_closed = false;
};
