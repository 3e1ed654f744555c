#include "recording/efficiency_series.h"

#include <limits>

namespace meter::recording {

namespace {

constexpr int kLoadMeter = 3;

std::optional<double> knownPower(const std::optional<Reading>& reading)
{
    if (!reading || !reading->power.known())
        return std::nullopt;
    return reading->power.value;
}

} // namespace

PowerPath EfficiencySeries::at(std::int64_t steadyMs, std::int64_t unixMs) const
{
    PowerPath path;
    path.unixMs = unixMs;
    if (const auto values = m_pairing.latestPath(steadyMs)) {
        path.efficiency = values->efficiency;
        path.lossW = values->lossW;
    }
    path.loadPowerW = knownPower(m_pairing.latest(kLoadMeter, steadyMs));
    return path;
}

std::optional<PowerPath> EfficiencySeries::add(const Reading& reading)
{
    const auto step = m_pairing.add(reading);
    PowerPath path;
    path.unixMs = reading.unixMs;
    if (step.path) {
        path.efficiency = step.path->efficiency;
        path.lossW = step.path->lossW;
    }
    if (reading.address == kLoadMeter && reading.power.known())
        path.loadPowerW = reading.power.value;
    if (!step.path && !path.loadPowerW)
        return std::nullopt;
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    const auto point = [](const std::optional<double>& value) { return value ? static_cast<float>(*value) : kNone; };
    m_series.add(path.unixMs, {point(path.efficiency), point(path.loadPowerW), point(path.lossW)});
    return path;
}

void EfficiencySeries::clear()
{
    m_pairing.clear();
    m_series.clear();
}

} // namespace meter::recording
