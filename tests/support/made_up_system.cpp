/*
 * Builds a throwaway tree of plain files and symbolic links that mimics parts of sysfs and procfs.
 * write and link are the building blocks, and both make the parent folders first. addUsbTty and
 * addProcess chain them with &&, so a failure skips the steps after it and comes back as false,
 * leaving what was made before it in place.
 */
#include "made_up_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "test_link_setup.h"

MadeUpSystem::MadeUpSystem()
{
    for (const char* name : {"sys", "dev", "proc", "locks"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(name));
}

meter::link::LinkSetup MadeUpSystem::setup() const
{
    // Starting from the environment's setup keeps this run's choice of reader; the lock folder and
    // the roots are then replaced.
    meter::link::LinkSetup setup = testLinkSetup();
    setup.lockDirectory = path(QStringLiteral("locks"));
    setup.roots = meter::link::SystemRoots::under(root());
    return setup;
}

bool MadeUpSystem::write(const QString& relative, const QByteArray& contents) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // WriteOnly truncates, so a second write to the same path replaces the contents.
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size();
}

bool MadeUpSystem::link(const QString& target, const QString& relative) const
{
    const QString at = path(relative);
    QDir().mkpath(QFileInfo(at).path());
    // The target need not exist, but an entry already at the link's own path makes this fail.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

bool MadeUpSystem::addUsbTty(const QString& name, const QString& product, const QByteArray& latency,
                             std::optional<std::pair<unsigned, unsigned>> number) const
{
    // For ttyUSB0 the port folder is sys/devices/pci0000:00/usb1/1-ttyUSB0/1-1:1.0/ttyUSB0, and
    // product lies two levels above it.
    const QString usb = QStringLiteral("sys/devices/pci0000:00/usb1/1-%1").arg(name);
    const QString port = usb + QStringLiteral("/1-1:1.0/") + name;
    bool ok = write(usb + QStringLiteral("/product"), product.toUtf8() + '\n') &&
              write(port + QStringLiteral("/uevent"), "DRIVER=ftdi_sio\n") &&
              link(path(port), QStringLiteral("sys/class/tty/%1/device").arg(name)) &&
              write(QStringLiteral("sys/class/tty/%1/uevent").arg(name), "DEVNAME=" + name.toUtf8() + '\n');
    if (!latency.isEmpty())
        ok = ok && write(port + QStringLiteral("/latency_timer"), latency);
    if (number)
        ok = ok && link(path(QStringLiteral("sys/class/tty/") + name),
                        QStringLiteral("sys/dev/char/%1:%2").arg(number->first).arg(number->second));
    return ok;
}

bool MadeUpSystem::addProcess(long pid, const QString& program, const QStringList& openFiles) const
{
    const QString folder = QStringLiteral("proc/%1").arg(pid);
    bool ok = QDir(root()).mkpath(folder + QStringLiteral("/fd"));
    if (!program.isEmpty())
        ok = ok && write(folder + QStringLiteral("/comm"), program.toUtf8() + '\n');
    // Numbering starts at 3 because 0 to 2 are the standard streams.
    for (int i = 0; i < openFiles.size(); ++i)
        ok = ok && link(openFiles.at(i), folder + QStringLiteral("/fd/%1").arg(i + 3));
    return ok;
}

std::pair<unsigned, unsigned> deviceNumberOf(const QString& device)
{
    struct stat info {};
    // st_rdev is the number of the node itself; st_dev would be that of the file system holding
    // it.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {0, 0};
    return {::major(info.st_rdev), ::minor(info.st_rdev)};
}
