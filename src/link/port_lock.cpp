#include "link/port_lock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>   // kill
#include <cstdint>
#include <cstdio>    // std::snprintf
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/device_node.h"
#include "link/link_failure.h"
#include "link/port_holder.h"

#include <fcntl.h>
#include <sys/file.h>  // flock
#include <sys/ioctl.h> // TIOCEXCL
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace meter::link {

namespace {

struct LockOwner {
    long pid = 0;
    QString name; ///< the program, where the file or the system says
};

bool processAlive(long pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

/// The owner a UUCP lock file names: the binary form is the PID as a 4-byte
/// integer; the ASCII form is the PID in ten columns and a newline, which
/// minicom follows with its name and user and Qt with its name on a line.
LockOwner readLockFile(const QByteArray& contents)
{
    LockOwner owner;
    // Four bytes of digits, blanks or newlines are text: as a binary PID they
    // would be one far beyond any pid_max.
    const bool ascii = contents.size() != 4 || std::all_of(contents.begin(), contents.end(), [](char c) {
                           return c == ' ' || c == '\n' || (c >= '0' && c <= '9');
                       });
    if (!ascii) {
        std::int32_t pid = 0;
        std::memcpy(&pid, contents.constData(), sizeof pid);
        owner.pid = pid;
        return owner;
    }
    const QList<QByteArray> words = contents.simplified().split(' ');
    bool ok = false;
    owner.pid = words.isEmpty() ? 0 : words.at(0).toLong(&ok);
    if (!ok)
        owner.pid = 0;
    else if (words.size() > 1)
        owner.name = QString::fromLocal8Bit(words.at(1));
    return owner;
}

/// Who holds a flock() on the file, from /proc/locks; 0 when nobody says.
long flockHolder(int fd, const SystemRoots& roots)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 0;
    QFile locks(roots.proc + QStringLiteral("/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", ::major(info.st_dev),
                  ::minor(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 4242 00:19:7 0 EOF"; waiters carry a "->".
    // The size of a /proc file reads as 0, so it is read whole rather than line by line.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 6 && words.at(1) == "FLOCK" && words.at(5) == id)
            return words.at(4).toLong();
    }
    return 0;
}

LinkStatus busy(long pid, const QString& program)
{
    LinkStatus outcome;
    outcome.kind = LinkStatus::Kind::Busy;
    if (pid > 0) {
        outcome.holder = describeHolder(pid, program);
        outcome.holderProgram = program;
    }
    return outcome;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

PortLock::PortLock(const LinkSetup& setup) : m_lockDirectory(setup.lockDirectory), m_roots(setup.roots) {}

PortLock::~PortLock()
{
    release();
}

QString PortLock::lockFileName(const QString& devicePath) const
{
    QString name;
    if (const std::optional<DeviceNode> device = DeviceNode::of(devicePath, m_roots))
        name = device->kernelName;
    if (name.isEmpty()) {
        const QString canonical = QFileInfo(devicePath).canonicalFilePath();
        name = canonical.isEmpty() ? devicePath : canonical;
        if (name.startsWith(QLatin1String("/dev/")))
            name = name.mid(5);
        else
            name = QFileInfo(name).fileName();
    }
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

LinkStatus PortLock::takeLockFile(const QString& devicePath, bool create)
{
    const QString path = QDir(m_lockDirectory).filePath(lockFileName(devicePath));
    const QByteArray encoded = QFile::encodeName(path);
    // Twice at most: once more when another program made its file between our
    // look and our create.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            const LockOwner owner = readLockFile(existing.read(128));
            existing.close();
            // Another link of this program: its flock() decides.
            if (owner.pid == ::getpid())
                return openedOutcome();
            if (processAlive(owner.pid))
                return busy(owner.pid, owner.name.isEmpty() ? processName(owner.pid, m_roots) : owner.name);
            ::unlink(encoded.constData()); // stale: its program is gone
        }
        if (!create)
            return openedOutcome();
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return openedOutcome(); // no lock file where the folder does not let us; flock still holds
        }
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
        const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
        ::close(fd);
        if (written)
            m_ownFile = path;
        else
            ::unlink(encoded.constData());
        return openedOutcome();
    }
    return busy(0, {});
}

LinkStatus PortLock::lockDescriptor(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return openedOutcome();
        const long pid = flockHolder(fd, m_roots);
        return busy(pid, pid > 0 ? processName(pid, m_roots) : QString());
    }
    // Opened through a node of its own (mknod), the device is locked on the
    // kernel's node too, where every other program and link meets the lock.
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode)) {
        const DeviceNode device = DeviceNode::withNumber(::major(opened.st_rdev), ::minor(opened.st_rdev), m_roots);
        const QByteArray kernelNode = QFile::encodeName(device.kernelNodePath(m_roots));
        struct stat node {};
        if (!kernelNode.isEmpty() && ::stat(kernelNode.constData(), &node) == 0 && S_ISCHR(node.st_mode)
            && node.st_rdev == opened.st_rdev && !sameFile(node, opened)) {
            const int nodeFd = ::open(kernelNode.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (nodeFd >= 0 && ::flock(nodeFd, LOCK_EX | LOCK_NB) != 0) {
                const long pid = errno == EWOULDBLOCK ? flockHolder(nodeFd, m_roots) : 0;
                ::close(nodeFd);
                return busy(pid, pid > 0 ? processName(pid, m_roots) : QString());
            }
            m_kernelNodeFd = nodeFd;
        }
    }
    ::ioctl(fd, TIOCEXCL);
    return openedOutcome();
}

void PortLock::nameHolder(LinkStatus& status, const QString& devicePath) const
{
    if (status.kind != LinkStatus::Kind::Busy || !status.holder.isEmpty())
        return;
    const std::optional<DeviceNode> device = DeviceNode::of(devicePath, m_roots);
    if (!device)
        return;
    nameOtherHolder(status, *device, m_roots);
}

void PortLock::unlockDescriptor(int fd)
{
    ::ioctl(fd, TIOCNXCL);
}

void PortLock::release()
{
    if (m_kernelNodeFd >= 0) {
        ::close(m_kernelNodeFd);
        m_kernelNodeFd = -1;
    }
    if (m_ownFile.isEmpty())
        return;
    QFile file(m_ownFile);
    if (file.open(QIODevice::ReadOnly) && readLockFile(file.read(128)).pid == ::getpid()) {
        file.close();
        file.remove();
    }
    m_ownFile.clear();
}

} // namespace meter::link
