/*
 * Finds another process that has a device open by walking the process folders under the given proc
 * root, and words the result for a status. nameOtherHolder() runs the search with this program's
 * own PID left out, then fills the status from what it found. Nothing is kept between calls, so an
 * answer is a snapshot: the process may close the device or exit right after.
 */
#include "link/port_holder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace meter::link {

std::optional<PortHolder> findPortHolder(const DeviceNode& device, const SystemRoots& roots, long ownPid)
{
    const QDir proc(roots.proc);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const long pid = entry.toLong(&isPid);
        // Non-numeric names are not processes; "self" in particular would lead back to our own
        // descriptors.
        if (!isPid || pid == ownPid)
            continue;
        const QDir descriptors(proc.filePath(entry + QStringLiteral("/fd")));
        // QDir::System is needed because Qt lists device files only with it.
        for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // stat() follows the descriptor's link to what it has open.
            struct stat info {};
            if (::stat(QFile::encodeName(descriptors.filePath(fd)).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
                continue;
            // Numbers are compared, not paths, so a device opened through another node or link
            // still matches.
            if (::major(info.st_rdev) == device.major && ::minor(info.st_rdev) == device.minor)
                return PortHolder{pid, processName(pid, roots)};
        }
    }
    return std::nullopt;
}

bool nameOtherHolder(LinkStatus& status, const DeviceNode& device, const SystemRoots& roots)
{
    const std::optional<PortHolder> holder = findPortHolder(device, roots, QCoreApplication::applicationPid());
    if (!holder)
        return false;
    status.holder = describeHolder(holder->pid, holder->program);
    status.holderProgram = holder->program;
    return true;
}

QString describeHolder(long pid, const QString& program)
{
    // The texts keep the context they were first translated in.
    if (program.isEmpty())
        return QCoreApplication::translate("PortLock", "进程 %1").arg(pid);
    return QCoreApplication::translate("PortLock", "%1（进程 %2）").arg(program).arg(pid);
}

QString processName(long pid, const SystemRoots& roots)
{
    QFile comm(QStringLiteral("%1/%2/comm").arg(roots.proc).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends comm with a newline, which trimmed() drops.
    return QString::fromLocal8Bit(comm.read(256).trimmed());
}

} // namespace meter::link
