#pragma once

#include <QString>

#include "link/link_setup.h"
#include "link/link_status.h"

namespace meter::link {

/// Keeps other programs off a serial port while we have it open, in the ways
/// Unix programs agree on: a UUCP lock file in the lock folder (minicom,
/// picocom, Qt programs), flock() on the device, and TIOCEXCL. Two programs on
/// one line would each get part of the other's replies.
///
/// All three follow the device, not the name it was opened by: the lock file
/// is named after the kernel's name for the device's number, and flock() is
/// taken on the kernel's node as well when the port was opened through
/// another node of the same device (made with mknod), so every link and every
/// node of one adapter meet the same locks.
class PortLock {
public:
    explicit PortLock(const LinkSetup& setup);
    /// Removes our lock file, like release().
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    /// Before the device is opened. A lock file whose process is alive means
    /// busy, naming the program when the file or the process says who it is;
    /// a lock file whose process is gone is removed. With `create`, our own
    /// lock file is made next, where the folder lets us.
    LinkStatus takeLockFile(const QString& devicePath, bool create);
    /// After the device is opened: flock(LOCK_EX | LOCK_NB) and TIOCEXCL on
    /// its descriptor. Busy, naming the holder when the system knows it.
    LinkStatus lockDescriptor(int fd);
    /// A busy status that names nobody yet gets the process that has the
    /// device open (ModemManager, brltty), where one can be found.
    void nameHolder(LinkStatus& status, const QString& devicePath) const;
    /// Before the descriptor closes: TIOCEXCL stays on a device that someone
    /// else keeps open (a pseudo-terminal's far end), so it is lifted; the
    void unlockDescriptor(int fd);
    /// Removes our lock file, if it is still ours, and lets go of the kernel's node.
    void release();

    /// "LCK..ttyUSB0" for /dev/ttyUSB0 and every other name of that device,
    /// "LCK..pts_3" for /dev/pts/3.
    QString lockFileName(const QString& devicePath) const;

private:
    QString m_lockDirectory;
    SystemRoots m_roots;
    QString m_ownFile;
    int m_kernelNodeFd = -1; ///< the kernel's node, held when the port was opened by another
};

} // namespace meter::link
