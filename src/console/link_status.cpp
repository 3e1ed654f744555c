/*
 * Turns the latest state of a serial link into one line of Chinese status text, and looks up the
 * group that owns a device file. Neither job keeps state: the text is built from the fields of the
 * status passed in, with the failure kinds sharing one prefix and adding their reason. The text
 * uses the group name already stored in the status and does not touch the file system itself.
 */
#include "link_status.h"

#include <cerrno>  // ERANGE
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <grp.h>       // getgrgid_r
#include <sys/stat.h>  // stat
#include <unistd.h>    // sysconf
#endif

namespace {

/// "COM3 (/dev/ttyUSB2)": the operator's port name with the device it means.
QString portAndDevice(const LinkStatus& status)
{
    return QStringLiteral("COM%1 (%2)").arg(status.portNumber).arg(status.devicePath);
}

// One arg() call with both values fills %1 and %2 in a single pass, so a percent sign followed by
// a digit inside the device path is not taken for a place marker.
QString cannotOpen(const LinkStatus& status, const QString& why)
{
    return QStringLiteral("无法打开 %1：%2").arg(portAndDevice(status), why);
}

} // namespace

QString statusText(const LinkStatus& status)
{
    using Kind = LinkStatus::Kind;
    // There is no default label, so a compiler that checks enum switches can report a kind added
    // without a text. The return after the switch covers values outside the enumerators.
    switch (status.kind) {
    case Kind::None:
        return {};
    case Kind::Opened:
        return QStringLiteral("%1 已打开，%2 8N1").arg(portAndDevice(status)).arg(status.baudRate);
    case Kind::NotFound:
        return cannotOpen(status, QStringLiteral("设备不存在"));
    case Kind::Busy:
        if (status.holder.isEmpty())
            return cannotOpen(status, QStringLiteral("端口被其他程序占用"));
        return cannotOpen(status, QCoreApplication::translate("LinkStatus", "端口被其他程序占用：%1").arg(status.holder));
    case Kind::PermissionDenied:
        if (status.group.isEmpty())
            return cannotOpen(status, QStringLiteral("没有权限。请把当前用户加入设备所属的组，然后重新登录"));
        // %1 stands twice and one arg() fills both, so a group "dialout" appears in the sentence
        // and in the command.
        return cannotOpen(status, QStringLiteral("没有权限。请把当前用户加入设备所属的组 %1"
                                                 "（sudo usermod -aG %1 $USER），然后重新登录")
                                      .arg(status.group));
    case Kind::OpenFailed:
        return cannotOpen(status, status.reason.isEmpty() ? QStringLiteral("原因不明") : status.reason);
    case Kind::Closed:
        return QStringLiteral("%1 已关闭").arg(portAndDevice(status));
    case Kind::DeviceLost:
        if (status.reason.isEmpty())
            return QStringLiteral("%1 设备已断开").arg(portAndDevice(status));
        return QStringLiteral("%1 设备已断开：%2").arg(portAndDevice(status), status.reason);
    case Kind::Flooded:
        return QCoreApplication::translate("LinkStatus",
                                           "%1 线路送来的数据远多于仪表所能发送的：每秒多达 %2 字节，已丢弃 %3 字节")
            .arg(portAndDevice(status))
            .arg(status.bytesPerSecond)
            .arg(status.droppedBytes);
    }
    return {};
}

QString deviceGroup(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report; 1024 bytes are used then. On ERANGE the
    // size doubles, 1024, 2048 and so on to 1048576, where one last attempt is made.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
    struct group entry {};
    struct group* found = nullptr;
    // A group with many members needs a bigger buffer than sysconf suggests.
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // gr_name points into buffer, so it is copied into a QString before the buffer goes. A null
    // found, for a group without an entry or a failed lookup, falls through to the number.
    if (found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(info.st_gid);
#else
    Q_UNUSED(path);
    return {};
#endif
}
