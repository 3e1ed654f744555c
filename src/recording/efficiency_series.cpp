/*
 * Derives efficiency and load power from the last power seen for each of three meters. add()
 * stores a reading, evaluates at() for its instant and appends the result to the series; at()
 * alone leaves the state unchanged.
 */
#include "recording/efficiency_series.h"

#include <limits>

namespace meter::recording {

std::optional<double> EfficiencySeries::freshPower(int meter, std::int64_t steadyMs) const
{
    // `meter` must be 1 to 3. An age of exactly 2000 ms still counts; a negative age means the
    // instant lies before the reading.
    const Latest& latest = m_latest[meter - 1];
    const std::int64_t age = steadyMs - latest.steadyMs;
    if (!latest.seen || !latest.power.known() || age < 0 || age > kFreshMs)
        return std::nullopt;
    return latest.power.value;
}

PowerPath EfficiencySeries::at(std::int64_t steadyMs, std::int64_t unixMs) const
{
    PowerPath path;
    path.unixMs = unixMs;
    const auto input = freshPower(1, steadyMs);
    const auto output = freshPower(2, steadyMs);
    // 20 W in and 18 W out give 0.9; a zero input leaves the efficiency empty instead of dividing.
    if (input && output && *input != 0.0)
        path.efficiency = *output / *input;
    path.loadPowerW = freshPower(3, steadyMs);
    return path;
}

std::optional<PowerPath> EfficiencySeries::add(const Reading& reading)
{
    if (reading.address < 1 || reading.address > 3)
        return std::nullopt;
    // Stored before at() runs, so this reading counts with age 0. An unknown power replaces an
    // earlier known one.
    m_latest[reading.address - 1] = {reading.steadyMs, reading.power, true};
    const PowerPath path = at(reading.steadyMs, reading.unixMs);
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    // NaN fills a channel that has no value at this instant; the third is not used here.
    m_series.add(path.unixMs, {path.efficiency ? static_cast<float>(*path.efficiency) : kNone,
                               path.loadPowerW ? static_cast<float>(*path.loadPowerW) : kNone, kNone});
    return path;
}

void EfficiencySeries::clear()
{
    for (Latest& latest : m_latest)
        latest = Latest();
    m_series.clear();
}

} // namespace meter::recording
