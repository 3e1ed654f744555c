#include "recording/round_pairing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "power_reading.h"

namespace {

using meter::recording::PathValues;
using meter::recording::PowerPathMeters;
using meter::recording::Reading;
using meter::recording::RoundPairing;

struct Step {
    int address;
    std::int64_t ms;
    double watts;
    /// Expected from this step: the loss when it completes a pair, and the
    /// efficiency with it.
    std::optional<double> loss = std::nullopt;
    std::optional<double> efficiency = std::nullopt;
    /// Expected: this step ends the round before it with that many readings.
    std::size_t closes = 0;
    /// -1: the meter sent a power the panel cannot scale.
    int decimals = 3;
};

// Meters read in turn, one read per interval, as the console and the logger
// poll them.
std::vector<Step> rotation(const std::vector<int>& meters, std::int64_t intervalMs, int reads)
{
    std::vector<Step> steps;
    for (int i = 0; i < reads; ++i) {
        const int address = meters[static_cast<std::size_t>(i) % meters.size()];
        const double watts = address == 1 ? 100.0 : address == 2 ? 92.0 : 40.0;
        Step step{address, i * intervalMs, watts};
        if (i >= static_cast<int>(meters.size()) && i % static_cast<int>(meters.size()) == 0)
            step.closes = meters.size();
        steps.push_back(step);
    }
    return steps;
}

TEST(RoundPairing, PairsTheMetersOfOneRoundAtAnyIntervalAndNeverAcrossAGap)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        PowerPathMeters meters = {};
    };
    std::vector<Case> cases;
    // The path's pair completes once a round, whatever the interval: with one
    // reading every 3 s, meters 1 and 2 are never both younger than 2 s.
    for (const std::int64_t interval : {500, 1000, 3000, 60000}) {
        for (const auto& meters : std::vector<std::vector<int>>{{1, 2}, {1, 2, 3}, {2, 3, 1}}) {
            Case c{"rotation", rotation(meters, interval, 9)};
            for (Step& step : c.steps) {
                // The pair completes at whichever of meters 1 and 2 comes second.
                const int second = meters[0] == 1 ? 2 : 1;
                if (step.address == second) {
                    step.loss = 8.0;
                    step.efficiency = 0.92;
                }
            }
            cases.push_back(c);
        }
    }
    cases.push_back({"one meter ticked: no path, each reading a round",
                     {{1, 0, 100.0}, {1, 1000, 100.0, {}, {}, 1}, {1, 2000, 100.0, {}, {}, 1}}});
    cases.push_back({"meter 2 silent: rounds of 1 and 3 without a pair",
                     {{1, 0, 100.0}, {3, 1000, 40.0}, {1, 2000, 100.0, {}, {}, 2}, {3, 3000, 40.0}}});
    cases.push_back({"a silence of more than three read periods is a gap",
                     {{1, 0, 100.0},
                      {2, 1000, 90.0, 10.0, 0.9},
                      {1, 2000, 100.0, {}, {}, 2},
                      {2, 12000, 80.0, {}, {}, 1},
                      {1, 13000, 100.0, 20.0, 0.8}}});
    cases.push_back({"up to three read periods is still one round",
                     {{1, 0, 100.0}, {2, 1000, 90.0, 10.0, 0.9}, {1, 2000, 100.0, {}, {}, 2}, {2, 5000, 80.0, 20.0, 0.8}}});
    cases.push_back({"an input of 0 W: a loss, no efficiency",
                     {{1, 0, 0.0}, {2, 1000, 0.0, 0.0, std::nullopt}}});
    cases.push_back({"a negative output (the converter draws from its output)",
                     {{1, 0, 50.0}, {2, 1000, -5.0, 55.0, -0.1}}});
    cases.push_back({"an unknown power pairs nothing",
                     {{1, 0, 100.0}, {2, 1000, 0.0, {}, {}, 0, -1}}});
    cases.push_back({"a reading out of order starts a round of its own",
                     {{1, 5000, 100.0}, {2, 4000, 90.0, {}, {}, 1}, {1, 6000, 100.0, 10.0, 0.9}}});
    cases.push_back({"a session's own input and output",
                     {{1, 0, 100.0}, {2, 1000, 90.0}, {3, 2000, 45.0, 45.0, 0.5}},
                     {2, 3}});

    for (const Case& c : cases) {
        RoundPairing pairing(c.meters);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Reading reading = powerReading(step.address, step.ms, step.watts, step.decimals);
            const auto result = pairing.add(reading);
            const std::string where = std::string(c.what) + ", step " + std::to_string(i);
            EXPECT_EQ(result.closed ? result.closed->readings.size() : 0u, step.closes) << where;
            ASSERT_EQ(result.path.has_value(), step.loss.has_value()) << where;
            if (!result.path)
                continue;
            EXPECT_DOUBLE_EQ(result.path->lossW, *step.loss) << where;
            ASSERT_EQ(result.path->efficiency.has_value(), step.efficiency.has_value()) << where;
            if (step.efficiency) {
                EXPECT_DOUBLE_EQ(*result.path->efficiency, *step.efficiency) << where;
            }
            EXPECT_EQ(result.path->unixMs, reading.unixMs) << where;
        }
    }
}

TEST(RoundPairing, LiveValuesGoBlankAfterARoundWithoutThePairOrASilence)
{
    RoundPairing pairing;
    // Three meters, one read every 3 s.
    pairing.add(powerReading(1, 0, 100.0));
    pairing.add(powerReading(2, 3000, 90.0));
    pairing.add(powerReading(3, 6000, 40.0));
    ASSERT_TRUE(pairing.latestPath(6500));
    EXPECT_DOUBLE_EQ(*pairing.latestPath(6500)->efficiency, 0.9);
    EXPECT_DOUBLE_EQ(pairing.latest(3, 6500)->power.value, 40.0);
    EXPECT_EQ(pairing.readPeriodMs(), 3000);

    // The next round's meter 1: the pair of the last round still stands, as
    // does meter 3 from the round before.
    pairing.add(powerReading(1, 9000, 100.0));
    EXPECT_TRUE(pairing.latestPath(11000));
    EXPECT_TRUE(pairing.latest(3, 11000));
    // Silent for more than three read periods.
    EXPECT_TRUE(pairing.latestPath(18000));
    EXPECT_FALSE(pairing.latestPath(18001));
    EXPECT_FALSE(pairing.latest(3, 18001));

    // Meter 2 stops answering: once a whole round went by without it, the
    // efficiency is blank although meter 1 still answers.
    pairing.add(powerReading(3, 12000, 40.0));
    pairing.add(powerReading(1, 18000, 100.0)); // meter 2's turn timed out
    EXPECT_FALSE(pairing.latestPath(18500));
    EXPECT_FALSE(pairing.latest(2, 18500));
    EXPECT_TRUE(pairing.latest(1, 18500));

    pairing.clear();
    EXPECT_FALSE(pairing.latestPath(18500));
    EXPECT_FALSE(pairing.readPeriodMs());
    EXPECT_FALSE(pairing.finish());
}

TEST(RoundPairing, FinishHandsOverTheOpenRoundInReadingOrder)
{
    RoundPairing pairing;
    pairing.add(powerReading(3, 0, 40.0));
    pairing.add(powerReading(1, 500, 100.0));
    pairing.add(powerReading(2, 1000, 95.0));
    const auto closed = pairing.add(powerReading(3, 1500, 41.0)).closed;
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->readings.size(), 3u);
    EXPECT_EQ(closed->readings[0].address, 3);
    EXPECT_EQ(closed->readings[2].address, 2);
    EXPECT_DOUBLE_EQ(closed->path({})->lossW, 5.0);
    EXPECT_EQ(closed->reading(4), nullptr);

    const auto last = pairing.finish();
    ASSERT_TRUE(last);
    ASSERT_EQ(last->readings.size(), 1u);
    EXPECT_DOUBLE_EQ(last->readings[0].power.value, 41.0);
    EXPECT_FALSE(pairing.finish()) << "nothing left open";
}

} // namespace
