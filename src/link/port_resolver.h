#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <QString>

namespace meter::link {

/// Maps the operator's port number n ("COM n") to the device to open.
///
/// On Windows that is always "\\.\COMn". Elsewhere COM names do not exist, so the
/// first of these wins: the device named on the command line (--port COMn=PATH),
/// the one named in the settings file (group "ports", key "COMn"), /dev/ttyUSB(n-1)
/// if it exists, /dev/ttyACM(n-1) if it exists, else /dev/ttyS(n-1).
class PortResolver {
public:
    /// COM1 to COM20: the numbers the operator can choose.
    static constexpr int kPorts = 20;

    /// Answers whether a device file exists; replaceable so the fallback order
    /// can be checked without USB adapters plugged in.
    using ExistsCheck = std::function<bool(const QString& path)>;

    PortResolver();
    explicit PortResolver(ExistsCheck exists);

    /// A later call for the same n replaces the earlier one; an empty path removes it.
    void setCommandLinePort(int n, QString path);
    void setConfiguredPort(int n, QString path);

    QString devicePathFor(int n) const;

    /// "COMn=PATH" (COM in any case, n from 1) as {n, PATH}; nothing for anything else.
    static std::optional<std::pair<int, QString>> parsePortOption(QString value);
    /// The Windows device name for COM n.
    static QString windowsDeviceName(int n);

private:
    QString unixDevicePathFor(int n) const;

    ExistsCheck m_exists;
    std::map<int, QString> m_commandLinePorts;
    std::map<int, QString> m_configuredPorts;
};

} // namespace meter::link
