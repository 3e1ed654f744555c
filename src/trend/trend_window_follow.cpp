// How the live trend window keeps up: the redraw after new readings and the
// clock a following view moves along with while the meters are silent.

#include "trend/trend_window.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>

#include <qcustomplot.h>

#include "settings/settings_store.h"

namespace meter::trend {

void TrendWindow::setClock(WallClock clock)
{
    m_clock = std::move(clock);
}

void TrendWindow::followClock()
{
    const bool tick = m_mode == Mode::Live && isVisible() && m_viewport.follows();
    if (tick && !m_followTick.isActive())
        m_followTick.start();
    else if (!tick)
        m_followTick.stop();
}

void TrendWindow::scheduleRefresh()
{
    // While the clock ticks, its next tick shows the new reading: one redraw
    // a period, however many readings come.
    if (m_followTick.isActive())
        return;
    if (isVisible() && !m_refresh.isActive())
        m_refresh.start();
}

void TrendWindow::refreshNow()
{
    m_refresh.stop();
    for (int address : m_series.addresses())
        graphsOf(address);
    if (const auto extent = m_series.extent()) {
        // A live view that follows ends at "now", not at the last reading:
        // while the meters are silent the time after it shows empty.
        const bool toNow = m_mode == Mode::Live && m_viewport.follows();
        m_viewport.setDataExtent(extent->from, toNow ? std::max(extent->to, m_clock()) : extent->to);
    }
    applyRange();
    resample();
    showPowerPath();
    m_plot->replot();
}

void TrendWindow::onFollowToggled(bool follow)
{
    m_viewport.setFollow(follow);
    followClock();
    showSpan();
    if (m_mode == Mode::Live)
        m_settings.writeSetting(QString::fromLatin1(kFollowKey), follow ? QStringLiteral("1") : QStringLiteral("0"));
    refreshNow();
}

void TrendWindow::showSpan()
{
    const QSignalBlocker quiet(m_span);
    m_span->setCurrentIndex(m_viewport.custom() ? m_span->findData(kCustomSpan) : static_cast<int>(m_viewport.span()));
}

} // namespace meter::trend
