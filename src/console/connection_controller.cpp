/*
 * Opens and closes the serial link from the connect button and brings it back after a loss. A
 * click reads the caption and goes to connectLink or disconnectLink. A loss goes to onDeviceLost,
 * after which scheduleReopen and reopen take turns through a single-shot timer until the link
 * opens or a disconnect stops the timer.
 */
#include "console/connection_controller.h"

#include <QCoreApplication>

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
    m_reopenTimer.setSingleShot(true);
    // The timer is its own context object, so the connection ends with this member and the lambda
    // cannot run after it.
    QObject::connect(&m_reopenTimer, &QTimer::timeout, &m_reopenTimer, [this] { reopen(); });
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
    if (!m_reconnect) {
        disconnectLink();
        return;
    }
    // The link closed itself; the window keeps its caption, ticks and
    // auto-refresh box, and waits for the device or the gateway to come back.
    m_controls.setLinkState(operation::LinkState::Offline);
    // The box stays ticked here, unlike in disconnectLink, so that resumeAutoRefresh can take the
    // period from the controls again.
    m_autoRefreshTimer.setPeriod(0);
    // Taken once per loss, not per attempt, so the gap in reopen spans the failed attempts too.
    // The steady clock keeps it right when the wall clock is changed.
    m_lostAt = std::chrono::steady_clock::now();
    m_backoff.reset();
    m_attempt = 0;
    scheduleReopen();
}

void ConnectionController::scheduleReopen()
{
    const std::chrono::milliseconds wait = m_backoff.next();
    ++m_attempt;
    m_reopenTimer.start(wait);
    if (m_controls.sayReconnect) {
        m_controls.sayReconnect(QCoreApplication::translate("ConnectionController", "连接断开：%1 秒后重新打开（第 %2 次）")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count())
                                    .arg(m_attempt));
    }
}

void ConnectionController::reopen()
{
    // Neither port nor baud rate is set again here: changes in the boxes since connectLink have no
    // effect until the next connect.
    if (!m_link.open()) {
        scheduleReopen();
        return;
    }
    m_controls.setLinkState(operation::LinkState::Ready);
    if (m_controls.resumeAutoRefresh)
        m_controls.resumeAutoRefresh();
    // The gap is shown in seconds with one decimal: 12340 ms reads as 12.3.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_lostAt);
    if (m_controls.sayReconnect) {
        m_controls.sayReconnect(QCoreApplication::translate("ConnectionController", "已重新连接：%1 秒没有读数")
                                    .arg(QString::number(static_cast<double>(gap.count()) / 1000.0, 'f', 1)));
    }
    if (m_controls.lineBack)
        m_controls.lineBack(gap);
}

void ConnectionController::connectLink()
{
    // No item selected: the empty text gives 0, which the link opens as COM1.
    m_link.setPortNumber(textValue(m_controls.comPortText()));
    m_link.setBaudRate(textValue(m_controls.baudRateText()));
    // A failed open returns before the settings are written, so only a port that opened is
    // remembered.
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
    // Stopped first, or a pending attempt would open the link again after the operator closed it.
    m_reopenTimer.stop();
    m_link.close();
    m_controls.setLinkState(operation::LinkState::Offline);
    m_controls.setCaption(QString::fromUtf8(kConnectCaption));
    m_autoRefreshTimer.setPeriod(0);
    m_controls.untickAutoRefresh();
}

} // namespace meter::console
