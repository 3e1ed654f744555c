#include "recording/round_pairing.h"

#include <algorithm>

namespace meter::recording {

const Reading* RotationRound::reading(int address) const
{
    const auto it = std::find_if(readings.begin(), readings.end(),
                                 [address](const Reading& r) { return r.address == address; });
    return it == readings.end() ? nullptr : &*it;
}

std::optional<PathValues> RotationRound::path(PowerPathMeters meters) const
{
    const Reading* input = reading(meters.input);
    const Reading* output = reading(meters.output);
    if (input == nullptr || output == nullptr || !input->power.known() || !output->power.known())
        return std::nullopt;
    const Reading& later = input->steadyMs >= output->steadyMs ? *input : *output;
    PathValues values;
    values.unixMs = later.unixMs;
    values.steadyMs = later.steadyMs;
    values.inputW = input->power.value;
    values.outputW = output->power.value;
    if (values.inputW != 0.0)
        values.efficiency = values.outputW / values.inputW;
    values.lossW = values.inputW - values.outputW;
    return values;
}

std::optional<std::int64_t> RoundPairing::readPeriodMs() const
{
    if (m_intervals.empty())
        return std::nullopt;
    std::vector<std::int64_t> sorted = m_intervals;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle;
}

bool RoundPairing::isGap(std::int64_t fromMs, std::int64_t toMs) const
{
    const auto period = readPeriodMs();
    return period && toMs - fromMs > kGapReadPeriods * std::max<std::int64_t>(*period, 1);
}

bool RoundPairing::silentAt(std::int64_t steadyMs) const
{
    return !m_lastSteadyMs || isGap(*m_lastSteadyMs, steadyMs);
}

void RoundPairing::notePeriod(std::int64_t intervalMs)
{
    if (m_intervals.size() < kPeriodSamples) {
        m_intervals.push_back(intervalMs);
        return;
    }
    m_intervals[m_nextInterval] = intervalMs;
    m_nextInterval = (m_nextInterval + 1) % kPeriodSamples;
}

RoundPairing::Step RoundPairing::add(const Reading& reading)
{
    Step step;
    // A reading out of order (an earlier instant than the last) cannot be
    // the same turn's, so it starts a round of its own too.
    const bool backwards = m_lastSteadyMs && reading.steadyMs < *m_lastSteadyMs;
    const bool gap = m_lastSteadyMs && isGap(*m_lastSteadyMs, reading.steadyMs);
    if (!m_open.readings.empty() && (backwards || gap || m_open.reading(reading.address) != nullptr))
        step.closed = finish();
    if (m_lastSteadyMs && !backwards)
        notePeriod(reading.steadyMs - *m_lastSteadyMs);
    m_lastSteadyMs = reading.steadyMs;

    const bool hadPath = m_open.path(m_meters).has_value();
    m_open.readings.push_back(reading);
    if (!hadPath) {
        step.path = m_open.path(m_meters);
        if (step.path) {
            m_path = step.path;
            m_roundsWithoutPath = 0;
        }
    }
    return step;
}

std::optional<RotationRound> RoundPairing::finish()
{
    if (m_open.readings.empty())
        return std::nullopt;
    if (!m_open.path(m_meters))
        ++m_roundsWithoutPath;
    m_last = std::move(m_open);
    m_open = RotationRound();
    return m_last;
}

std::optional<PathValues> RoundPairing::latestPath(std::int64_t steadyMs) const
{
    if (!m_path || m_roundsWithoutPath > 0 || silentAt(steadyMs) || steadyMs < m_path->steadyMs)
        return std::nullopt;
    return m_path;
}

std::optional<Reading> RoundPairing::latest(int address, std::int64_t steadyMs) const
{
    if (silentAt(steadyMs))
        return std::nullopt;
    const Reading* reading = m_open.reading(address);
    if (reading == nullptr)
        reading = m_last.reading(address);
    if (reading == nullptr || steadyMs < reading->steadyMs)
        return std::nullopt;
    return *reading;
}

void RoundPairing::clear()
{
    *this = RoundPairing(m_meters);
}

} // namespace meter::recording
