#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "link/reader_choice.h"

namespace meter::link {

/// Where the link finds the system's own files. Tests point each at a made-up
/// tree of their own; nothing in the link reads the real ones by another way.
struct SystemRoots {
    QString sys = QStringLiteral("/sys");   ///< the devices' numbers, names, drivers, FTDI latency timers
    QString dev = QStringLiteral("/dev");   ///< device nodes and serial/by-id
    QString proc = QStringLiteral("/proc"); ///< which process holds a port

    /// FOLDER/sys, FOLDER/dev and FOLDER/proc: a whole made-up system in one folder.
    static SystemRoots under(const QString& folder);
};

/// How the link runs on this machine, settled once at start-up by the program
/// and handed to every link it makes.
struct LinkSetup {
    ReaderKind reader = defaultReaderKind();
    /// Where the UUCP lock files go.
    QString lockDirectory = QStringLiteral("/var/lock");
    SystemRoots roots;

    /// METER_SERIAL_READER=posix or =qt picks the reader (POSIX on Unix
    /// without it; off Unix always Qt's), METER_SERIAL_LOCK_DIR another lock
    /// folder (tests cannot write /var/lock), METER_SYSTEM_ROOT a folder whose
    /// sys/, dev/ and proc/ stand in for the system's (the programs' own
    /// tests, a packager's check in a build root).
    static LinkSetup fromEnvironment(const QProcessEnvironment& environment);
};

} // namespace meter::link
