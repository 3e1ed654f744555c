#include "link/link_status.h"

#include <cerrno>  // ERANGE
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <grp.h>       // getgrgid_r
#include <sys/stat.h>  // stat
#include <unistd.h>    // sysconf

#endif

namespace meter::link {

namespace {

// The translation context of the status texts.
class LinkStatusTexts {
    Q_DECLARE_TR_FUNCTIONS(LinkStatus)

public:
    /// A reason the link gave, marked for translation where it is made; the
    /// system's own words have no translation and stay as they are.
    static QString reason(const QString& text) { return tr(text.toUtf8().constData()); }
};

QString cannotOpen(const LinkStatus& status, const QString& why)
{
    return LinkStatusTexts::tr("无法打开 COM%1：%2").arg(status.portNumber).arg(why);
}

QString permissionAdvice(const LinkStatus& status)
{
    if (status.group.isEmpty())
        return LinkStatusTexts::tr("没有权限。请把当前用户加入设备所属的组，然后重新登录");
    // Joining a group that may not read and write the device, or root's own
    // group, would not help: the device itself has to be opened up.
    if (!status.groupMayOpen)
        return LinkStatusTexts::tr("没有权限。需管理员添加 udev 规则：GROUP=\"dialout\" MODE=\"0660\"");
    return LinkStatusTexts::tr("没有权限。请执行 sudo usermod -aG %1 $USER 后重新登录").arg(status.group);
}

} // namespace

QString StatusLine::text() const
{
    return textWithPath(devicePath);
}

QString StatusLine::textWithPath(const QString& elidedPath) const
{
    if (devicePath.isEmpty())
        return message;
    return QStringLiteral("%1 (%2)").arg(message, elidedPath);
}

StatusLine statusLine(const LinkStatus& status)
{
    using Kind = LinkStatus::Kind;
    QString message;
    switch (status.kind) {
    case Kind::None:
        return {};
    case Kind::Opened:
        message = LinkStatusTexts::tr("COM%1 已打开，%2 8N1").arg(status.portNumber).arg(status.baudRate);
        break;
    case Kind::NotFound:
        message = cannotOpen(status, LinkStatusTexts::tr("设备不存在"));
        break;
    case Kind::Busy:
        if (status.holder.isEmpty())
            message = cannotOpen(status, LinkStatusTexts::tr("端口被其他程序占用"));
        else
            message = cannotOpen(status, LinkStatusTexts::tr("端口被其他程序占用：%1").arg(status.holder));
        break;
    case Kind::PermissionDenied:
        message = cannotOpen(status, permissionAdvice(status));
        break;
    case Kind::OpenFailed:
        message = cannotOpen(status, status.reason.isEmpty() ? LinkStatusTexts::tr("原因不明") : LinkStatusTexts::reason(status.reason));
        break;
    case Kind::Closed:
        message = LinkStatusTexts::tr("COM%1 已关闭").arg(status.portNumber);
        break;
    case Kind::DeviceLost:
        if (status.reason.isEmpty())
            message = LinkStatusTexts::tr("COM%1 设备已断开").arg(status.portNumber);
        else
            message = LinkStatusTexts::tr("COM%1 设备已断开：%2").arg(status.portNumber).arg(LinkStatusTexts::reason(status.reason));
        break;
    case Kind::Flooded:
        // Sizes as "126.5 MB": the counts of a flood run to nine digits.
        message = LinkStatusTexts::tr("COM%1 数据量远超仪表所能发送：每秒 %2，已丢弃 %3")
                      .arg(status.portNumber)
                      .arg(QLocale().formattedDataSize(static_cast<qint64>(status.bytesPerSecond), 1,
                                                       QLocale::DataSizeTraditionalFormat),
                           QLocale().formattedDataSize(static_cast<qint64>(status.droppedBytes), 1,
                                                       QLocale::DataSizeTraditionalFormat));
        break;
    }
    return {message, status.devicePath};
}

QString statusText(const LinkStatus& status)
{
    return statusLine(status).text();
}

QString deviceGroup(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
    struct group entry {};
    struct group* found = nullptr;
    // A group with many members needs a bigger buffer than sysconf suggests.
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(info.st_gid);
#else
    Q_UNUSED(path);
    return {};
#endif
}

bool deviceGroupMayOpen(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const auto readWrite = static_cast<mode_t>(S_IRGRP | S_IWGRP);
    return info.st_gid != 0 && (info.st_mode & readWrite) == readWrite;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace meter::link
