/*
 * Opens a terminal device raw and non-blocking, and gives tests reads that wait, but only up to a
 * deadline. Every wait turns its timeout into one fixed end point and hands poll() the time left,
 * so bytes that trickle in do not restart it. readLines() builds on read(), and the text send() on
 * the byte send(). A failed open leaves the descriptor negative, which isOpen() reports; later
 * trouble shows as a short result or false.
 */
#include "pty_client.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

PtyClient::PtyClient(const std::string& path)
{
    // O_NONBLOCK makes a read with nothing waiting return EAGAIN instead of blocking past a
    // deadline; O_NOCTTY keeps the device from becoming the process's controlling terminal.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_fd, TCSANOW, &tio);
}

PtyClient::~PtyClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PtyClient::send(const std::vector<std::uint8_t>& bytes)
{
    return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool PtyClient::send(const std::string& text)
{
    return send(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> PtyClient::read(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remainingMs(deadline)) <= 0)
            break;
        std::uint8_t buffer[256];
        // Takes no more than is still missing, so later bytes stay queued for the next call: for a
        // count of 300, at most 256 and then the rest.
        const std::size_t want = std::min(sizeof buffer, count - bytes.size());
        const ssize_t n = ::read(m_fd, buffer, want);
        if (n > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

std::string PtyClient::readLines(int lines, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string text;
    int seen = 0;
    while (seen < lines && Clock::now() < deadline) {
        // One byte per call, so nothing after the last wanted line end is consumed.
        const std::vector<std::uint8_t> byte = read(1, std::chrono::milliseconds(remainingMs(deadline)));
        if (byte.empty())
            break;
        text += static_cast<char>(byte[0]);
        if (byte[0] == '\n')
            ++seen;
    }
    return text;
}

bool PtyClient::waitForHangUp(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready <= 0)
            return false;
        if (pfd.revents & (POLLHUP | POLLERR))
            return true;
        // Input is read and thrown away, since unread bytes would make poll() return at once each
        // time.
        std::uint8_t buffer[256];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO))
            return true;
    }
}

std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        // A space moves one step and a pair two, so pairs may stand with or without spaces between
        // them.
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
