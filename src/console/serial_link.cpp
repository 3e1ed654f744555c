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

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSerialPort>
#include <QThread>

#include "port_resolver.h"

#if defined(Q_OS_UNIX)
#include <fcntl.h>   // AT_FDCWD, AT_EACCESS
#include <poll.h>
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

QString hangUpReason()
{
    return QStringLiteral("线路已挂断");
}

/// What the reader thread and the UI thread share during one open. The hooks
/// are set by the link and cleared when it lets go of the reader; the reader
/// calls them only under the mutex, so it never reaches a link that is gone.
struct LinkShared {
    std::mutex mutex;
    QByteArray received;            ///< read from the device, not yet delivered
    bool deliveryPending = false;   ///< a delivery is queued on the UI thread or running
    std::function<void()> wakeUi;
    std::function<void(const QString& reason)> reportLoss;

    std::condition_variable writeDone;
    quint64 writesFinished = 0;     ///< ticket of the last write the reader finished
    bool lastWriteOk = false;
};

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
        connect(&m_port, &QSerialPort::readyRead, this, &PortWorker::readAvailable);
        connect(&m_port, &QSerialPort::errorOccurred, this, &PortWorker::handleError);
        return {true, QSerialPort::NoError, {}};
    }

    void write(const QByteArray& bytes, quint64 ticket, int timeoutMs)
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
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->wakeUi)
            return;
        // A copy, not a share: the buffer then belongs to one thread at a time.
        m_shared->received.append(bytes.constData(), bytes.size());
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
};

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
        if (outcome.opened)
            exec();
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
        shared.received.clear();
    }
    thread->quit();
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

SerialLink::SerialLink(QObject* parent) : QObject(parent) {}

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

bool SerialLink::sendBytes(std::span<const std::uint8_t> bytes)
{
    if (!m_reader)
        return false;
    if (bytes.empty())
        return true;

    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const qint64 count = static_cast<qint64>(bytes.size());
    const int timeoutMs = static_cast<int>(std::min<qint64>(kLineTimeoutMs * count + kLineTimeoutMs, INT_MAX / 2));
    const quint64 ticket = ++m_reader->writesRequested;
    PortWorker* worker = m_reader->worker;
    QMetaObject::invokeMethod(
        worker, [worker, data, ticket, timeoutMs] { worker->write(data, ticket, timeoutMs); }, Qt::QueuedConnection);

    LinkShared& shared = *m_reader->shared;
    std::unique_lock lock(shared.mutex);
    const bool finished = shared.writeDone.wait_for(lock, std::chrono::milliseconds(timeoutMs) + kSendGrace,
                                                    [&] { return shared.writesFinished >= ticket; });
    return finished && shared.writesFinished == ticket && shared.lastWriteOk;
}

bool SerialLink::sendText(std::string_view text)
{
    return sendBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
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
        QByteArray batch;
        {
            std::lock_guard lock(shared->mutex);
            batch.swap(shared->received);
            if (batch.isEmpty()) {
                shared->deliveryPending = false;
                break;
            }
        }
        for (const char byte : std::as_const(batch)) {
            emit byteReceived(static_cast<quint8>(byte));
            // A handler that closed, reopened or deleted the link ends the batch.
            if (!self || generation != m_generation)
                return;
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
