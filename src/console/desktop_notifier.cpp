#include "console/desktop_notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace meter::console {

bool DesktopNotifier::notify(const QString& summary, const QString& body, bool urgent)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    // 2 is "critical": it stays until the operator dismisses it.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgent ? 2 : 1)));
    call << QStringLiteral("meter-console") << 0u << QString() << summary << body << QStringList() << hints << -1;
    // No reply is awaited: a desktop that is slow to answer must not stall the polling.
    return m_bus.send(call);
}

} // namespace meter::console
