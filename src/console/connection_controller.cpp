#include "console/connection_controller.h"

#include "console/period_timer.h"
#include "registers/text_conversions.h"
#include "link/serial_link.h"
#include "settings/settings_store.h"

namespace meter::console {

namespace {

int textValue(const QString& text)
{
    return registers::textToInt(text.toStdString());
}

QString indexText(int index)
{
    return QString::fromStdString(registers::intToText(index));
}

} // namespace

ConnectionController::ConnectionController(Controls controls, link::SerialLink& link, settings::SettingsStore& settings,
                                           PeriodTimer& autoRefreshTimer)
    : m_controls(std::move(controls)), m_link(link), m_settings(settings), m_autoRefreshTimer(autoRefreshTimer)
{
}

void ConnectionController::onConnectClicked()
{
    if (m_controls.caption() == QString::fromUtf8(kConnectCaption))
        connectLink();
    else
        disconnectLink();
}

void ConnectionController::onDeviceLost()
{
    disconnectLink();
}

void ConnectionController::connectLink()
{
    // No item selected: the empty text gives 0, which the link opens as COM1.
    m_link.setPortNumber(textValue(m_controls.comPortText()));
    m_link.setBaudRate(textValue(m_controls.baudRateText()));
    if (!m_link.open()) {
        m_controls.setLinkState(operation::LinkState::Awaiting);
        return;
    }
    m_controls.setLinkState(operation::LinkState::Ready);
    m_settings.writeSetting(QString::fromLatin1(settings::SettingsStore::kDeviceIdSetting),
                            indexText(m_controls.deviceIdIndex()));
    m_settings.writeSetting(QString::fromLatin1(settings::SettingsStore::kComPortSetting), indexText(m_controls.comPortIndex()));
    m_controls.setCaption(QString::fromUtf8(kDisconnectCaption));
}

void ConnectionController::disconnectLink()
{
    m_link.close();
    m_controls.setLinkState(operation::LinkState::Offline);
    m_controls.setCaption(QString::fromUtf8(kConnectCaption));
    m_autoRefreshTimer.setPeriod(0);
    m_controls.untickAutoRefresh();
}

} // namespace meter::console
