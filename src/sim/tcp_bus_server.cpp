/*
 * Carries meter requests and replies over TCP with a single poll loop that owns the connections.
 * Bytes read from a socket are cut into RTU requests, by header length or by silence gap, and
 * answered through the shared bus; the replies wait in a per-connection queue until they are due.
 * Other threads reach the loop through a pipe: stop sets a flag, restart raises a counter, and
 * both then write a byte to wake the poll. start must come first, since it makes the pipe and the
 * listener the thread relies on.
 */
#include "sim/tcp_bus_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/paced_line.h"
#include "sim/posix_io.h"
#include "protocol/reply_frame.h"
#include "sim/pty_bus_server.h"
#include "sim/request_framer.h"

namespace meter::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeader = 7;        // transaction, protocol, length, unit
constexpr std::size_t kMaxAdu = 260;      // the longest Modbus TCP frame
constexpr std::size_t kMaxConnections = 16;

// State of one peer. Modbus TCP requests collect in the byte buffer, RTU ones in the framer, and
// replies of both kinds leave through the paced queue. No destructor closes the socket, so whoever
// erases an entry closes its descriptor first.
struct Connection {
    int fd = -1;
    std::vector<std::uint8_t> in;
    RequestFramer framer;
    PacedLine out;
    bool blocked = false;

    Connection(int socket, RequestFramer::Duration gap, const LineSchedule& schedule)
        : fd(socket), framer(gap), out(schedule)
    {
    }
};

// Big-endian, as Modbus sends it: 0x01 0x02 gives 258. The caller makes sure that at + 1 is inside
// the buffer.
int word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

/// A reply from the meters as the connection carries it; nothing for one a
/// gateway would not pass on (a spoilt CRC).
std::optional<std::vector<std::uint8_t>> framedReply(const Transmission& t, TcpFraming framing, int transaction)
{
    if (!t.isReply)
        return std::nullopt;
    // The RTU stream takes the bytes unchanged, so leading garbage and spoilt CRCs reach the peer
    // here as on the line.
    if (framing == TcpFraming::RtuOverTcp)
        return t.bytes;
    // Past the garbage there must be at least a unit, a function and the two CRC bytes; this also
    // keeps the subtraction of the CRC below from going under zero.
    if (t.corrupted || t.bytes.size() < t.garbage + 4)
        return std::nullopt;
    const auto rtu = std::vector<std::uint8_t>(t.bytes.begin() + static_cast<std::ptrdiff_t>(t.garbage), t.bytes.end());
    const std::size_t length = rtu.size() - 2; // unit and PDU, without the CRC
    // Example: a reply with two registers is 9 RTU bytes, so length is 7 and the frame is 6 + 7 =
    // 13 bytes. The protocol field stays 0.
    std::vector<std::uint8_t> adu{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
                                  0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    adu.insert(adu.end(), rtu.begin(), rtu.end() - 2);
    return adu;
}

/// A whole RTU request answered by the meters, their replies queued on the
/// connection as it carries them.
void answer(Connection& c, PtyBusServer& bus, TcpFraming framing, const std::vector<std::uint8_t>& rtu, int transaction,
            Clock::time_point at)
{
    for (const Transmission& t : bus.answerWhole(rtu))
        if (const auto reply = framedReply(t, framing, transaction))
            c.out.enqueue(Transmission{*reply, at, true});
}

/// Answers the requests whose silence gap has ended and sends what is due;
/// when the connection is to be served next.
std::optional<Clock::time_point> serveDue(Connection& c, PtyBusServer& bus, TcpFraming framing, Clock::time_point now)
{
    std::vector<EndedFrame> ended;
    // A request in RTU framing may end merely because nothing more came, so this has to run on
    // every pass of the loop and not just when bytes arrive.
    c.framer.advance(now, ended);
    for (const EndedFrame& frame : ended)
        answer(c, bus, framing, frame.bytes, 0, now);
    if (!c.blocked) {
        const std::vector<std::uint8_t> due = c.out.due(now);
        if (!due.empty()) {
            const ssize_t n = ::send(c.fd, due.data(), due.size(), MSG_NOSIGNAL);
            const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
            // A short or refused send marks the connection blocked until poll reports room. errno
            // counts only when send returned a negative value.
            c.blocked = sent < due.size() && (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK);
            // After a hard error the due bytes are dropped, as the peer can no longer take them;
            // otherwise just what was sent leaves the queue and the rest goes out later.
            c.out.consume(n < 0 && !c.blocked ? due.size() : sent, now);
        }
    }
    std::optional<Clock::time_point> deadline;
    // A blocked connection gives no deadline: its overdue bytes would make the loop spin, while
    // POLLOUT wakes it once there is room.
    for (const auto& next : {c.out.nextDeadline(), c.framer.deadline()})
        if (next && !c.blocked)
            deadline = deadline ? std::min(*deadline, *next) : *next;
    return deadline;
}

/// Reads what came on a connection and answers the requests it completes;
/// false when the peer is gone or is no Modbus TCP peer.
bool receive(Connection& c, std::vector<std::uint8_t>& buffer, PtyBusServer& bus, TcpFraming framing)
{
    const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return false;
    // Nothing to read yet, or a signal came in between: the connection stays open.
    if (n < 0)
        return true;
    const Clock::time_point at = Clock::now();
    const std::size_t count = static_cast<std::size_t>(n);
    bus.countReceived(count);
    if (framing == TcpFraming::RtuOverTcp) {
        std::vector<EndedFrame> ended;
        // All bytes of one read share one arrival time, so a silence gap can show only between
        // reads.
        for (std::size_t i = 0; i < count; ++i)
            c.framer.push(buffer[i], at, at, ended);
        for (const EndedFrame& frame : ended)
            answer(c, bus, framing, frame.bytes, 0, at);
        return true;
    }
    c.in.insert(c.in.end(), buffer.begin(), buffer.begin() + n);
    // TCP keeps no frame borders: one read may bring half a request or several, so whole ones are
    // taken off the front and the rest waits for the next read.
    while (c.in.size() >= kHeader) {
        const std::size_t length = static_cast<std::size_t>(word(c.in, 4));
        // The length counts unit and PDU, so it is at least 2 and at most 254 (260 less the 6
        // bytes before the unit).
        if (word(c.in, 2) != 0 || length < 2 || length + 6 > kMaxAdu)
            return false; // not Modbus TCP: a gateway drops such a peer
        if (c.in.size() < 6 + length)
            break;
        const int transaction = word(c.in, 0);
        // Drops the 6 bytes before the unit and adds a CRC, giving the form the meters answer. A
        // read request of 12 bytes (length 6) becomes 8 RTU bytes.
        std::vector<std::uint8_t> rtu(c.in.begin() + 6, c.in.begin() + static_cast<std::ptrdiff_t>(6 + length));
        protocol::appendCrc(rtu);
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(6 + length));
        answer(c, bus, framing, rtu, transaction, at);
    }
    return true;
}

/// Takes every waiting connection, up to kMaxConnections.
void acceptAll(int listen, std::list<Connection>& connections, RequestFramer::Duration gap, const LineSchedule& schedule)
{
    for (int fd; (fd = accept4(listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        // Surplus peers are accepted and closed at once; left in the backlog they would keep the
        // listener readable and poll would return without waiting.
        if (connections.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        // Sends small replies at once instead of letting Nagle's algorithm hold them back.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections.emplace_back(fd, gap, schedule);
    }
}

} // namespace

TcpBusServer::TcpBusServer(PtyBusServer& bus, TcpFraming framing, std::string bindAddress, int port)
    : m_bus(bus), m_framing(framing), m_bindAddress(std::move(bindAddress)), m_port(port)
{
}

TcpBusServer::~TcpBusServer()
{
    stop();
}

bool TcpBusServer::start(std::string* error)
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = errorText("pipe");
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    if (!listenAgain(error))
        return false;
    m_thread = std::thread(&TcpBusServer::run, this);
    return true;
}

// Used for the first start and for each restart. On failure the listener is closed and set to -1,
// which poll skips, so the loop can live on and a later restart can try again.
bool TcpBusServer::listenAgain(std::string* error)
{
    const auto fail = [&](const char* what) {
        if (error)
            *error = errorText(what);
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    sockaddr_storage address{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, m_bindAddress.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(m_port.load()));
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, m_bindAddress.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(m_port.load()));
        size = sizeof *v6;
    } else {
        // inet_pton leaves errno alone when it cannot parse the text, so a fitting value is set
        // here.
        errno = EINVAL;
        return fail(("not a numeric address: " + m_bindAddress).c_str());
    }
    m_listen = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("socket");
    const int on = 1;
    // Lets a restart bind the same port while connections it just closed still linger in
    // TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0)
        return fail("bind");
    if (::listen(m_listen, 8) != 0)
        return fail("listen");
    sockaddr_storage bound{};
    socklen_t boundSize = sizeof bound;
    if (getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0)
        return fail("getsockname");
    // Stores the port really bound: if 0 was asked for and the system chose 40001, a restart
    // listens on 40001 again.
    m_port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                              : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return true;
}

void TcpBusServer::stop()
{
    // The flag is set before the wake-up byte so the loop sees it when it wakes. The descriptors
    // are closed only after the join, because the thread polls them until then. A second call
    // finds nothing left to do.
    m_stopRequested = true;
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_listen, &m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool TcpBusServer::restart()
{
    std::unique_lock lock(m_restartMutex);
    // Each caller waits for its own number. If tickets 1 and 2 are both open when the loop wakes,
    // one restart sets the done count to 2 and releases both.
    const std::uint64_t ticket = ++m_restartsAsked;
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
    }
    // Waiting releases the mutex, which the loop needs to do the restart. Without an answer within
    // 10 seconds the result is false.
    const bool done = m_restarted.wait_for(lock, std::chrono::seconds(10), [&] { return m_restartsDone >= ticket; });
    return done && m_restartOk;
}

bool TcpBusServer::restartIfAsked(const std::function<void()>& closeConnections)
{
    char drain[64];
    // The pipe is emptied before the counters are read, so a request made after the drain leaves a
    // new byte and wakes the loop again.
    while (::read(m_wakeRead, drain, sizeof drain) > 0) {
    }
    std::lock_guard lock(m_restartMutex);
    // Woken for a stop, or for a restart that an earlier pass already served.
    if (m_restartsDone >= m_restartsAsked)
        return false;
    closeConnections();
    ::close(m_listen);
    m_listen = -1;
    m_restartOk = listenAgain(nullptr);
    m_restartsDone = m_restartsAsked;
    m_restarted.notify_all();
    return true;
}

void TcpBusServer::run()
{
    LineSchedule schedule = m_bus.lineSchedule();
    schedule.pacing = false; // a gateway passes a reply on whole, or in the adapter's chunks
    const RequestFramer::Duration gap = MeterBus::silenceGap(m_bus.options().baud);
    std::list<Connection> connections;
    std::vector<std::uint8_t> buffer(4096);

    const auto closeAll = [&] {
        for (Connection& c : connections)
            ::close(c.fd);
        connections.clear();
        m_connections = 0;
    };

    while (!m_stopRequested) {
        // Answers that are due, then when the next one will be.
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> deadline;
        for (Connection& c : connections)
            if (const auto next = serveDue(c, m_bus, m_framing, now))
                deadline = deadline ? std::min(*deadline, *next) : *next;

        // Slot 0 is the wake-up pipe, slot 1 the listener, and connections follow from 2 in list
        // order; the loop below relies on that order.
        std::vector<pollfd> fds{{m_wakeRead, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Connection& c : connections)
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.blocked ? POLLOUT : 0)), 0});
        const timespec timeout = toTimespec(deadline ? *deadline - Clock::now() : std::chrono::seconds(1));
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR)
            break;

        // After a restart the polled descriptors are closed and the list is empty, so the results
        // of this poll must not be used.
        if ((fds[0].revents & POLLIN) && restartIfAsked(closeAll))
            continue;
        if (fds[1].revents & POLLIN) {
            acceptAll(m_listen, connections, gap, schedule);
            m_connections = static_cast<int>(connections.size());
        }

        // Only the connections polled above; those just accepted come next time.
        std::size_t index = 2;
        // New connections are appended at the end, so the polled ones keep their places. The index
        // moves on even when an entry is erased, which keeps list and poll results in step.
        for (auto it = connections.begin(); it != connections.end() && index < fds.size(); ++index) {
            Connection& c = *it;
            const short events = fds[index].revents;
            bool closed = (events & (POLLERR | POLLNVAL)) != 0;
            if (events & POLLOUT)
                c.blocked = false;
            // A hang-up is also read, so that data still waiting is taken in before recv reports
            // the end.
            if (events & (POLLIN | POLLHUP))
                closed = !receive(c, buffer, m_bus, m_framing) || closed;
            if (closed) {
                ::close(c.fd);
                it = connections.erase(it);
                m_connections = static_cast<int>(connections.size());
            } else {
                ++it;
            }
        }
    }
    closeAll();
}

} // namespace meter::sim
