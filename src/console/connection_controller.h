#pragma once

#include <functional>

#include <QString>

#include "operation/link_state.h"

namespace meter::link { class SerialLink; }
namespace meter::settings { class SettingsStore; }

namespace meter::console {

class PeriodTimer;

/// The connect button's toggle. Its caption is the only state: "联机" means
/// the next click opens the link, "断开" that it closes it. A failed open
/// keeps "联机" (with the indicator red), so the window never shows a
/// connection that does not exist; a device that vanishes while open ends as
/// a disconnect does. The captions are the source texts: the window shows
/// them translated.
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
    };

    ConnectionController(Controls controls, link::SerialLink& link, settings::SettingsStore& settings, PeriodTimer& autoRefreshTimer);

    void onConnectClicked();
    /// The link has already closed itself; the window follows as on a disconnect.
    void onDeviceLost();

private:
    void connectLink();
    void disconnectLink();

    Controls m_controls;
    link::SerialLink& m_link;
    settings::SettingsStore& m_settings;
    PeriodTimer& m_autoRefreshTimer;
};

} // namespace meter::console
