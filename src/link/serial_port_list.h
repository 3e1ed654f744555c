#pragma once

#include <vector>

#include <QString>

#include "link/link_setup.h"

namespace meter::link {

/// A serial adapter present on this machine, as a list of ports shows it.
struct SerialPortEntry {
    /// The name to open and to store: the adapter's /dev/serial/by-id/ name
    /// where udev made one (it stays the same when the adapter comes back
    /// under another ttyUSB number), else its node.
    QString path;
    /// The kernel's node, /dev/ttyUSB0.
    QString node;
    /// The USB product string, "FT232R USB UART"; empty when none.
    QString product;

    /// "FT232R USB UART (/dev/ttyUSB0)", or the node alone.
    QString label() const;

    friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

/// The serial adapters present: each one udev named in <dev>/serial/by-id,
/// and each USB tty (ttyUSB*, ttyACM*) in <sys>/class/tty that has no such
/// name; one entry a device, in the order of their nodes.
std::vector<SerialPortEntry> listSerialPorts(const SystemRoots& roots);

/// The name to store for a device the operator chose: its by-id name where it
/// has one, else `path` as it is (a URL, a node without one).
QString stablePortName(const QString& path, const SystemRoots& roots);

} // namespace meter::link
