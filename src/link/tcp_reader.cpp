/*
 * Carries requests and replies over one TCP connection. open() connects; serve() then waits on the
 * socket and on a pipe that wake() writes to, so a posted write or a stop ends the wait. Received
 * bytes pass through the framing into the channel, and a request goes from the channel through the
 * framing to the socket. When the read or write step returns false, the connection is already
 * closed and its loss reported, so the loop must end.
 */
#include "link/tcp_reader.h"

#include <cerrno>
#include <cstring> // std::strerror

#include <QDeadlineTimer>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h> // TCP_NODELAY
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/reader_channel.h"
#include "link/write_all.h"

namespace meter::link {

namespace {

constexpr std::size_t kReadSize = 4096;

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

LinkStatus failed(const QString& reason)
{
    return failure(LinkStatus::Kind::OpenFailed, reason, {});
}

// Marked for translation; the status bar translates it when it shows it.
QString peerClosedReason()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("LinkStatus", "网关关闭了连接"));
}

/// A connected, non-blocking socket to `host`:`port` within `timeout`, or -1
/// with `reason` set.
int connectTo(const QString& host, quint16 port, std::chrono::milliseconds timeout, QString& reason)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (const int error = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found); error != 0) {
        reason = QString::fromLocal8Bit(::gai_strerror(error));
        return -1;
    }
    // One deadline covers all the addresses, not one each: if the first fails after 1 s of 3, the
    // second has 2 s left.
    const QDeadlineTimer deadline(timeout);
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            reason = systemWords(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // A non-blocking connect normally answers EINPROGRESS; its result is known once the
            // socket turns writable.
            if (error == EINPROGRESS) {
                pollfd out{fd, POLLOUT, 0};
                int ready = 0;
                do
                    ready = ::poll(&out, 1, static_cast<int>(deadline.remainingTime()));
                while (ready < 0 && errno == EINTR);
                // Writable means only that the attempt is over. SO_ERROR tells how it ended, and
                // on success writes 0 over the EINPROGRESS still in error.
                socklen_t size = sizeof error;
                if (ready <= 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            reason = systemWords(error);
            ::close(fd);
            // Back to -1 so that the loop tries the next address; if none is left, reason keeps
            // the last failure.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    // Keepalive lets the kernel notice a peer that vanished without closing; serve() polls without
    // a time-out and would otherwise wait on.
    if (fd >= 0) {
        // A request is one small write that should leave at once, not wait for more.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    }
    return fd;
}

} // namespace

TcpReader::TcpReader(ReaderChannel& channel, LinkAddress::Transport transport)
    : m_channel(channel), m_framing(makeStreamFraming(transport))
{
    // A constructor has no status to return, so -1 marks the failed pipe and open() refuses to go
    // on.
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;
}

TcpReader::~TcpReader()
{
    closeSocket();
    for (int fd : m_wakePipe)
        if (fd >= 0)
            ::close(fd);
}

LinkStatus TcpReader::open(const QString& url, int /*baudRate*/)
{
    const std::optional<LinkAddress> address = LinkAddress::parse(url);
    if (!address || !address->isNetwork())
        return failed(QString::fromUtf8(QT_TRANSLATE_NOOP("LinkStatus", "不是网关地址")));
    if (m_wakePipe[0] < 0)
        return failed(systemWords(errno));
    QString reason;
    m_fd = connectTo(address->host, address->port, kConnectTimeout, reason);
    if (m_fd < 0)
        return failed(reason);
    return openedOutcome();
}

void TcpReader::wake()
{
    // The pipe is non-blocking: when it is full this byte is lost, but those already in it wake
    // the poll.
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &one, 1);
}

void TcpReader::serve()
{
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            lose(systemWords(errno));
            return;
        }
        // Drained before the channel is asked: a request posted after the drain leaves a new byte
        // and so another wake-up, whereas draining last could swallow it.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
            }
            if (m_channel.stopRequested()) {
                closeSocket();
                return;
            }
            if (!write())
                return;
        }
        // A closed or reset connection reads as 0 or an error, after what it still held.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readAvailable())
            return;
    }
}

bool TcpReader::readAvailable()
{
    std::uint8_t buffer[kReadSize];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    // write() may already have read the input that serve()'s poll announced; recv then finds
    // nothing, which is no loss.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (n < 0) {
        lose(systemWords(errno));
        return false;
    }
    if (n == 0) {
        lose(peerClosedReason());
        return false;
    }
    for (const std::vector<std::uint8_t>& frame : m_framing->incoming(std::span(buffer, static_cast<std::size_t>(n))))
        m_channel.pushRead(ReaderChannel::stamped(protocol::LineChunk::Direction::Rx, frame.data(), frame.size()), true);
    return true;
}

bool TcpReader::write()
{
    ReaderChannel::Write request;
    if (!m_channel.takeWrite(request))
        return true;
    // What came before the request is delivered first, as on a serial line; a
    // reply to an earlier transaction is dropped by the framing.
    pollfd in{m_fd, POLLIN, 0};
    while (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
        if (!readAvailable()) {
            m_channel.finishWrite(request.ticket, false);
            return false;
        }
    }
    const std::optional<std::vector<std::uint8_t>> wire = m_framing->outgoing(request.bytes);
    // A request the framing cannot carry fails alone: error stays 0, so the connection is kept.
    const int error =
        wire ? writeAllWithin(m_fd, *wire, std::chrono::milliseconds(request.timeoutMs), WriteCall::Send) : 0;
    const bool written = wire && error == 0;
    // The chunk holds the RTU bytes, not the wire form, so it looks the same with either framing.
    if (written && request.chunkWanted)
        m_channel.pushWritten(ReaderChannel::stamped(protocol::LineChunk::Direction::Tx, request.bytes.data(), request.bytes.size()));
    m_channel.finishWrite(request.ticket, written);
    if (error != 0) {
        // A send that failed on a stream leaves the peer with half a request.
        lose(systemWords(error));
        return false;
    }
    return true;
}

void TcpReader::lose(const QString& reason)
{
    closeSocket();
    m_channel.reportLoss(reason.toStdString());
}

void TcpReader::closeSocket()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // With -1 a second call does nothing, as when the destructor runs after serve() has closed
        // the socket.
        m_fd = -1;
    }
}

} // namespace meter::link
