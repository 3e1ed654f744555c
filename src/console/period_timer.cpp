/*
 * Passes a precise QTimer's timeouts on as ticked(); setPeriod() compares the new period with the
 * stored one to stop, leave or restart the timer.
 */
#include "console/period_timer.h"

namespace meter::console {

PeriodTimer::PeriodTimer(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PeriodTimer::ticked);
}

void PeriodTimer::setPeriod(int ms)
{
    if (ms <= 0) {
        m_period = 0;
        m_timer.stop();
        return;
    }
    if (ms == m_period && m_timer.isActive())
        return;
    m_period = ms;
    m_timer.start(ms);
}

} // namespace meter::console
