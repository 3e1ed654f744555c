/*
 * Holds one blocking loopback socket and reads from it by polling towards a deadline fixed when
 * the call starts. read and waitForClose share m_closed, which either sets at end of stream or on
 * a receive error; from then on read returns empty at once and waitForClose true. waitForClose
 * throws away the bytes it meets, so whatever matters must be read first.
 */
#include "tcp_client.h"

#include "pty_client.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

TcpClient::TcpClient(int port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves m_fd at -1, which isOpen reports and the destructor skips.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TcpClient::~TcpClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TcpClient::send(const std::vector<std::uint8_t>& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed peer into false instead of a fatal SIGPIPE; a partial
    // send is false too.
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> TcpClient::read(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count && !m_closed) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remainingMs(deadline)) <= 0)
            break;
        std::uint8_t buffer[512];
        // Bytes beyond count stay in the socket for the next call.
        const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        else if (n == 0 || errno != EINTR)
            m_closed = true;
    }
    return bytes;
}

bool TcpClient::waitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!m_closed) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remainingMs(deadline)) <= 0)
            return false;
        std::uint8_t buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            m_closed = true;
    }
    return true;
}
