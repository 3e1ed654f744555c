#pragma once

#include <QString>

/// The last thing that happened to the serial link, kept so that the status bar
/// can tell the operator which port and device were meant and why a port failed.
struct LinkStatus {
    enum class Kind { None, Opened, NotFound, Busy, PermissionDenied, OpenFailed, Closed, DeviceLost };

    Kind kind = Kind::None;
    int portNumber = 0;
    QString devicePath;
    QString reason;     ///< the system's own words, where it gave any
    QString group;      ///< the group that owns the device (PermissionDenied)
    int baudRate = 9600;

    friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

/// The status-bar line for the event, in Chinese; empty for Kind::None.
QString statusText(const LinkStatus& status);

/// The name of the group that owns the file at path (its number when the group
/// has no name), or an empty string when the file cannot be examined.
QString deviceGroup(const QString& path);
