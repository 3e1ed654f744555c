/*
 * Turns a COM number into a device path, from explicit settings first and from a probe of the
 * adapter nodes after that. The setters fill two maps, and each lookup reads them and probes
 * afresh, so an adapter plugged in later can change the answer. The path returned need not exist.
 */
#include "link/port_resolver.h"
#include "cli/com_port.h"

#include <QFileInfo>

namespace meter::link {

namespace {

constexpr const char* kAdapterStems[] = {"/dev/ttyUSB", "/dev/ttyACM"};

void storePath(std::map<int, QString>& ports, int n, QString path)
{
    // A stored entry wins by being present, so an empty path must be erased for the lookup to
    // reach the next source.
    if (path.isEmpty())
        ports.erase(n);
    else
        ports[n] = std::move(path);
}

} // namespace

PortResolver::PortResolver() : m_exists([](const QString& path) { return QFileInfo::exists(path); }) {}

PortResolver::PortResolver(ExistsCheck exists) : m_exists(std::move(exists)) {}

void PortResolver::setCommandLinePort(int n, QString path)
{
    storePath(m_commandLinePorts, n, std::move(path));
}

void PortResolver::setConfiguredPort(int n, QString path)
{
    storePath(m_configuredPorts, n, std::move(path));
}

QString PortResolver::devicePathFor(int n) const
{
#if defined(Q_OS_WIN)
    return windowsDeviceName(n);
#else
    return unixDevicePathFor(n);
#endif
}

QString PortResolver::unixDevicePathFor(int n) const
{
    if (const auto it = m_commandLinePorts.find(n); it != m_commandLinePorts.end())
        return it->second;
    if (const auto it = m_configuredPorts.find(n); it != m_configuredPorts.end())
        return it->second;
    // COM1 is the first device of its kind, which Linux numbers from 0.
    const QString index = QString::number(n - 1);
    for (const char* stem : kAdapterStems) {
        const QString path = QLatin1String(stem) + index;
        // Calling an empty std::function would throw; without a check, no adapter counts as
        // present.
        if (m_exists && m_exists(path))
            return path;
    }
    return QStringLiteral("/dev/ttyS") + index;
}

std::optional<std::pair<int, QString>> PortResolver::parsePortOption(QString value)
{
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    // Only the first "=" splits: "COM3=/dev/a=b" gives "COM3" and "/dev/a=b".
    if (equals < 0)
        return std::nullopt;
    const int n = cli::comPortNumber(value.left(equals).toStdString());
    const QString path = value.mid(equals + 1);
    if (n == 0 || path.isEmpty())
        return std::nullopt;
    return std::pair{n, path};
}

QString PortResolver::windowsDeviceName(int n)
{
    // Unescaped, COM 12 becomes \\.\COM12; Windows needs this prefix for numbers above 9.
    return QStringLiteral("\\\\.\\COM%1").arg(n);
}

} // namespace meter::link
