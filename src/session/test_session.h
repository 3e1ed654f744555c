#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "recording/history_series.h"
#include "recording/reading.h"
#include "recording/round_pairing.h"
#include "session/meter_totals.h"
#include "session/session_config.h"
#include "session/value_stats.h"

namespace meter::session {

/// A test with an end: a battery discharged to its cut-off, a converter run
/// for an hour. It takes the readings of its meters, keeps their totals and
/// ends itself when a stop condition is met; from then on its totals are
/// frozen as they stood at the stop, with the reason kept.
///
/// The session starts at the first reading of one of its meters, so that a
/// replay of the recording starts where the live session did. Conditions on
/// time (a duration, a meter not answering) end it at the instant they came
/// due, whether a later reading or a tick() tells it; a reading after that
/// instant is not taken. Time is passed in (the readings' unix_ms); no I/O.
class TestSession {
public:
    enum class State { Waiting, Running, Ended };
    /// Chart channels of each meter's series.
    enum Channel : std::size_t { kVoltage = 0, kCurrent = 1, kPower = 2 };

    explicit TestSession(SessionConfig config);

    /// A reading of any meter; others than the session's are ignored. True
    /// when the session ended at it.
    bool add(const recording::Reading& reading);
    /// The wall clock now: ends the session when a time condition has come due.
    bool tick(std::int64_t nowMs);
    /// Ends a running or waiting session (the operator, the program closing,
    /// the end of a replayed file); nothing when it has ended already.
    void stop(std::int64_t nowMs, EndReason reason);

    const SessionConfig& config() const { return m_config; }
    State state() const { return m_state; }
    bool ended() const { return m_state == State::Ended; }
    EndReason endReason() const { return m_reason; }
    std::int64_t startMs() const { return m_startMs; }
    /// The instant of the stop; while running, the last reading's.
    std::int64_t endMs() const { return m_state == State::Ended ? m_endMs : m_lastMs; }

    /// Totals of one of the session's meters (empty ones for a meter with no reading yet).
    const MeterTotals& totals(int address) const;
    const recording::HistorySeries& chart(int address) const;
    /// For a power path: P(out)/P(in) of each rotation round in which both
    /// meters answered and P(in) was not 0, and P(in) − P(out) of each round
    /// in which both answered; rounds as RoundPairing makes them.
    const ValueStats& efficiency() const { return m_efficiency; }
    const ValueStats& lossW() const { return m_loss; }

private:
    struct Meter {
        MeterTotals totals;
        recording::HistorySeries chart{512};
        std::int64_t lastSeenMs = 0;
    };
    std::optional<std::int64_t> dueMs() const;
    void end(std::int64_t atMs, EndReason reason);
    void pairPowers(const recording::Reading& reading);
    void checkValues(const recording::Reading& reading);

    SessionConfig m_config;
    State m_state = State::Waiting;
    EndReason m_reason = EndReason::None;
    std::int64_t m_startMs = 0;
    std::int64_t m_endMs = 0;
    std::int64_t m_lastMs = 0;
    std::map<int, Meter> m_meters;
    std::optional<std::int64_t> m_lowVoltageSinceMs;
    std::optional<std::int64_t> m_tailSinceMs;
    recording::RoundPairing m_pairing;
    ValueStats m_efficiency;
    ValueStats m_loss;
};

} // namespace meter::session
