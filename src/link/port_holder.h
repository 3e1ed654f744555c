#pragma once

#include <optional>

#include <QString>

#include "link/device_node.h"
#include "link/link_status.h"

namespace meter::link {

/// A process that has a device open.
struct PortHolder {
    long pid = 0;
    QString program; ///< its name (comm), empty when it cannot be read
};

/// The first process other than `ownPid` with the device open, from the
/// descriptors in <proc>/PID/fd; none when no process there has it (or they
/// cannot be read: another user's are closed to us).
std::optional<PortHolder> findPortHolder(const DeviceNode& device, const SystemRoots& roots, long ownPid);

/// Names in `status` (holder, holderProgram) the first process other than
/// this one with the device open; false, leaving it as it was, when none is.
bool nameOtherHolder(LinkStatus& status, const DeviceNode& device, const SystemRoots& roots);

/// "ModemManager（进程 812）", or "进程 812" when its name is not known.
QString describeHolder(long pid, const QString& program);

/// The name <proc>/PID/comm gives; empty when there is none.
QString processName(long pid, const SystemRoots& roots);

} // namespace meter::link
