#include "serial_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QSerialPort>
#include <QThread>

#include "port_resolver.h"

#if defined(Q_OS_UNIX)
#include <cstring>   // std::strerror
#include <fcntl.h>   // AT_FDCWD, AT_EACCESS
#include <poll.h>
#include <termios.h> // tcflush
#include <unistd.h>  // faccessat
#endif

namespace {

/// Every read and write time-out of the line; a write of n bytes may take
/// kLineTimeoutMs × n + kLineTimeoutMs.
constexpr int kLineTimeoutMs = 1000;
/// How long the UI thread waits beyond the write time-out before it gives up on
/// a reader that does not answer.
constexpr auto kSendGrace = std::chrono::seconds(2);
/// How long open() waits for the reader to report, and close() for it to end.
constexpr auto kOpenWait = std::chrono::seconds(10);
constexpr int kStopWaitMs = 5000;

#if defined(Q_OS_UNIX)
/// While a reply of known length comes in, the reader sleeps through the bytes
/// the line still has to carry, less these, so that a timer that fires late
/// never holds up the last byte; it reads those one by one as they arrive.
constexpr int kRestMarginBytes = 3;
/// ... in steps of at most this, reading what has come after each: a line
/// faster than its baud rate (a pseudo-terminal without pacing) then does not
/// leave a finished reply waiting for long.
constexpr auto kRestStep = std::chrono::milliseconds(16);
/// A reply that stops short: once the line has been silent this many byte
/// times, the bytes gathered so far go to the UI thread.
constexpr int kQuietBytes = 3;
#endif

QString hangUpReason()
{
    return QStringLiteral("线路已挂断");
}

/// A chunk stamped now, on the thread that calls it: the reader's.
LineChunk chunkNow(LineChunk::Direction direction, const char* bytes, std::size_t count)
{
    LineChunk chunk;
    chunk.direction = direction;
    chunk.at = std::chrono::steady_clock::now();
    chunk.unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
    chunk.bytes.assign(first, first + count);
    return chunk;
}

/// What the reader thread and the UI thread share during one open. The hooks
/// are set by the link and cleared when it lets go of the reader; the reader
/// calls them only under the mutex, so it never reaches a link that is gone.
struct LinkShared {
    std::mutex mutex;
    /// Written and read on the line, in line order, not yet delivered. The
    /// bytes the UI thread hands out one by one come from the Rx chunks.
    std::vector<LineChunk> chunks;
    bool deliveryPending = false;   ///< a delivery is queued on the UI thread or running
    std::function<void()> wakeUi;
    std::function<void(const QString& reason)> reportLoss;

    std::condition_variable writeDone;
    quint64 writesFinished = 0;     ///< ticket of the last write the reader finished
    bool lastWriteOk = false;

#if defined(Q_OS_UNIX)
    // The reader's own loop waits on the device and on this pipe at once; the
    // UI thread writes a byte into it to hand over a write or to stop it.
    LinkShared()
    {
        if (::pipe(wakePipe) == 0)
            for (int fd : wakePipe)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : wakePipe)
            if (fd >= 0)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ~LinkShared()
    {
        for (int fd : wakePipe)
            if (fd >= 0)
                ::close(fd);
    }
    LinkShared(const LinkShared&) = delete;
    LinkShared& operator=(const LinkShared&) = delete;
    void wakeReader()
    {
        const char one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &one, 1);
    }

    int wakePipe[2] = {-1, -1};
    bool stop = false;
    bool writePending = false;
    QByteArray writeBytes;
    quint64 writeTicket = 0;
    int writeTimeoutMs = 0;
    std::size_t writeExpected = 0;  ///< reply length the sender expects to that write
    bool writeChunkWanted = false;  ///< somebody listens for Tx chunks
#endif
};

#if defined(Q_OS_UNIX)
/// Writes all of `bytes` to the non-blocking `fd` within `timeoutMs`.
bool writeAll(int fd, const QByteArray& bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd out{fd, POLLOUT, 0};
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || ::poll(&out, 1, static_cast<int>(left)) <= 0)
            return false;
    }
    return true;
}
#endif

struct OpenOutcome {
    bool opened = false;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorString;
};

/// Owns the QSerialPort; created on the reader thread, so the port and its
/// notifiers live and die there.
class PortWorker : public QObject {
public:
    explicit PortWorker(std::shared_ptr<LinkShared> shared) : m_shared(std::move(shared)) {}

    OpenOutcome open(const QString& path, int baudRate)
    {
        m_port.setPortName(path);
        m_port.setBaudRate(baudRate);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        // Qt's Unix backend takes the port's lock file and TIOCEXCL: other
        // programs cannot open the port while we hold it.
        if (!m_port.open(QIODevice::ReadWrite))
            return {false, m_port.error(), m_port.errorString()};
        // A device without modem lines (a pseudo-terminal) refuses RTS; the line
        // works without it, so that is no reason to fail.
        m_port.setRequestToSend(true);
        m_port.clear();
#if defined(Q_OS_UNIX)
        m_byteTime = std::chrono::nanoseconds(baudRate > 0 ? 10'000'000'000LL / baudRate : 0); // 8N1: 10 bits
#else
        connect(&m_port, &QSerialPort::readyRead, this, &PortWorker::readAvailable);
        connect(&m_port, &QSerialPort::errorOccurred, this, &PortWorker::handleError);
#endif
        return {true, QSerialPort::NoError, {}};
    }

#if defined(Q_OS_UNIX)
    void serve();
#endif

    void write(const QByteArray& bytes, quint64 ticket, int timeoutMs, bool chunkWanted)
    {
        bool written = false;
        if (m_port.isOpen()) {
            // Whatever the device still holds belongs to an earlier exchange.
            // Bytes already read stay queued for the UI thread.
            m_port.clear();
            written = m_port.write(bytes) == bytes.size();
            const QDeadlineTimer deadline(timeoutMs);
            while (written && m_port.bytesToWrite() > 0)
                written = m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            if (!written)
                m_port.clear(QSerialPort::Output); // nothing of a failed send goes out later
        }
        std::lock_guard lock(m_shared->mutex);
        if (written && chunkWanted && m_shared->wakeUi) {
            m_shared->chunks.push_back(
                chunkNow(LineChunk::Direction::Tx, bytes.constData(), static_cast<std::size_t>(bytes.size())));
            if (!m_shared->deliveryPending) {
                m_shared->deliveryPending = true;
                m_shared->wakeUi();
            }
        }
        m_shared->writesFinished = ticket;
        m_shared->lastWriteOk = written;
        m_shared->writeDone.notify_all();
    }

private:
    void readAvailable()
    {
        const QByteArray bytes = m_port.readAll();
        if (bytes.isEmpty())
            return;
        LineChunk chunk = chunkNow(LineChunk::Direction::Rx, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->wakeUi)
            return;
        m_shared->chunks.push_back(std::move(chunk));
        if (!m_shared->deliveryPending) {
            m_shared->deliveryPending = true;
            m_shared->wakeUi();
        }
    }

    void handleError(QSerialPort::SerialPortError error)
    {
        switch (error) {
        case QSerialPort::ResourceError:
            loseDevice(m_port.errorString());
            break;
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            // A hung-up line reads as end of file, which Qt reports as a read
            // error while the descriptor stays readable: unless the port is
            // closed, its notifier fires for ever.
            if (lineHungUp())
                loseDevice(hangUpReason());
            break;
        default:
            // NoError; UnsupportedOperationError (RTS on a pseudo-terminal);
            // TimeoutError, which fails the send that ran into it.
            break;
        }
    }

    bool lineHungUp() const
    {
#if defined(Q_OS_UNIX)
        // An empty read on a live line (input discarded between the wake-up and
        // the read) is harmless; only a hang-up or a dead descriptor counts.
        pollfd line{static_cast<int>(m_port.handle()), POLLIN, 0};
        if (::poll(&line, 1, 0) < 0)
            return errno != EINTR;
        return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
        return true;
#endif
    }

    void loseDevice(const QString& reason)
    {
        if (m_lost)
            return;
        m_lost = true;
        // Closing from inside Qt's error report would delete the notifier that
        // is reporting; the queued close runs on the next turn of the loop.
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                m_port.close();
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->reportLoss)
                    m_shared->reportLoss(reason);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<LinkShared> m_shared;
    QSerialPort m_port;
    bool m_lost = false;
#if defined(Q_OS_UNIX)
    std::chrono::nanoseconds m_byteTime{0};
#endif
};

#if defined(Q_OS_UNIX)
/// The reader's loop: one poll() over the device and the wake-up pipe, so a
/// received byte costs one wake-up and one read(), as in any plain serial
/// program. No Qt event loop runs here; the QSerialPort opened and configured
/// the device and closes it, but its own notifiers never fire.
///
/// Handing every byte to the UI thread the moment it arrives would wake that
/// thread once a byte as well. When the last request has a known answer
/// length (expectedReplyLength), the first byte goes over at once, which turns
/// the indicator green; the reader then sleeps through the bytes the line
/// still has to carry, less a margin, in steps, reads the last ones as they
/// come and hands the whole rest over the moment it is complete. A reply that stops
/// short goes over once the line has been quiet for a few byte times. Every
/// byte is still delivered once, in order.
void PortWorker::serve()
{
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(m_port.handle());
    const int wake = m_shared->wakePipe[0];
    const auto quiet = std::max(std::chrono::milliseconds(1),
                                std::chrono::ceil<std::chrono::milliseconds>(kQuietBytes * m_byteTime));
    std::size_t expected = 0;     // length of the answer to the last request, 0: unknown
    std::size_t sinceRequest = 0; // bytes read since the last request went out
    bool holding = false;         // bytes queued that the UI thread has not been woken for
    Clock::time_point restUntil{};

    const auto handOver = [this] {
        // Under the mutex. A delivery already pending takes these bytes too.
        if (m_shared->wakeUi && !m_shared->deliveryPending && !m_shared->chunks.empty()) {
            m_shared->deliveryPending = true;
            m_shared->wakeUi();
        }
    };
    const auto lose = [this](const QString& reason) {
        m_port.close();
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->reportLoss)
            m_shared->reportLoss(reason);
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool resting = now < restUntil;
        int timeoutMs = -1;
        if (resting)
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(restUntil - now).count());
        else if (holding)
            timeoutMs = static_cast<int>(quiet.count());
        pollfd fds[2] = {{fd, static_cast<short>(resting ? 0 : POLLIN), 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            lose(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (ready == 0 && !resting && holding) {
            std::lock_guard lock(m_shared->mutex);
            holding = false;
            handOver();
            continue;
        }

        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake, drain, sizeof drain) > 0) {
            }
            QByteArray bytes;
            quint64 ticket = 0;
            int writeTimeoutMs = 0;
            std::size_t writeExpected = 0;
            bool chunkWanted = false;
            {
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->stop)
                    return;
                if (m_shared->writePending) {
                    m_shared->writePending = false;
                    bytes.swap(m_shared->writeBytes);
                    ticket = m_shared->writeTicket;
                    writeTimeoutMs = m_shared->writeTimeoutMs;
                    writeExpected = m_shared->writeExpected;
                    chunkWanted = m_shared->writeChunkWanted;
                }
            }
            if (ticket != 0) {
                // Bytes that came while the reader rested are read first, as a
                // reader that never rests would have read them: they go to the
                // UI thread. What the device still holds after that belongs to
                // an earlier exchange and is discarded.
                if (resting) {
                    char buffer[4096];
                    pollfd line{fd, POLLIN, 0};
                    while (::poll(&line, 1, 0) > 0 && (line.revents & POLLIN)) {
                        const ssize_t n = ::read(fd, buffer, sizeof buffer);
                        if (n <= 0)
                            break;
                        LineChunk chunk = chunkNow(LineChunk::Direction::Rx, buffer, static_cast<std::size_t>(n));
                        std::lock_guard lock(m_shared->mutex);
                        if (m_shared->wakeUi)
                            m_shared->chunks.push_back(std::move(chunk));
                        holding = true;
                    }
                }
                ::tcflush(fd, TCIOFLUSH);
                const bool written = writeAll(fd, bytes, writeTimeoutMs);
                if (!written)
                    ::tcflush(fd, TCOFLUSH); // nothing of a failed send goes out later
                expected = written ? writeExpected : 0;
                sinceRequest = 0;
                restUntil = {};
                // Stamped before the lock: the time is the line's, not the mutex's.
                LineChunk sent;
                if (written && chunkWanted)
                    sent = chunkNow(LineChunk::Direction::Tx, bytes.constData(), static_cast<std::size_t>(bytes.size()));
                std::lock_guard lock(m_shared->mutex);
                if (written && chunkWanted && m_shared->wakeUi) {
                    m_shared->chunks.push_back(std::move(sent));
                    holding = true; // the Tx chunk goes over now, with whatever was read before it
                }
                if (holding) {
                    holding = false;
                    handOver();
                }
                m_shared->writesFinished = ticket;
                m_shared->lastWriteOk = written;
                m_shared->writeDone.notify_all();
            }
        }

        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                lose(errno == EIO ? hangUpReason() : QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            if (n > 0) {
                LineChunk chunk = chunkNow(LineChunk::Direction::Rx, buffer, static_cast<std::size_t>(n));
                const Clock::time_point readAt = chunk.at;
                const bool first = sinceRequest == 0;
                sinceRequest += static_cast<std::size_t>(n);
                std::lock_guard lock(m_shared->mutex);
                if (!m_shared->wakeUi)
                    continue;
                m_shared->chunks.push_back(std::move(chunk));
                if (expected == 0 || first || sinceRequest >= expected) {
                    holding = false;
                    handOver();
                } else {
                    holding = true;
                }
                const std::size_t rest = expected > sinceRequest ? expected - sinceRequest : 0;
                if (rest > static_cast<std::size_t>(kRestMarginBytes))
                    restUntil = readAt + std::min<Clock::duration>(
                                             kRestStep, static_cast<long long>(rest - kRestMarginBytes) * m_byteTime);
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // What is still readable was read above, and is delivered.
            {
                std::lock_guard lock(m_shared->mutex);
                handOver();
            }
            lose(hangUpReason());
            return;
        }
    }
}
#endif

struct OpenReport {
    OpenOutcome outcome;
    PortWorker* worker = nullptr; ///< valid until the thread is told to quit
};

class ReaderThread : public QThread {
public:
    ReaderThread(std::shared_ptr<LinkShared> shared, QString path, int baudRate)
        : m_shared(std::move(shared)), m_path(std::move(path)), m_baudRate(baudRate)
    {
        setObjectName(QStringLiteral("serial-reader"));
    }

    std::future<OpenReport> openReport() { return m_report.get_future(); }

protected:
    void run() override
    {
        PortWorker worker(m_shared);
        const OpenOutcome outcome = worker.open(m_path, m_baudRate);
        m_report.set_value({outcome, outcome.opened ? &worker : nullptr});
        if (!outcome.opened)
            return;
#if defined(Q_OS_UNIX)
        worker.serve();
#else
        exec();
#endif
    }

private:
    std::shared_ptr<LinkShared> m_shared;
    QString m_path;
    int m_baudRate;
    std::promise<OpenReport> m_report;
};

/// Lets go of a reader thread: the link's hooks are cleared, so the thread
/// cannot reach the link any more, then the thread is told to quit and joined.
/// One stuck in the system is left to end on its own and delete itself.
void releaseThread(std::unique_ptr<ReaderThread> thread, LinkShared& shared)
{
    {
        std::lock_guard lock(shared.mutex);
        shared.wakeUi = nullptr;
        shared.reportLoss = nullptr;
        shared.chunks.clear();
    }
#if defined(Q_OS_UNIX)
    {
        std::lock_guard lock(shared.mutex);
        shared.stop = true;
    }
    shared.wakeReader();
#else
    thread->quit();
#endif
    if (thread->wait(kStopWaitMs))
        return;
    ReaderThread* stuck = thread.release();
    QObject::connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
    if (stuck->isFinished())
        stuck->deleteLater();
}

/// Qt reports a port locked by another program as a permission error, like a
/// device we may not open; the device's own access bits tell the two apart.
LinkStatus::Kind permissionFailureKind(const QString& path)
{
#if defined(Q_OS_UNIX)
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return LinkStatus::Kind::Busy;
    if (errno == EACCES || errno == EPERM)
        return LinkStatus::Kind::PermissionDenied;
    if (errno == ENOENT)
        return LinkStatus::Kind::NotFound;
    return LinkStatus::Kind::OpenFailed;
#else
    Q_UNUSED(path);
    return LinkStatus::Kind::Busy; // Windows refuses a port in use with "access denied"
#endif
}

LinkStatus failedOpen(LinkStatus status, const OpenOutcome& outcome)
{
    status.reason = outcome.errorString;
    switch (outcome.error) {
    case QSerialPort::DeviceNotFoundError:
        status.kind = LinkStatus::Kind::NotFound;
        break;
    case QSerialPort::PermissionError:
        status.kind = permissionFailureKind(status.devicePath);
        break;
    default:
        status.kind = LinkStatus::Kind::OpenFailed;
        break;
    }
    if (status.kind == LinkStatus::Kind::PermissionDenied)
        status.group = deviceGroup(status.devicePath);
    return status;
}

} // namespace

struct SerialLink::Reader {
    std::shared_ptr<LinkShared> shared;
    std::unique_ptr<ReaderThread> thread;
    PortWorker* worker = nullptr;
    LinkStatus opened;          ///< port and device this open is for
    quint64 writesRequested = 0;
};

SerialLink::SerialLink(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<LineChunk>();
}

SerialLink::~SerialLink()
{
    stopReader();
}

void SerialLink::setPortNumber(int n)
{
    m_portNumber = std::max(n, 1);
}

void SerialLink::setBaudRate(int b)
{
    m_baudRate = std::max(b, 0);
}

bool SerialLink::open()
{
    close();

    LinkStatus status;
    status.portNumber = m_portNumber;
    status.devicePath = m_resolver ? m_resolver->devicePathFor(m_portNumber) : PortResolver().devicePathFor(m_portNumber);
    status.baudRate = m_baudRate;

    const quint64 generation = ++m_generation;
    auto shared = std::make_shared<LinkShared>();
    shared->wakeUi = [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { deliverReceived(generation); }, Qt::QueuedConnection);
    };
    shared->reportLoss = [this, generation](const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, generation, reason] { finishDeviceLost(generation, reason); }, Qt::QueuedConnection);
    };

    auto thread = std::make_unique<ReaderThread>(shared, status.devicePath, m_baudRate);
    std::future<OpenReport> reported = thread->openReport();
    thread->start();
    if (reported.wait_for(kOpenWait) != std::future_status::ready) {
        releaseThread(std::move(thread), *shared);
        status.kind = LinkStatus::Kind::OpenFailed;
        status.reason = QStringLiteral("设备没有响应");
        setStatus(status);
        return false;
    }
    const OpenReport report = reported.get();
    if (!report.outcome.opened) {
        releaseThread(std::move(thread), *shared);
        setStatus(failedOpen(status, report.outcome));
        return false;
    }

    m_reader = std::make_unique<Reader>();
    m_reader->shared = std::move(shared);
    m_reader->thread = std::move(thread);
    m_reader->worker = report.worker;
    m_reader->opened = status;
    status.kind = LinkStatus::Kind::Opened;
    setStatus(status);
    return true;
}

void SerialLink::close()
{
    if (!m_reader)
        return;
    LinkStatus status = m_reader->opened;
    stopReader();
    status.kind = LinkStatus::Kind::Closed;
    setStatus(status);
}

bool SerialLink::sendBytes(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength)
{
    if (!m_reader)
        return false;
    if (bytes.empty())
        return true;

    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const qint64 count = static_cast<qint64>(bytes.size());
    const int timeoutMs = static_cast<int>(std::min<qint64>(kLineTimeoutMs * count + kLineTimeoutMs, INT_MAX / 2));
    const quint64 ticket = ++m_reader->writesRequested;
    LinkShared& shared = *m_reader->shared;
    // Without a listener the reader neither stamps the write nor wakes the UI thread for it.
    const bool chunkWanted = isSignalConnected(QMetaMethod::fromSignal(&SerialLink::lineChunk));
#if defined(Q_OS_UNIX)
    {
        std::lock_guard lock(shared.mutex);
        shared.writeBytes = data;
        shared.writeTicket = ticket;
        shared.writeTimeoutMs = timeoutMs;
        shared.writeExpected = expectedReplyLength;
        shared.writeChunkWanted = chunkWanted;
        shared.writePending = true;
    }
    shared.wakeReader();
#else
    PortWorker* worker = m_reader->worker;
    QMetaObject::invokeMethod(
        worker, [worker, data, ticket, timeoutMs, chunkWanted] { worker->write(data, ticket, timeoutMs, chunkWanted); },
        Qt::QueuedConnection);
#endif

    std::unique_lock lock(shared.mutex);
    const bool finished = shared.writeDone.wait_for(lock, std::chrono::milliseconds(timeoutMs) + kSendGrace,
                                                    [&] { return shared.writesFinished >= ticket; });
    return finished && shared.writesFinished == ticket && shared.lastWriteOk;
}

bool SerialLink::sendText(std::string_view text)
{
    return sendBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0);
}

void SerialLink::deliverReceived(quint64 generation)
{
    // A handler that runs a nested event loop must not start a second batch
    // ahead of the rest of this one: the running loop takes the new bytes too.
    if (generation != m_generation || !m_reader || m_delivering)
        return;
    m_delivering = true;
    const QPointer<SerialLink> self(this);
    const std::shared_ptr<LinkShared> shared = m_reader->shared;
    for (;;) {
        std::vector<LineChunk> batch;
        {
            std::lock_guard lock(shared->mutex);
            batch.swap(shared->chunks);
            if (batch.empty()) {
                shared->deliveryPending = false;
                break;
            }
        }
        for (const LineChunk& chunk : batch) {
            emit lineChunk(chunk);
            // A handler that closed, reopened or deleted the link ends the batch.
            if (!self || generation != m_generation)
                return;
            if (chunk.direction != LineChunk::Direction::Rx)
                continue;
            m_batchReadAt = chunk.at;
            for (const std::uint8_t byte : chunk.bytes) {
                emit byteReceived(byte);
                if (!self || generation != m_generation)
                    return;
            }
        }
    }
    m_delivering = false;
}

void SerialLink::finishDeviceLost(quint64 generation, const QString& reason)
{
    if (generation != m_generation || !m_reader)
        return;
    LinkStatus status = m_reader->opened;
    stopReader();
    status.kind = LinkStatus::Kind::DeviceLost;
    status.reason = reason;
    setStatus(status);
    emit deviceLost();
}

void SerialLink::stopReader()
{
    if (!m_reader)
        return;
    ++m_generation;
    m_delivering = false;
    std::unique_ptr<Reader> reader = std::move(m_reader);
    releaseThread(std::move(reader->thread), *reader->shared);
}

void SerialLink::setStatus(const LinkStatus& status)
{
    m_lastStatus = status;
    emit statusChanged(m_lastStatus);
}
