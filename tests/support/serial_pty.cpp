/*
 * Opens both ends of a pseudo-terminal without blocking: bytes go through the master, while the
 * slave descriptor sets the line's mode and tells how much is unread. read and waitUntilSlaveHolds
 * fix their deadline on entry and look again until it expires. hangUp marks the master -1, so the
 * destructor can call it again after a test has.
 */
#include "serial_pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <span>
#include <thread>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/write_all.h"

SerialPty::SerialPty()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The slave can be opened only once it is granted and unlocked. Any failure returns early with
    // m_slave at -1, which isValid reports.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    m_slave = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0)
        return;
    // Raw mode stops the terminal driver from echoing bytes, translating line ends or acting on
    // control characters, any of which would spoil binary frames.
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
}

SerialPty::~SerialPty()
{
    if (m_slave >= 0)
        ::close(m_slave);
    hangUp();
}

bool SerialPty::write(const QByteArray& bytes, int timeoutMs)
{
    const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()));
    using meter::link::WriteCall;
    return meter::link::writeAllWithin(m_master, all, std::chrono::milliseconds(timeoutMs), WriteCall::Write) == 0;
}

QByteArray SerialPty::read(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray bytes;
    while (bytes.size() < count) {
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(count - bytes.size())));
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        // EAGAIN means that the line is empty for now and leads on to the poll; other errors end
        // the read with what has come.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        pollfd line{m_master, POLLIN, 0};
        if (deadline.hasExpired() || ::poll(&line, 1, static_cast<int>(deadline.remainingTime())) == 0)
            break;
    }
    return bytes;
}

int SerialPty::unreadBySlave() const
{
    // Master output passes through a kernel work queue before the slave can
    // read it; a poll on the slave pushes it through, so the count is current.
    pollfd line{m_slave, POLLIN, 0};
    ::poll(&line, 1, 0);
    int count = 0;
    // A failed query gives -1, which matches no real count, so waitUntilSlaveHolds goes on until
    // its deadline.
    return ::ioctl(m_slave, FIONREAD, &count) == 0 ? count : -1;
}

bool SerialPty::waitUntilSlaveHolds(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The count must match exactly: with 8 wanted, 10 unread bytes keep it waiting until a reader
    // takes two.
    while (unreadBySlave() != count) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SerialPty::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

int serialReaderThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread that ends after the listing fails to open here and is not counted. The kernel
        // ends comm with a newline, hence the trim.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "serial-reader")
            ++count;
    }
    return count;
}
