#pragma once

#include <chrono>
#include <functional>

#include <QString>
#include <QTimer>

#include "operation/backoff.h"
#include "operation/link_state.h"

namespace meter::link { class SerialLink; }
namespace meter::settings { class SettingsStore; }

namespace meter::console {

class PeriodTimer;

/// The connect button's toggle. Its caption is the only state: "联机" means
/// the next click opens the link, "断开" that it closes it. A failed open
/// keeps "联机" (with the indicator red), so the window never shows a
/// connection that does not exist; a device that vanishes while open ends as
/// a disconnect does, unless reconnecting is on (the default): then the
/// same port is reopened with the backoff meter-log uses, the caption stays
/// "断开" (a click stops the attempts), and once it is back the auto-refresh
/// and ticks go on as they were and the status bar and the recording strip
/// say for how long nothing was read. The captions are the source texts: the
/// window shows them translated.
class ConnectionController {
public:
    static constexpr const char* kConnectCaption = QT_TRANSLATE_NOOP("ConnectionController", "联机");
    static constexpr const char* kDisconnectCaption = QT_TRANSLATE_NOOP("ConnectionController", "断开");

    struct Controls {
        std::function<QString()> caption;
        std::function<void(const QString&)> setCaption;
        std::function<QString()> comPortText;
        std::function<int()> comPortIndex;
        std::function<QString()> baudRateText;
        std::function<int()> deviceIdIndex;
        std::function<void(operation::LinkState)> setLinkState;
        std::function<void()> untickAutoRefresh;
        /// The auto-refresh timer takes the period the controls ask for.
        std::function<void()> resumeAutoRefresh;
        /// What the reconnecting did, for the status bar.
        std::function<void(const QString& text)> sayReconnect;
        /// The line is back after `gap` without a reading (the recording strip).
        std::function<void(std::chrono::milliseconds gap)> lineBack;
    };

    ConnectionController(Controls controls, link::SerialLink& link, settings::SettingsStore& settings, PeriodTimer& autoRefreshTimer);

    void onConnectClicked();
    /// The link has already closed itself; the window follows as on a disconnect.
    void onDeviceLost();

    void setReconnect(bool on) { m_reconnect = on; }
    bool reconnect() const { return m_reconnect; }
    bool isReconnecting() const { return m_reopenTimer.isActive(); }

private:
    void connectLink();
    void disconnectLink();
    void scheduleReopen();
    void reopen();

    Controls m_controls;
    link::SerialLink& m_link;
    settings::SettingsStore& m_settings;
    PeriodTimer& m_autoRefreshTimer;
    bool m_reconnect = true;
    QTimer m_reopenTimer;
    operation::Backoff m_backoff = operation::Backoff::forReopening();
    int m_attempt = 0;
    std::chrono::steady_clock::time_point m_lostAt{};
};

} // namespace meter::console
