/*
 * Finds out what a tty is from its device number and sysfs. A path is resolved to major and minor,
 * these lead to the sysfs directory and the kernel's name, and the latency timer is then looked up
 * from both. The sys and dev roots are passed in, so the lookups can run on another tree. What
 * cannot be read comes back as an empty or missing value, not as an error.
 */
#include "link/device_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace meter::link {

namespace {

/// Unix98 pseudo-terminal slaves: majors 136 to 143, 256 minors each. devpts
/// puts them in no sysfs tree, so their names come from the number.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;
constexpr unsigned kMinorsPerMajor = 256;
/// Levels from a tty up to the USB device that carries its product string:
/// ttyUSB0 → interface → device for usb-serial, interface → device for ACM.
constexpr int kUsbLevels = 4;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes; a file that cannot be opened gives the same empty result as an empty
    // one.
    return file.read(4096);
}

QString ueventName(const QString& sysDirectory)
{
    for (const QByteArray& line : readSmallFile(sysDirectory + QStringLiteral("/uevent")).split('\n'))
        if (line.startsWith("DEVNAME="))
            return QString::fromLocal8Bit(line.mid(8).trimmed());
    return {};
}

} // namespace

std::optional<DeviceNode> DeviceNode::of(const QString& path, const SystemRoots& roots)
{
    struct stat info {};
    // stat, not lstat: a symbolic link is followed to the device it points to.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    // st_rdev is the number of the device itself; st_dev would be that of the file system holding
    // the node.
    return withNumber(::major(info.st_rdev), ::minor(info.st_rdev), roots);
}

DeviceNode DeviceNode::withNumber(unsigned major, unsigned minor, const SystemRoots& roots)
{
    DeviceNode node;
    node.major = major;
    node.minor = minor;
    const QString directory = QStringLiteral("%1/dev/char/%2:%3").arg(roots.sys).arg(major).arg(minor);
    if (QFileInfo::exists(directory)) {
        node.sysDirectory = directory;
        node.kernelName = ueventName(directory);
    }
    // Only when sysfs gave no name. Major 137 with minor 5 becomes (137 - 136) * 256 + 5, that is
    // pts/261.
    if (node.kernelName.isEmpty() && major >= kFirstPtyMajor && major <= kLastPtyMajor)
        node.kernelName = QStringLiteral("pts/%1").arg((major - kFirstPtyMajor) * kMinorsPerMajor + minor);
    return node;
}

QString DeviceNode::kernelNodePath(const SystemRoots& roots) const
{
    return kernelName.isEmpty() ? QString() : roots.dev + QLatin1Char('/') + kernelName;
}

std::optional<LatencyTimer> ftdiLatencyTimer(const DeviceNode& device, const SystemRoots& roots)
{
    const QString busFile = device.kernelName.isEmpty()
                                ? QString()
                                : QStringLiteral("%1/bus/usb-serial/devices/%2/latency_timer").arg(roots.sys, device.kernelName);
    QStringList candidates;
    if (!device.sysDirectory.isEmpty())
        candidates << device.sysDirectory + QStringLiteral("/device/latency_timer");
    if (!busFile.isEmpty())
        candidates << busFile;
    for (const QString& file : candidates) {
        bool ok = false;
        const int ms = readSmallFile(file).trimmed().toInt(&ok);
        // A missing file reads as empty and fails the conversion, so the next candidate gets its
        // turn.
        if (ok)
            return LatencyTimer{ms, busFile.isEmpty() ? file : busFile};
    }
    return std::nullopt;
}

QString usbProduct(const QString& ttyName, const SystemRoots& roots)
{
    // The links are resolved first, so that going up leads through the real parent devices; a path
    // that does not exist gives an empty string and skips the loop.
    QString directory = QFileInfo(QStringLiteral("%1/class/tty/%2/device").arg(roots.sys, ttyName)).canonicalFilePath();
    for (int level = 0; level < kUsbLevels && !directory.isEmpty(); ++level) {
        const QByteArray product = readSmallFile(directory + QStringLiteral("/product")).trimmed();
        if (!product.isEmpty())
            return QString::fromUtf8(product);
        // The nearest directory with a product wins; the root is its own parent and ends the
        // climb.
        const QString parent = QFileInfo(directory).path();
        if (parent == directory)
            break;
        directory = parent;
    }
    return {};
}

} // namespace meter::link
