#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recording/gap_rule.h"
#include "recording/reading.h"

namespace meter::recording {

/// Which meters carry a power path: the input and the output. By default the
/// panels' order, meter 1 feeding meter 2; a test session may name others.
struct PowerPathMeters {
    int input = 1;
    int output = 2;
    bool operator==(const PowerPathMeters&) const = default;
};

/// What one round says about the power path.
struct PathValues {
    /// The instant of the later of the two readings, when the pair was known.
    std::int64_t unixMs = 0;
    std::int64_t steadyMs = 0;
    double inputW = 0.0;
    double outputW = 0.0;
    /// P(out) / P(in); none when P(in) is 0.
    std::optional<double> efficiency;
    /// P(in) − P(out), W.
    double lossW = 0.0;
    bool operator==(const PathValues&) const = default;
};

/// The readings of one rotation round: each meter once, in the order read.
struct RotationRound {
    std::vector<Reading> readings;

    /// Null when the meter was not read in this round.
    const Reading* reading(int address) const;
    /// None unless both meters of the path were read with a known power.
    std::optional<PathValues> path(PowerPathMeters meters) const;
    bool operator==(const RotationRound&) const = default;
};

/// Groups readings into rotation rounds as the poller reads them: a round
/// runs until a meter already in it is read again, so whatever the interval
/// and however many meters take turns, the meters of one round are the
/// nearest readings of one another. Comparing only readings younger than a
/// fixed span instead leaves no pair at all once a turn takes longer than
/// the span.
///
/// A gap (GapRule, on the read period of all readings lately) ends the
/// round too, so that readings from either side of it are never paired. Works on steadyMs and takes no clock, so
/// a replay of a recorded file pairs exactly as the live run did.
class RoundPairing {
public:
    explicit RoundPairing(PowerPathMeters meters = {}) : m_meters(meters) {}

    struct Step {
        /// The round this reading ended, when it began a new one.
        std::optional<RotationRound> closed;
        /// The path's values, when this reading completed the pair in its round.
        std::optional<PathValues> path;
    };
    Step add(const Reading& reading);
    /// Ends the open round as it stands (at the end of a run or a file).
    std::optional<RotationRound> finish();

    /// The newest path values for a live figure at `steadyMs`: none once a
    /// whole round went by without the pair or the meters have been silent
    /// for longer than a gap.
    std::optional<PathValues> latestPath(std::int64_t steadyMs) const;
    /// The newest reading of `address` from the open or the last round, on
    /// the same terms.
    std::optional<Reading> latest(int address, std::int64_t steadyMs) const;

    /// The steady instant from which the meters count as silent; none
    /// before the read period is known.
    std::optional<std::int64_t> silentFromMs() const;
    /// The median interval between recent readings; none before two readings.
    std::optional<std::int64_t> readPeriodMs() const;
    PowerPathMeters meters() const { return m_meters; }
    const RotationRound& openRound() const { return m_open; }
    void clear();

private:
    bool silentAt(std::int64_t steadyMs) const;
    std::optional<std::int64_t> gapMs() const;
    bool isGap(std::int64_t fromMs, std::int64_t toMs) const;

    PowerPathMeters m_meters;
    RotationRound m_open;
    RotationRound m_last;
    std::optional<PathValues> m_path;
    /// Rounds closed since the newest pair; one means the pair went missing.
    int m_roundsWithoutPath = 0;
    std::optional<std::int64_t> m_lastSteadyMs;
    ReadPeriod m_period;
};

} // namespace meter::recording
