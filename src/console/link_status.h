#pragma once

#include <QString>

/// The last thing that happened to the serial link, kept so that the status bar
/// can tell the operator which port and device were meant and why a port failed.
struct LinkStatus {
    /// Flooded: the port is open, but the line brings far more than a meter
    /// can send (failures beside it: link_failure.h).
    enum class Kind { None, Opened, NotFound, Busy, PermissionDenied, OpenFailed, Closed, DeviceLost, Flooded };

    Kind kind = Kind::None;
    int portNumber = 0;
    QString devicePath;
    QString reason;     ///< the system's own words, where it gave any
    QString group;      ///< the group that owns the device (PermissionDenied)
    QString holder;     ///< the program that holds the port, when known (Busy)
    int baudRate = 9600;
    quint64 bytesPerSecond = 0; ///< the most the line brought in a second (Flooded)
    quint64 droppedBytes = 0;   ///< bytes there was no room for (Flooded)

    friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

/// The status-bar line for the event, in Chinese; empty for Kind::None.
QString statusText(const LinkStatus& status);

/// The name of the group that owns the file at path (its number when the group
/// has no name), or an empty string when the file cannot be examined.
QString deviceGroup(const QString& path);
