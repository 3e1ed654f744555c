/*
 * Sorts a stream of readings into rounds and takes the power path's values from the two meters
 * named for it. add() first decides whether the reading ends the open round, then notes the
 * interval since the last reading, then stores it and reports the path if it completed the pair.
 * The live queries answer from what add() and finish() left behind, and give nothing once the
 * meters are silent.
 */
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
    // Read later in the round, not by the clock: two replies can fall in one
    // millisecond.
    const Reading& later = input > output ? *input : *output;
    PathValues values;
    values.unixMs = later.unixMs;
    values.steadyMs = later.steadyMs;
    values.inputW = input->power.value;
    values.outputW = output->power.value;
    // With 100 W in and 90 W out the efficiency is 0.9 and the loss 10 W; with 0 W in only the
    // loss is given.
    if (values.inputW != 0.0)
        values.efficiency = values.outputW / values.inputW;
    values.lossW = values.inputW - values.outputW;
    return values;
}

std::optional<std::int64_t> RoundPairing::readPeriodMs() const
{
    return m_period.ms();
}

std::optional<std::int64_t> RoundPairing::gapMs() const
{
    const auto period = readPeriodMs();
    if (!period)
        return std::nullopt;
    return GapRule::limitMs(*period);
}

bool RoundPairing::isGap(std::int64_t fromMs, std::int64_t toMs) const
{
    const auto gap = gapMs();
    // Nothing is a gap before the read period is known, and a span of exactly the limit is not one
    // yet.
    return gap && toMs - fromMs > *gap;
}

bool RoundPairing::silentAt(std::int64_t steadyMs) const
{
    return !m_lastSteadyMs || isGap(*m_lastSteadyMs, steadyMs);
}

std::optional<std::int64_t> RoundPairing::silentFromMs() const
{
    const auto gap = gapMs();
    if (!m_lastSteadyMs || !gap)
        return std::nullopt;
    // The first millisecond isGap() accepts: a last reading at 10000 and a limit of 3000 give
    // 13001.
    return *m_lastSteadyMs + *gap + 1;
}

RoundPairing::Step RoundPairing::add(const Reading& reading)
{
    Step step;
    // A reading out of order (an earlier instant than the last) cannot be
    // the same turn's, so it starts a round of its own too.
    const bool backwards = m_lastSteadyMs && reading.steadyMs < *m_lastSteadyMs;
    const bool gap = m_lastSteadyMs && isGap(*m_lastSteadyMs, reading.steadyMs);
    // Must come before the new interval is noted and the reading stored: the gap is judged by the
    // period known so far, and the reading belongs to the next round.
    if (!m_open.readings.empty() && (backwards || gap || m_open.reading(reading.address) != nullptr))
        step.closed = finish();
    if (m_lastSteadyMs && !backwards)
        m_period.note(reading.steadyMs - *m_lastSteadyMs);
    m_lastSteadyMs = reading.steadyMs;

    // The path is reported once per round; a third meter read after the pair does not report it
    // again.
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
    // The closed round stays in m_last, so latest() can still find a meter whose turn in the new
    // round has not come.
    m_last = std::move(m_open);
    m_open = RotationRound();
    return m_last;
}

std::optional<PathValues> RoundPairing::latestPath(std::int64_t steadyMs) const
{
    // Reading meters 1, 2, 1 keeps the first round's path while meter 2 is awaited. With 1, 3, 1
    // the round closes without the pair and the older path is withheld until a new pair completes.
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

// Only the choice of meters survives; the read period has to be learnt again.
void RoundPairing::clear()
{
    *this = RoundPairing(m_meters);
}

} // namespace meter::recording
