/*
 * Takes a session from waiting through running to ended on the timestamps passed in. A reading
 * first settles the time conditions, then enters totals, chart and power pairing, and only then is
 * held against the value limits, so a limit is judged with that reading included. Ticks, readings
 * and an outside stop all finish through end(), after which nothing is added.
 */
#include "session/test_session.h"

#include <cmath>
#include <limits>
#include <utility>

namespace meter::session {

namespace {

// NaN marks an unknown value in the chart series; a zero would be drawn as a measurement.
float chartValue(const registers::ScaledValue& v)
{
    return v.known() ? static_cast<float>(v.value) : std::numeric_limits<float>::quiet_NaN();
}

/// Whether `holding` (since when a value has been past its limit) has held
/// for `limit.holdMs` at `nowMs`; starts or clears the hold by `past`.
bool held(std::optional<std::int64_t>& since, bool past, std::int64_t nowMs, const HeldLimit& limit)
{
    // One value back within the limit starts the hold over: with 5000 ms to hold, past at 10000,
    // back at 12000 and past again at 13000, it is met at 18000 at the earliest.
    if (!past) {
        since.reset();
        return false;
    }
    if (!since)
        since = nowMs;
    return nowMs - *since >= limit.holdMs;
}

} // namespace

TestSession::TestSession(SessionConfig config)
    : m_config(std::move(config)), m_pairing(recording::PowerPathMeters{m_config.roles.input, m_config.roles.output})
{
    // Indexing creates the entry, so a meter that never answers is still watched for silence.
    for (int address : m_config.roles.meters())
        m_meters[address];
}

const MeterTotals& TestSession::totals(int address) const
{
    // The result is a reference, so an unknown address needs an object that outlives the call;
    // find() adds no entry to the map.
    static const MeterTotals kNone;
    const auto it = m_meters.find(address);
    return it == m_meters.end() ? kNone : it->second.totals;
}

const recording::HistorySeries& TestSession::chart(int address) const
{
    static const recording::HistorySeries kNone{1};
    const auto it = m_meters.find(address);
    return it == m_meters.end() ? kNone : it->second.chart;
}

// Meaningful only while running, since the first reading sets both the start and the last-seen
// times.
std::optional<std::int64_t> TestSession::dueMs() const
{
    std::optional<std::int64_t> due;
    const auto earliest = [&](std::int64_t ms) {
        if (!due || ms < *due)
            due = ms;
    };
    if (m_config.stop.durationMs)
        earliest(m_startMs + *m_config.stop.durationMs);
    // Each meter has its own deadline, so one silent meter is enough even while another answers.
    if (m_config.stop.silenceMs)
        for (const auto& [address, meter] : m_meters)
            earliest(meter.lastSeenMs + *m_config.stop.silenceMs);
    return due;
}

bool TestSession::tick(std::int64_t nowMs)
{
    if (m_state != State::Running)
        return false;
    const auto due = dueMs();
    // Strictly after: a reading at the very instant a duration ends is still
    // taken, so a tick at that instant must not end the session before it.
    if (!due || nowMs <= *due)
        return false;
    // Duration wins when both fall due together. The end is put at the due instant and not at the
    // tick: a start at 0 with 60000 ms, ticked at 61000, ends at 60000.
    const bool duration = m_config.stop.durationMs && *due == m_startMs + *m_config.stop.durationMs;
    end(*due, duration ? EndReason::Duration : EndReason::Silence);
    return true;
}

bool TestSession::add(const recording::Reading& reading)
{
    if (m_state == State::Ended || !m_config.roles.follows(reading.address))
        return false;
    if (m_state == State::Waiting) {
        m_state = State::Running;
        m_startMs = reading.unixMs;
        // The silence of each meter is counted from the start; left at 0, a first timestamp would
        // look like a very long silence.
        for (auto& [address, meter] : m_meters)
            meter.lastSeenMs = reading.unixMs;
    } else if (reading.unixMs < m_lastMs) {
        // A reading older than the last one taken is dropped; equal timestamps pass, as two meters
        // may share one.
        return false;
    }
    // Must come before the totals are touched: a reading after the due instant ends the session
    // without being counted.
    if (tick(reading.unixMs))
        return true;

    Meter& meter = m_meters[reading.address];
    meter.totals.add(reading);
    meter.chart.add(reading.unixMs, {chartValue(reading.voltage), chartValue(reading.current), chartValue(reading.power)});
    meter.lastSeenMs = reading.unixMs;
    m_lastMs = reading.unixMs;
    pairPowers(reading);
    checkValues(reading);
    return m_state == State::Ended;
}

void TestSession::checkValues(const recording::Reading& reading)
{
    const StopConditions& stop = m_config.stop;
    const std::int64_t now = reading.unixMs;
    // Equality counts here, so a reading exactly at the end is added and then ends the session.
    // Any of its meters can do this; the limits below look at the main meter alone.
    if (stop.durationMs && now - m_startMs >= *stop.durationMs)
        return end(now, EndReason::Duration);
    if (reading.address != m_config.roles.mainMeter())
        return;
    const MeterTotals& totals = m_meters[reading.address].totals;
    // An unknown value skips held(), so it neither starts nor clears a hold. When several limits
    // are met at once, the first in this order gives the reason.
    if (stop.voltageCutoff && reading.voltage.known() &&
        held(m_lowVoltageSinceMs, reading.voltage.value <= stop.voltageCutoff->value, now, *stop.voltageCutoff))
        return end(now, EndReason::VoltageCutoff);
    if (stop.currentTail && reading.current.known() &&
        held(m_tailSinceMs, std::fabs(reading.current.value) < stop.currentTail->value, now, *stop.currentTail))
        return end(now, EndReason::CurrentTail);
    // The magnitude is compared, so the limit works for either direction of current.
    if (stop.chargeAh && std::fabs(totals.chargeAh()) >= *stop.chargeAh)
        return end(now, EndReason::ChargeLimit);
    if (stop.energyWh && std::fabs(totals.energyWh()) >= *stop.energyWh)
        return end(now, EndReason::EnergyLimit);
}

void TestSession::pairPowers(const recording::Reading& reading)
{
    if (m_config.roles.kind != SessionRoles::Kind::PowerPath)
        return;
    // Rounds by the wall clock, as a recorded file has it, so that a replay
    // pairs exactly as the live session did.
    recording::Reading stamped = reading;
    stamped.steadyMs = reading.unixMs;
    const auto step = m_pairing.add(stamped);
    if (!step.path)
        return;
    m_loss.add(step.path->lossW);
    if (step.path->efficiency)
        m_efficiency.add(*step.path->efficiency);
}

void TestSession::stop(std::int64_t nowMs, EndReason reason)
{
    // The first end stands: a later stop changes neither its instant nor its reason.
    if (m_state == State::Ended)
        return;
    // Stopped before any reading, the session starts and ends at the same instant and has a
    // duration of 0.
    if (m_state == State::Waiting)
        m_startMs = nowMs;
    end(nowMs, reason);
}

void TestSession::end(std::int64_t atMs, EndReason reason)
{
    m_state = State::Ended;
    m_endMs = atMs;
    m_reason = reason;
}

} // namespace meter::session
