#pragma once

#include <QDBusConnection>
#include <QString>

namespace meter::console {

/// Desktop notifications through the freedesktop Notifications service on
/// the session bus (org.freedesktop.Notifications), as every Linux desktop
/// offers it. A desktop without the service gets none; the status bar still
/// says the same.
class DesktopNotifier {
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus()) : m_bus(std::move(bus)) {}

    /// Sends the notification without waiting for the desktop's answer.
    /// False when there is no bus to send it on.
    bool notify(const QString& summary, const QString& body, bool urgent);

private:
    QDBusConnection m_bus;
};

} // namespace meter::console
