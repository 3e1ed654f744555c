/*
 * Compares the statistics of a time range with figures worked out by hand. A series is built by
 * sampling a function of time, and its first channel is then evaluated between two cursors, which
 * may fall between readings or in a gap. The last test uses a series too small to keep its
 * readings, where the extremes survive but the values that need single readings do not.
 */
#include "recording/range_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

using meter::recording::HistoryBucket;
using meter::recording::HistorySeries;
using meter::recording::RangeStatistics;
using meter::recording::rangeStatistics;

constexpr std::int64_t kMinute = 60'000;

/// A series of one channel sampled every `stepMs` over [fromMs, toMs].
HistorySeries sampled(std::int64_t fromMs, std::int64_t toMs, std::int64_t stepMs,
                      const std::function<std::optional<double>(std::int64_t)>& value)
{
    // Room for 65536 buckets a level, far above the 2401 readings of a 40 minute series at one a
    // second, so nothing is folded and the table can expect fromBuckets to be false.
    HistorySeries series(1 << 16);
    // Both ends are sampled: 30 minutes at one a second give 1801 readings, not 1800.
    for (std::int64_t ms = fromMs; ms <= toMs; ms += stepMs) {
        if (const auto v = value(ms))
            series.add(ms, {static_cast<float>(*v), NAN, NAN});
    }
    return series;
}

RangeStatistics over(const HistorySeries& series, std::int64_t fromMs, std::int64_t toMs)
{
    return rangeStatistics(series, 0, fromMs, toMs);
}

TEST(RangeStatistics, MatchesTheHandComputation)
{
    struct Case {
        const char* what;
        HistorySeries series;
        std::int64_t from, to;
        std::optional<double> atFrom, atTo, min, max, mean, integral;
        std::int64_t gapMs;
    };
    const auto constant2A = [](std::int64_t) { return 2.0; };
    // 0 A rising to 10 A over the hour: 10 A × 1 h / 2 = 5 Ah.
    const auto ramp = [](std::int64_t ms) { return 10.0 * static_cast<double>(ms) / (60.0 * kMinute); };
    // 2 A, silent from minute 10 to minute 30, 2 A again to minute 40.
    const auto withGap = [](std::int64_t ms) -> std::optional<double> {
        // The comparisons are strict, so minutes 10 and 30 still have readings and the gap is
        // exactly 20 minutes long.
        if (ms > 10 * kMinute && ms < 30 * kMinute)
            return std::nullopt;
        return 2.0;
    };
    // In the case from 15:05 to 45:05 the ramp has 2.5139 A and 7.5139 A at the cursors. Their
    // mean is 5.0139 A, and half an hour of that is 2.5069 Ah.
    std::vector<Case> cases;
    cases.push_back({"2 A for 30 min is 1.000 Ah", sampled(0, 30 * kMinute, 1000, constant2A), 0, 30 * kMinute, 2.0,
                     2.0, 2.0, 2.0, 2.0, 1.0, 0});
    cases.push_back({"the whole ramp", sampled(0, 60 * kMinute, 10'000, ramp), 0, 60 * kMinute, 0.0, 10.0, 0.0, 10.0,
                     5.0, 5.0, 0});
    // Cursors between readings (every 10 s): the values on the line between
    // them; min and max are readings, 15:10 and 45:00.
    cases.push_back({"the ramp from 15:05 to 45:05", sampled(0, 60 * kMinute, 10'000, ramp), 15 * kMinute + 5000,
                     45 * kMinute + 5000, 2.5 + 10.0 * 5.0 / 3600.0, 7.5 + 10.0 * 5.0 / 3600.0, 2.5 + 10.0 * 10.0 / 3600.0,
                     7.5, 5.0 + 10.0 * 5.0 / 3600.0, 2.5 + 10.0 * 2.5 / 3600.0, 0});
    // Readings cover 20 of the 40 minutes: 2 A × 20 / 60 h = 0.667 Ah. The mean stays 2 A because
    // the silent time is not counted as zero.
    cases.push_back({"a gap is not integrated", sampled(0, 40 * kMinute, 1000, withGap), 0, 40 * kMinute, 2.0, 2.0,
                     2.0, 2.0, 2.0, 2.0 * 20.0 / 60.0, 20 * kMinute});
    // Only the part of the gap inside the range counts, minutes 20 to 30.
    cases.push_back({"a cursor in the gap has no value", sampled(0, 40 * kMinute, 1000, withGap), 20 * kMinute,
                     40 * kMinute, std::nullopt, 2.0, 2.0, 2.0, 2.0, 2.0 * 10.0 / 60.0, 10 * kMinute});

    // Two absent values agree, an absent and a present one do not. The tolerance leaves room for
    // the series being fed floats.
    const auto near = [](const std::optional<double>& got, const std::optional<double>& want) {
        return got.has_value() == want.has_value() && (!want || std::abs(*got - *want) < 1e-4);
    };
    for (const Case& c : cases) {
        const RangeStatistics s = over(c.series, c.from, c.to);
        EXPECT_FALSE(s.fromBuckets) << c.what;
        EXPECT_TRUE(near(s.atFrom, c.atFrom)) << c.what << ": at from " << s.atFrom.value_or(NAN);
        EXPECT_TRUE(near(s.atTo, c.atTo)) << c.what << ": at to " << s.atTo.value_or(NAN);
        EXPECT_TRUE(near(s.min, c.min)) << c.what << ": min " << s.min.value_or(NAN);
        EXPECT_TRUE(near(s.max, c.max)) << c.what << ": max " << s.max.value_or(NAN);
        EXPECT_TRUE(near(s.mean, c.mean)) << c.what << ": mean " << s.mean.value_or(NAN);
        EXPECT_TRUE(near(s.integralHours, c.integral)) << c.what << ": integral " << s.integralHours.value_or(NAN);
        EXPECT_EQ(s.gapMs, c.gapMs) << c.what;
        if (c.atFrom && c.atTo) {
            EXPECT_TRUE(near(s.difference, *c.atTo - *c.atFrom)) << c.what;
        }
    }
    // Exactly: the three decimals the readout shows.
    const RangeStatistics exact = over(sampled(0, 30 * kMinute, 1000, constant2A), 0, 30 * kMinute);
    ASSERT_TRUE(exact.integralHours);
    // A much tighter bound than in the table is possible because 2.0 has no rounding error as a
    // float.
    EXPECT_NEAR(*exact.integralHours, 1.000, 1e-12);
    EXPECT_EQ(exact.readings, 1801u);
}

TEST(RangeStatistics, OnlyMinAndMaxWhereOnlyBucketsRemain)
{
    // Four buckets a level: a minute of readings folds the old ones into pairs and more.
    HistorySeries series(4);
    for (int i = 0; i <= 60; ++i)
        series.add(i * 1000, {static_cast<float>(i % 7), NAN, NAN});
    // The values run 0 to 6 and repeat, so both extremes occur within the first seven seconds of
    // this range.
    const RangeStatistics old = rangeStatistics(series.range(0, 60'000), 0, 0, 20'000);
    EXPECT_TRUE(old.fromBuckets);
    EXPECT_EQ(old.min, 0.0);
    EXPECT_EQ(old.max, 6.0);
    EXPECT_FALSE(old.mean);
    EXPECT_FALSE(old.integralHours);
    EXPECT_FALSE(old.atFrom);

    const RangeStatistics nothing = rangeStatistics(HistorySeries(), 0, 0, 1000);
    // An empty series gives absent values, not zeros that could pass for measurements.
    EXPECT_EQ(nothing.readings, 0u);
    EXPECT_FALSE(nothing.min);
    EXPECT_FALSE(nothing.integralHours);
}

} // namespace
