/*
 * Folds the readings of one meter into running totals, one at a time and in time order. An
 * accepted reading closes an interval with the one before, which is either integrated or recorded
 * as a gap, and then becomes the left edge of the next.
 */
#include "session/meter_totals.h"

namespace meter::session {

namespace {

void addKnown(ValueStats& stats, const registers::ScaledValue& v)
{
    if (v.known())
        stats.add(v.value);
}

double trapezoid(const registers::ScaledValue& a, const registers::ScaledValue& b, std::int64_t ms)
{
    // An unknown value at either end makes the interval add nothing, without making it a gap.
    if (!a.known() || !b.known())
        return 0.0;
    return (a.value + b.value) * 0.5 * static_cast<double>(ms);
}

} // namespace

void MeterTotals::Counter::add(const registers::ScaledValue& v)
{
    if (!v.known())
        return;
    if (m_last) {
        // A counter going 5, 7, 1 adds 2 and then 1.
        m_total += v.value >= *m_last ? v.value - *m_last : v.value;
        m_moved = true;
    }
    m_last = v.value;
}

std::optional<double> MeterTotals::Counter::total() const
{
    if (!m_moved)
        return std::nullopt;
    return m_total;
}

void MeterTotals::add(const recording::Reading& reading)
{
    if (m_readings > 0) {
        const std::int64_t interval = reading.unixMs - m_lastMs;
        // Returning before any field changes keeps zero and negative intervals out of the median.
        if (interval <= 0)
            return;
        m_intervals.add(interval);
        // With a median of 1000 ms, 3000 ms is still integrated and 3001 ms is a gap.
        if (interval > kGapPeriods * m_intervals.median()) {
            m_gaps.push_back({m_lastMs, reading.unixMs});
        } else {
            m_chargeAmsMs += trapezoid(m_lastCurrent, reading.current, interval);
            m_energyWms += trapezoid(m_lastPower, reading.power, interval);
        }
    } else {
        m_firstMs = reading.unixMs;
    }
    ++m_readings;
    m_lastMs = reading.unixMs;
    m_lastCurrent = reading.current;
    m_lastPower = reading.power;
    m_counterCharge.add(reading.charge);
    m_counterEnergy.add(reading.energy);
    addKnown(m_voltage, reading.voltage);
    addKnown(m_current, reading.current);
    addKnown(m_power, reading.power);
    addKnown(m_temperature1, reading.temperature1);
    addKnown(m_temperature2, reading.temperature2);
}

} // namespace meter::session
