#pragma once

#include <QString>

#include "link/link_failure.h"

namespace meter::link {

/// Keeps other programs off a serial port while we have it open, in the ways
/// Unix programs agree on: a UUCP lock file in the lock folder (minicom,
/// picocom, Qt programs), flock() on the device, and TIOCEXCL. Two programs on
/// one line would each get part of the other's replies.
///
/// The lock folder is /var/lock; the environment variable
/// METER_SERIAL_LOCK_DIR names another one (tests cannot write /var/lock).
class PortLock {
public:
    PortLock() = default;
    /// Removes our lock file, like release().
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    /// Before the device is opened. A lock file whose process is alive means
    /// busy, naming the program when the file or the process says who it is;
    /// a lock file whose process is gone is removed. With `create`, our own
    /// lock file is made next, where the folder lets us.
    OpenOutcome takeLockFile(const QString& devicePath, bool create);
    /// After the device is opened: flock(LOCK_EX | LOCK_NB) and TIOCEXCL on
    /// its descriptor. Busy, naming the holder when the system knows it.
    OpenOutcome lockDescriptor(int fd);
    /// Before the descriptor closes: TIOCEXCL stays on a device that someone
    /// else keeps open (a pseudo-terminal's far end), so it is lifted.
    static void unlockDescriptor(int fd);
    /// Removes our lock file, if it is still ours.
    void release();

    static QString lockDirectory();
    /// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3.
    static QString lockFileName(const QString& devicePath);

private:
    QString m_ownFile;
};

} // namespace meter::link
