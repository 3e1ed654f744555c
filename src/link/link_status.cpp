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

/// "COM3", or the device itself when the port was given by its path (as
/// meter-log's --port /dev/ttyUSB7): a made-up COM1 would name a port the
/// operator never chose.
QString portName(const LinkStatus& status)
{
    return status.portNumber > 0 ? QStringLiteral("COM%1").arg(status.portNumber) : status.devicePath;
}

QString cannotOpen(const LinkStatus& status, const QString& why)
{
    return LinkStatusTexts::tr("无法打开 %1：%2").arg(portName(status)).arg(why);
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

/// What to do about a port that a desktop service keeps: ModemManager probes
/// every new serial adapter for a modem, brltty takes CH340 and CP210x
/// adapters for Braille displays.
QString holderAdvice(const QString& program)
{
    if (program == QLatin1String("ModemManager"))
        return LinkStatusTexts::tr("ModemManager 在探测此端口：安装本程序的 udev 规则让它不碰串口适配器，或执行 sudo systemctl stop ModemManager");
    if (program.startsWith(QLatin1String("brltty")))
        return LinkStatusTexts::tr("盲文显示服务 brltty 占用了此适配器：执行 sudo apt remove brltty，或 sudo systemctl mask brltty-udev.service 后重新插上");
    return {};
}

/// `text`, followed by what to do about the holder where there is advice for it.
QString withHolderAdvice(const QString& text, const LinkStatus& status)
{
    const QString advice = holderAdvice(status.holderProgram);
    return advice.isEmpty() ? text : LinkStatusTexts::tr("%1。%2").arg(text, advice);
}

QString busyReason(const LinkStatus& status)
{
    if (status.holder.isEmpty())
        return LinkStatusTexts::tr("端口被其他程序占用");
    return withHolderAdvice(LinkStatusTexts::tr("端口被其他程序占用：%1").arg(status.holder), status);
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
        message = LinkStatusTexts::tr("%1 已打开，%2 8N1").arg(portName(status)).arg(status.baudRate);
        break;
    case Kind::NotFound:
        message = cannotOpen(status, LinkStatusTexts::tr("设备不存在"));
        break;
    case Kind::Busy:
        message = cannotOpen(status, busyReason(status));
        break;
    case Kind::PermissionDenied:
        message = cannotOpen(status, permissionAdvice(status));
        break;
    case Kind::OpenFailed:
        message = cannotOpen(status, status.reason.isEmpty() ? LinkStatusTexts::tr("原因不明") : LinkStatusTexts::reason(status.reason));
        break;
    case Kind::Closed:
        message = LinkStatusTexts::tr("%1 已关闭").arg(portName(status));
        break;
    case Kind::DeviceLost:
        if (status.reason.isEmpty())
            message = LinkStatusTexts::tr("%1 设备已断开").arg(portName(status));
        else
            message = LinkStatusTexts::tr("%1 设备已断开：%2").arg(portName(status)).arg(LinkStatusTexts::reason(status.reason));
        break;
    case Kind::Flooded:
        // Sizes as "126.5 MB": the counts of a flood run to nine digits.
        message = LinkStatusTexts::tr("%1 数据量远超仪表所能发送：每秒 %2，已丢弃 %3")
                      .arg(portName(status))
                      .arg(QLocale().formattedDataSize(static_cast<qint64>(status.bytesPerSecond), 1,
                                                       QLocale::DataSizeTraditionalFormat),
                           QLocale().formattedDataSize(static_cast<qint64>(status.droppedBytes), 1,
                                                       QLocale::DataSizeTraditionalFormat));
        break;
    case Kind::AdapterLatency:
        message = LinkStatusTexts::tr("%1 是 FTDI 适配器，延迟计时器为 %2 ms，回复会被切成几段：请安装本程序的 udev 规则，"
                                      "或执行 echo 1 | sudo tee %3")
                      .arg(portName(status))
                      .arg(status.latencyMs)
                      .arg(status.latencyFile);
        break;
    case Kind::SharedPort:
        message = withHolderAdvice(LinkStatusTexts::tr("%1 已打开，但 %2 也打开了此端口，它发出的数据会打乱通信")
                                       .arg(portName(status), status.holder),
                                   status);
        break;
    }
    // Named by its path already, the device is not said twice.
    return {message, status.portNumber > 0 ? status.devicePath : QString()};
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
