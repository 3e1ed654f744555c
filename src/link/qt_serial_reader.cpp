#include "link/qt_serial_reader.h"

#include <cerrno>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>

#include "link/reader_channel.h"

#if defined(Q_OS_UNIX)
#include <poll.h>

#endif

namespace meter::link {

QtSerialReader::QtSerialReader(ReaderChannel& channel, const LinkSetup& setup)
    : m_channel(channel)
#if defined(Q_OS_UNIX)
      ,
      m_lock(setup)
#endif
{
    Q_UNUSED(setup);
}

QtSerialReader::~QtSerialReader() = default;

LinkStatus QtSerialReader::open(const QString& path, int baudRate)
{
#if defined(Q_OS_UNIX)
    // Qt takes a lock file of its own, but removes one in another program's
    // format as stale even while that program lives: ours looks first.
    LinkStatus locked = m_lock.takeLockFile(path, false);
    if (!locked.opened())
        return locked;
#endif
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(path);
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        LinkStatus::Kind kind = LinkStatus::Kind::OpenFailed;
        if (m_port->error() == QSerialPort::DeviceNotFoundError)
            kind = LinkStatus::Kind::NotFound;
        else if (m_port->error() == QSerialPort::PermissionError)
            kind = permissionFailureKind(path);
        LinkStatus outcome = failure(kind, m_port->errorString(), path);
        m_port.reset();
#if defined(Q_OS_UNIX)
        m_lock.nameHolder(outcome, path);
#endif
        return outcome;
    }
#if defined(Q_OS_UNIX)
    // Qt sets TIOCEXCL; flock() keeps out the programs that use only that.
    LinkStatus held = m_lock.lockDescriptor(static_cast<int>(m_port->handle()));
    if (!held.opened()) {
        m_port.reset();
        m_lock.nameHolder(held, path);
        return held;
    }
#endif
    // A device without modem lines (a pseudo-terminal) refuses them; the line
    // works without, so that is no reason to fail. A listener lowers DTR and
    // RTS, which the open raised.
    const bool listenOnly = m_channel.listenOnly();
    m_port->setRequestToSend(!listenOnly);
    if (listenOnly)
        m_port->setDataTerminalReady(false);
    m_port->clearError();
    const QSerialPort::PinoutSignals pins = m_port->pinoutSignals();
    if (m_port->error() == QSerialPort::NoError)
        m_channel.setModemLines({pins.testFlag(QSerialPort::RequestToSendSignal),
                                 pins.testFlag(QSerialPort::DataTerminalReadySignal), true});
    else
        m_channel.setModemLines({!listenOnly, !listenOnly, false});
    m_port->clearError();
    m_port->clear();
    QObject::connect(m_port.get(), &QSerialPort::readyRead, m_port.get(), [this] { readAvailable(); });
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, m_port.get(),
                     [this](QSerialPort::SerialPortError error) { handleError(error); });
    return openedOutcome();
}

void QtSerialReader::serve()
{
    QEventLoop loop;
    QObject target;
    {
        std::lock_guard lock(m_wakeMutex);
        m_loop = &loop;
        m_wakeTarget = &target;
    }
    takeWork(); // a write or a stop posted before the loop ran
    if (!m_channel.stopRequested())
        loop.exec();
    {
        std::lock_guard lock(m_wakeMutex);
        m_wakeTarget = nullptr;
        m_loop = nullptr;
    }
    closePort();
}

void QtSerialReader::wake()
{
    std::lock_guard lock(m_wakeMutex);
    if (m_wakeTarget)
        QMetaObject::invokeMethod(m_wakeTarget, [this] { takeWork(); }, Qt::QueuedConnection);
}

void QtSerialReader::takeWork()
{
    if (m_channel.stopRequested()) {
        if (m_loop)
            m_loop->quit();
        return;
    }
    write();
}

void QtSerialReader::write()
{
    ReaderChannel::Write request;
    if (!m_channel.takeWrite(request))
        return;
    bool written = false;
    if (m_port && m_port->isOpen()) {
        // Bytes the device has for us now are read first and go to the UI
        // thread, whether or not the event loop came round to them yet; what
        // it still holds after that belongs to an earlier exchange.
        m_port->waitForReadyRead(0);
        readAvailable();
        m_port->clear();
        const auto size = static_cast<qint64>(request.bytes.size());
        written = m_port->write(reinterpret_cast<const char*>(request.bytes.data()), size) == size;
        const QDeadlineTimer deadline(request.timeoutMs);
        while (written && m_port->bytesToWrite() > 0)
            written = m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        if (!written)
            m_port->clear(QSerialPort::Output); // nothing of a failed send goes out later
    }
    if (written && request.chunkWanted)
        m_channel.pushWritten(ReaderChannel::stamped(protocol::LineChunk::Direction::Tx, request.bytes.data(), request.bytes.size()));
    m_channel.finishWrite(request.ticket, written);
}

void QtSerialReader::readAvailable()
{
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        m_channel.pushRead(
            ReaderChannel::stamped(protocol::LineChunk::Direction::Rx, bytes.constData(), static_cast<std::size_t>(bytes.size())),
            true);
}

void QtSerialReader::handleError(int error)
{
    switch (error) {
    case QSerialPort::ResourceError:
        loseDevice(m_port->errorString());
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

bool QtSerialReader::lineHungUp() const
{
#if defined(Q_OS_UNIX)
    // An empty read on a live line (input discarded between the wake-up and
    // the read) is harmless; only a hang-up or a dead descriptor counts.
    pollfd line{static_cast<int>(m_port->handle()), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return errno != EINTR;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

void QtSerialReader::loseDevice(const QString& reason)
{
    if (m_lost)
        return;
    m_lost = true;
    // Closing from inside Qt's error report would delete the notifier that
    // is reporting; the queued close runs on the next turn of the loop.
    QMetaObject::invokeMethod(
        m_port.get(),
        [this, reason] {
            m_port->close();
            m_channel.reportLoss(reason.toStdString());
            if (m_loop)
                m_loop->quit();
        },
        Qt::QueuedConnection);
}

void QtSerialReader::closePort()
{
    if (!m_port)
        return;
#if defined(Q_OS_UNIX)
    if (m_port->isOpen())
        m_lock.unlockDescriptor(static_cast<int>(m_port->handle()));
    m_lock.release();
#endif
    m_port.reset();
}

} // namespace meter::link
