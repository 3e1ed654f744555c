#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/reading.h"
#include "session/running_median.h"
#include "session/value_stats.h"

namespace meter::session {

/// A stretch of time in which a meter gave no reading the totals could bridge.
struct Gap {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    bool operator==(const Gap&) const = default;
};

/// One meter's totals over a session, from its readings alone: the charge and
/// energy as the trapezoidal integral of current and power over unix_ms, and
/// beside them what the meter's own counters moved by.
///
/// An interval longer than kGapPeriods read periods is a gap: nothing is
/// integrated across it, since a straight line through a minute without
/// replies is a guess. The read period is the lower median of the intervals
/// so far, this one included, so that the same readings give the same totals
/// whether they arrive live or from a file.
///
/// The counters are followed as the sum of their rises: a counter that falls
/// was reset, and counts again from 0. A missed reply costs them nothing.
class MeterTotals {
public:
    static constexpr std::int64_t kGapPeriods = 3;

    /// A reading of this meter; one not later than the one before is left out.
    void add(const recording::Reading& reading);

    double chargeAh() const { return m_chargeAmsMs / 3.6e6; }
    double energyWh() const { return m_energyWms / 3.6e6; }
    /// What the meter's counters rose by; none before two known values.
    std::optional<double> counterChargeAh() const { return m_counterCharge.total(); }
    std::optional<double> counterEnergyWh() const { return m_counterEnergy.total(); }

    const std::vector<Gap>& gaps() const { return m_gaps; }
    std::uint64_t readings() const { return m_readings; }
    std::int64_t firstMs() const { return m_firstMs; }
    std::int64_t lastMs() const { return m_lastMs; }
    std::int64_t readPeriodMs() const { return m_intervals.median(); }

    const ValueStats& voltage() const { return m_voltage; }
    const ValueStats& current() const { return m_current; }
    const ValueStats& power() const { return m_power; }
    const ValueStats& temperature1() const { return m_temperature1; }
    const ValueStats& temperature2() const { return m_temperature2; }

private:
    class Counter {
    public:
        void add(const registers::ScaledValue& v);
        std::optional<double> total() const;

    private:
        std::optional<double> m_last;
        double m_total = 0.0;
        bool m_moved = false;
    };

    std::uint64_t m_readings = 0;
    std::int64_t m_firstMs = 0;
    std::int64_t m_lastMs = 0;
    registers::ScaledValue m_lastCurrent;
    registers::ScaledValue m_lastPower;
    RunningMedian m_intervals;
    // Sums in value × milliseconds: one division at the end keeps a constant
    // 2 A over 30 min exactly 1 Ah.
    double m_chargeAmsMs = 0.0;
    double m_energyWms = 0.0;
    std::vector<Gap> m_gaps;
    Counter m_counterCharge;
    Counter m_counterEnergy;
    ValueStats m_voltage, m_current, m_power, m_temperature1, m_temperature2;
};

} // namespace meter::session
