#include "link/posix_serial_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring> // std::strerror
#include <optional>
#include <utility>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/reader_channel.h"
#include "link/write_all.h"
#include "protocol/line_timing.h"
#include "protocol/posix_speed.h"

namespace meter::link {

namespace {

/// While a reply of known length comes in, the reader sleeps through the bytes
/// the line still has to carry. Until it knows the line's pace it sleeps in
/// steps of at most this, reading what has come after each, less a margin of
/// bytes it reads as they arrive: a line faster than its baud rate (a
/// pseudo-terminal that split a reply) then does not leave a finished reply
/// waiting for long.
constexpr auto kRestStep = std::chrono::milliseconds(16);
constexpr int kRestMarginBytes = 3;
/// Once the bytes after the first have come at the pace the baud rate carries
/// them (give or take this many), the rest comes at that pace too: the reader
/// sleeps until it is all due and reads it in one go.
constexpr int kPaceToleranceBytes = 2;
/// A reply that stops short: once the line has been silent this many byte
/// times, the bytes gathered so far go to the UI thread.
constexpr int kQuietBytes = 3;
constexpr std::size_t kReadSize = 4096;


LinkStatus failed(const QString& reason)
{
    return failure(LinkStatus::Kind::OpenFailed, reason, {});
}

} // namespace

PosixSerialReader::PosixSerialReader(ReaderChannel& channel, const LinkSetup& setup)
    : m_channel(channel), m_lock(setup)
{
    // The UI thread writes a byte into the pipe to hand over a write or to stop the loop.
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;
}

PosixSerialReader::~PosixSerialReader()
{
    closeDevice();
    for (int fd : m_wakePipe)
        if (fd >= 0)
            ::close(fd);
}

LinkStatus PosixSerialReader::open(const QString& path, int baudRate)
{
    if (!protocol::posixSpeed(baudRate))
        return failed(QStringLiteral("不支持的波特率 %1").arg(baudRate));
    if (m_wakePipe[0] < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));

    LinkStatus outcome = m_lock.takeLockFile(path, true);
    if (!outcome.opened())
        return outcome;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        outcome = openFailure(errno, path);
        m_lock.nameHolder(outcome, path);
        m_lock.release();
        return outcome;
    }
    termios line{};
    if (::tcgetattr(m_fd, &line) != 0) {
        outcome = failed(QString::fromLocal8Bit(std::strerror(errno))); // not a terminal
    } else {
        outcome = m_lock.lockDescriptor(m_fd);
        if (outcome.opened())
            outcome = configure(baudRate);
    }
    if (!outcome.opened()) {
        closeDevice();
        m_lock.nameHolder(outcome, path);
        return outcome;
    }
    return outcome;
}

LinkStatus PosixSerialReader::configure(int baudRate)
{
    const speed_t speed = protocol::posixSpeed(baudRate).value_or(B0);
    termios line{};
    ::tcgetattr(m_fd, &line);
    ::cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::cfsetispeed(&line, speed) != 0 || ::cfsetospeed(&line, speed) != 0
        || ::tcsetattr(m_fd, TCSANOW, &line) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // A device without modem lines (a pseudo-terminal) refuses them; the line
    // works without, so that is no reason to fail. Opening raised DTR and RTS;
    // a listener lowers both again at once.
    ReaderChannel::ModemLines lines{true, true, false};
    if (m_channel.listenOnly()) {
        const int both = TIOCM_RTS | TIOCM_DTR;
        ::ioctl(m_fd, TIOCMBIC, &both);
        lines = {false, false, false};
    } else {
        const int rts = TIOCM_RTS;
        ::ioctl(m_fd, TIOCMBIS, &rts);
    }
    int reported = 0;
    if (::ioctl(m_fd, TIOCMGET, &reported) == 0)
        lines = {(reported & TIOCM_RTS) != 0, (reported & TIOCM_DTR) != 0, true};
    m_channel.setModemLines(lines);
    ::tcflush(m_fd, TCIOFLUSH);
    m_byteTime = protocol::characterTime(baudRate);
    m_quiet = std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(1),
                                                  std::chrono::ceil<std::chrono::milliseconds>(kQuietBytes * m_byteTime));
    return openedOutcome();
}

void PosixSerialReader::wake()
{
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &one, 1);
}

SteppedReader::Wait PosixSerialReader::nextWait() const
{
    const Clock::time_point now = Clock::now();
    // To the nanosecond: a rest that ends a millisecond late holds up a
    // reply that is already in.
    if (now < m_restUntil)
        return Wait{false, m_restUntil - now};
    if (m_holding)
        return Wait{true, m_quiet};
    return Wait{true, std::nullopt};
}

void PosixSerialReader::timedOut(const Wait& waited)
{
    // A quiet line after part of a reply; the end of a rest only lets input in again.
    if (waited.input && m_holding) {
        m_holding = false;
        m_channel.handOver();
    }
}

bool PosixSerialReader::readable()
{
    // Read at once; only a read that brought nothing asks why (a hang-up).
    const std::size_t before = m_sinceRequest;
    if (!readAvailable())
        return false;
    if (m_sinceRequest != before)
        return true;
    pollfd line{m_fd, POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return true; // interrupted: the notifier comes again
    return serviceLine(static_cast<short>(line.revents & ~POLLIN));
}

bool PosixSerialReader::writePosted()
{
    write();
    return m_fd >= 0;
}

void PosixSerialReader::serve()
{
    for (;;) {
        const Wait next = nextWait();
        timespec wait{};
        if (next.timeout) {
            wait.tv_sec = static_cast<time_t>(next.timeout->count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(next.timeout->count() % 1'000'000'000);
        }
        pollfd fds[2] = {{m_fd, static_cast<short>(next.input ? POLLIN : 0), 0}, {m_wakePipe[0], POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, next.timeout ? &wait : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            lose(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (ready == 0) {
            timedOut(next);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
            }
            if (m_channel.stopRequested()) {
                closeDevice();
                return;
            }
            write();
        }
        if (!serviceLine(fds[0].revents))
            return;
    }
}

bool PosixSerialReader::serviceLine(short revents)
{
    if ((revents & POLLIN) && !readAvailable())
        return false;
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // What is still readable was read above, and is delivered.
        m_channel.handOver();
        lose(hangUpReason());
        return false;
    }
    return true;
}

bool PosixSerialReader::readAvailable()
{
    char buffer[kReadSize];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        lose(lossReason(errno));
        return false;
    }
    if (n <= 0)
        return true;
    protocol::LineChunk chunk = ReaderChannel::stamped(protocol::LineChunk::Direction::Rx, buffer, static_cast<std::size_t>(n));
    const Clock::time_point readAt = chunk.at;
    const bool first = m_sinceRequest == 0;
    if (first) {
        m_firstAt = readAt;
        m_firstChunk = static_cast<std::size_t>(n);
    }
    m_sinceRequest += static_cast<std::size_t>(n);
    const bool handOver = m_expected == 0 || (first && m_firstByteWanted) || m_sinceRequest >= m_expected;
    if (!m_channel.pushRead(std::move(chunk), handOver))
        return true;
    m_holding = !handOver;
    const std::size_t rest = m_expected > m_sinceRequest ? m_expected - m_sinceRequest : 0;
    // Paced: the bytes after the first read took about as long as the line
    // needs for them; a reply that stopped short has fallen behind that. The
    // first bytes alone tell it when they came no sooner than the line could
    // have carried the request and them: a line faster than its baud rate
    // answers before that.
    const long long after = static_cast<long long>(m_sinceRequest - m_firstChunk);
    const auto took = readAt - m_firstAt;
    const long long firstBytes = static_cast<long long>(m_requestLength) + n;
    const bool paced = first ? n <= 1 + kPaceToleranceBytes
                                   && readAt - m_writtenAt >= (firstBytes - kPaceToleranceBytes) * m_byteTime
                             : (after - kPaceToleranceBytes) * m_byteTime <= took
                                   && took <= (after + kPaceToleranceBytes) * m_byteTime;
    if (rest > 0 && paced)
        m_restUntil = readAt + static_cast<long long>(rest) * m_byteTime;
    else if (rest > static_cast<std::size_t>(kRestMarginBytes))
        m_restUntil = readAt + std::min<Clock::duration>(kRestStep, static_cast<long long>(rest - kRestMarginBytes) * m_byteTime);
    return true;
}

void PosixSerialReader::write()
{
    ReaderChannel::Write request;
    if (!m_channel.takeWrite(request))
        return;
    // Bytes that came before the request are read first and go to the UI
    // thread, whether the reader rested through them or was slow to run:
    // what it delivers must not depend on when it got the processor. What the
    // device holds that cannot be read now belongs to an earlier exchange and
    // is discarded.
    {
        char buffer[kReadSize];
        pollfd line{m_fd, POLLIN, 0};
        for (std::size_t drained = 0;
             drained < ReaderChannel::kQueueLimitBytes && ::poll(&line, 1, 0) > 0 && (line.revents & POLLIN);) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            drained += static_cast<std::size_t>(n);
            m_channel.pushRead(ReaderChannel::stamped(protocol::LineChunk::Direction::Rx, buffer, static_cast<std::size_t>(n)), false);
            m_holding = true;
        }
    }
    ::tcflush(m_fd, TCIOFLUSH);
    const bool written =
        writeAllWithin(m_fd, request.bytes, std::chrono::milliseconds(request.timeoutMs), WriteCall::Write) == 0;
    if (!written)
        ::tcflush(m_fd, TCOFLUSH); // nothing of a failed send goes out later
    m_expected = written ? request.expectedReplyLength : 0;
    m_firstByteWanted = request.firstByteWanted;
    m_requestLength = request.bytes.size();
    m_writtenAt = Clock::now();
    m_sinceRequest = 0;
    m_restUntil = {};
    if (written && request.chunkWanted) {
        // Wakes the UI thread, for what was held back before it too.
        m_channel.pushWritten(ReaderChannel::stamped(protocol::LineChunk::Direction::Tx, request.bytes.data(), request.bytes.size()));
        m_holding = false;
    } else if (m_holding) {
        m_holding = false;
        m_channel.handOver();
    }
    m_channel.finishWrite(request.ticket, written);
}

void PosixSerialReader::lose(const QString& reason)
{
    closeDevice();
    m_channel.reportLoss(reason.toStdString());
}

void PosixSerialReader::closeDevice()
{
    if (m_fd >= 0) {
        m_lock.unlockDescriptor(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
    m_lock.release();
}

} // namespace meter::link
