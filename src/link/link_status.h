#pragma once

#include <QString>

namespace meter::link {

/// The last thing that happened to the serial link, kept so that the status bar
/// can tell the operator which port and device were meant and why a port failed.
/// A reader's open() answers with one too, of the kind and the reasons alone;
/// the link adds the port, the device and the rate.
struct LinkStatus {
    /// Flooded: the port is open, but the line brings far more than a meter
    /// can send (failures beside it: link_failure.h). AdapterLatency: just
    /// opened, on an FTDI adapter whose latency timer cuts replies into pieces.
    /// SharedPort: just opened, but another process has the device open too
    /// (ModemManager probing it without a lock), whose writes garble the line.
    enum class Kind {
        None,
        Opened,
        NotFound,
        Busy,
        PermissionDenied,
        OpenFailed,
        Closed,
        DeviceLost,
        Flooded,
        AdapterLatency,
        SharedPort
    };

    Kind kind = Kind::None;
    int portNumber = 0;
    QString devicePath;
    QString reason;     ///< the system's own words, where it gave any
    QString group;      ///< the group that owns the device (PermissionDenied)
    QString holder;     ///< the program that holds the port, when known (Busy, SharedPort)
    QString holderProgram; ///< that program's own name alone, for the advice that fits it (Busy, SharedPort)
    /// Whether members of that group may read and write the device, so that
    /// joining it would help (PermissionDenied).
    bool groupMayOpen = false;
    int baudRate = 9600;
    quint64 bytesPerSecond = 0; ///< the most the line brought in a second (Flooded)
    quint64 droppedBytes = 0;   ///< bytes there was no room for (Flooded)
    int latencyMs = 0;          ///< the adapter's latency timer (AdapterLatency)
    QString latencyFile;        ///< where it is set (AdapterLatency)

    bool opened() const { return kind == Kind::Opened; }

    friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

/// A status-bar message: what happened, then the device it happened to. A
/// long device path (/dev/serial/by-id/...) is the part that may be shortened.
struct StatusLine {
    QString message;
    QString devicePath;

    /// "message (devicePath)"; the message alone without a path.
    QString text() const;
    /// As text(), with the path elided in the middle to `elidedPath`.
    QString textWithPath(const QString& elidedPath) const;
};

/// The status-bar line for the event, in the current language; empty for Kind::None.
StatusLine statusLine(const LinkStatus& status);
QString statusText(const LinkStatus& status);

/// The name of the group that owns the file at path (its number when the group
/// has no name), or an empty string when the file cannot be examined.
QString deviceGroup(const QString& path);

/// Whether the group that owns the file at path may read and write it and is
/// not root's own group: then joining that group gives access.
bool deviceGroupMayOpen(const QString& path);

} // namespace meter::link
