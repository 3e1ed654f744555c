#pragma once

#include <optional>

#include <QString>

#include "link/link_setup.h"

namespace meter::link {

/// A character device as the kernel knows it, found by its number (st_rdev),
/// so that every node and every link of one device give the same answers.
struct DeviceNode {
    unsigned major = 0;
    unsigned minor = 0;
    /// As the kernel names it, "ttyUSB0", "pts/3"; empty when it does not say.
    QString kernelName;
    /// <sys>/dev/char/MAJOR:MINOR, where the tree has it: the device's attributes.
    QString sysDirectory;

    /// The device behind `path` (links followed); none for anything that is no
    /// character device.
    static std::optional<DeviceNode> of(const QString& path, const SystemRoots& roots);
    /// The device with this number.
    static DeviceNode withNumber(unsigned major, unsigned minor, const SystemRoots& roots);

    /// A Unix98 pseudo-terminal's slave, as the kernel names it.
    bool isPseudoTerminal() const { return kernelName.startsWith(QLatin1String("pts/")); }

    /// <dev>/kernelName: the node udev made, the one every program opens by.
    QString kernelNodePath(const SystemRoots& roots) const;
};

/// An FTDI adapter's latency timer: how long the chip holds a few received
/// bytes before it sends them over USB.
struct LatencyTimer {
    int milliseconds = 0;
    /// The file to write 1 into, as the fix names it.
    QString file;
};

/// The latency timer of the device, where it is an FTDI adapter (only FTDI's
/// driver, ftdi_sio, has the attribute); none for any other device.
std::optional<LatencyTimer> ftdiLatencyTimer(const DeviceNode& device, const SystemRoots& roots);

/// The product string of the USB device a tty belongs to ("FT232R USB UART"),
/// from the attributes of the tty's parents in sysfs; empty when it is no USB
/// device or names no product.
QString usbProduct(const QString& ttyName, const SystemRoots& roots);

} // namespace meter::link
