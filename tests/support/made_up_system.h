#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "link/link_setup.h"

/// A made-up system in a folder of its own: sys/, dev/ and proc/ standing in
/// for the system's (METER_SYSTEM_ROOT names such a folder), and locks/ for the
/// UUCP lock files.
class MadeUpSystem {
public:
    MadeUpSystem();

    bool isValid() const { return m_dir.isValid(); }
    /// The folder that holds sys/, dev/, proc/ and locks/.
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    /// The test's own link setup with this system's roots and lock folder.
    meter::link::LinkSetup setup() const;

    /// Writes `contents` to the file, making its folders.
    bool write(const QString& relative, const QByteArray& contents) const;
    /// A symbolic link at `relative` to `target` (as given: relative or absolute).
    bool link(const QString& target, const QString& relative) const;
    /// A USB tty as sysfs shows it: its device folder under a USB device with
    /// `product`, reached from class/tty/NAME/device and, for the device
    /// number, from dev/char/MAJOR:MINOR; an FTDI port's `latency` timer
    /// where one is given.
    bool addUsbTty(const QString& name, const QString& product, const QByteArray& latency = {},
                   std::optional<std::pair<unsigned, unsigned>> number = std::nullopt) const;
    /// A process in proc/: its comm (none when `program` is empty) and, as
    /// fd/3, fd/4, ..., links to the files it has open.
    bool addProcess(long pid, const QString& program, const QStringList& openFiles) const;

private:
    QTemporaryDir m_dir;
};

/// The device number of the node at `device` (links followed); 0:0 when none.
std::pair<unsigned, unsigned> deviceNumberOf(const QString& device);
