#include "recording/history_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "reading_frames.h"
#include "recording/reading_history.h"

using namespace meter::recording;

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

std::uint64_t countOf(const std::vector<HistoryBucket>& buckets)
{
    return std::accumulate(buckets.begin(), buckets.end(), std::uint64_t{0},
                           [](std::uint64_t n, const HistoryBucket& b) { return n + b.count; });
}

TEST(HistorySeries, SpikesSurviveEveryMerge)
{
    // Small levels, so that the spike's bucket is merged many times over.
    HistorySeries series(16);
    constexpr int kPoints = 200000;
    constexpr int kSpike = 12345, kDip = 150001;
    for (int i = 0; i < kPoints; ++i) {
        const float v = i == kSpike ? 100.0f : (i == kDip ? -50.0f : 1.0f + static_cast<float>(i % 7) * 0.01f);
        series.add(1000 + 100LL * i, {v, -v, kNone});
    }
    EXPECT_EQ(series.points(), static_cast<std::uint64_t>(kPoints));
    EXPECT_LE(series.buckets(), 16u * HistorySeries::kLevels);

    for (std::size_t maxPoints : {std::size_t{0}, std::size_t{500}, std::size_t{7}}) {
        const auto all = series.range(0, 1000 + 100LL * kPoints, maxPoints);
        if (maxPoints > 0) {
            EXPECT_LE(all.size(), maxPoints);
        }
        EXPECT_EQ(countOf(all), static_cast<std::uint64_t>(kPoints)) << maxPoints;
        float top = -1e9f, bottom = 1e9f;
        for (const HistoryBucket& b : all) {
            top = std::max(top, b.max[0]);
            bottom = std::min(bottom, b.min[0]);
            // The bucket that holds the spike says when it was.
            if (b.max[0] == 100.0f) {
                EXPECT_LE(b.firstMs, 1000 + 100LL * kSpike);
                EXPECT_GE(b.lastMs, 1000 + 100LL * kSpike);
            }
            EXPECT_FALSE(b.has(2)) << "a channel with no values stays without";
        }
        EXPECT_EQ(top, 100.0f) << maxPoints;
        EXPECT_EQ(bottom, -50.0f) << maxPoints;
        EXPECT_EQ(all.back().last[0], 1.0f + static_cast<float>((kPoints - 1) % 7) * 0.01f);
    }
}

TEST(HistorySeries, NewestPointsStayAtFullResolutionInOrder)
{
    HistorySeries series(64);
    for (int i = 0; i < 10000; ++i)
        series.add(10LL * i, {static_cast<float>(i), kNone, kNone});
    const auto all = series.range(0, 100000);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].lastMs, all[i].firstMs) << i;
    // The newest 64 are single points with their own instants and values.
    ASSERT_GE(all.size(), 64u);
    for (std::size_t k = 0; k < 64; ++k) {
        const HistoryBucket& b = all[all.size() - 64 + k];
        const int i = 10000 - 64 + static_cast<int>(k);
        EXPECT_EQ(b.count, 1u);
        EXPECT_EQ(b.firstMs, 10LL * i);
        EXPECT_EQ(b.min[0], static_cast<float>(i));
    }
}

TEST(HistorySeries, RangeReturnsTheBucketsThatOverlapIt)
{
    HistorySeries series(32);
    for (int i = 0; i < 5000; ++i)
        series.add(1000LL * i, {static_cast<float>(i), kNone, kNone});
    struct Case {
        std::int64_t from, to;
    };
    for (const Case c : {Case{0, 0}, Case{1'000'000, 2'000'000}, Case{4'990'000, 9'000'000}, Case{2'500'500, 2'500'900},
                         Case{-5000, -1}, Case{6'000'000, 7'000'000},
                         Case{4'998'100, 4'998'900}}) {
        const auto buckets = series.range(c.from, c.to);
        for (const HistoryBucket& b : buckets) {
            EXPECT_GE(b.lastMs, c.from);
            EXPECT_LE(b.firstMs, c.to);
        }
        // Every point inside the range is in one of the buckets.
        std::uint64_t inside = 0;
        for (int i = 0; i < 5000; ++i)
            inside += 1000LL * i >= c.from && 1000LL * i <= c.to;
        EXPECT_GE(countOf(buckets), inside) << c.from << ".." << c.to;
        // Outside the series, or between two single points of the newest: nothing.
        if (c.to < series.firstMs() || c.from > series.lastMs() || c.from == 4'998'100) {
            EXPECT_TRUE(buckets.empty()) << c.from << ".." << c.to;
        }
    }
}

TEST(HistorySeries, ColumnsAreEqualStretchesOfTime)
{
    // A day at a point every 261 ms (one meter of three at the line's full
    // rate): the newest points single, the oldest in buckets of 64, and one
    // spike and one dip of a single point each.
    HistorySeries series;
    constexpr std::int64_t kStep = 261;
    constexpr int kPoints = 331'000;
    constexpr int kSpike = 20'000, kDip = kPoints - 100;
    for (int i = 0; i < kPoints; ++i) {
        const float v = i == kSpike ? 30.0f : (i == kDip ? 2.0f : 12.0f + static_cast<float>(i % 5) * 0.001f);
        series.add(kStep * i, {v, kNone, kNone});
    }
    const std::int64_t to = kStep * (kPoints - 1);
    for (std::size_t count : {std::size_t{1920}, std::size_t{333}, std::size_t{1}}) {
        const auto columns = series.columns(0, to, count);
        // Points in every stretch: every column drawn, no more.
        EXPECT_EQ(columns.size(), count);
        EXPECT_EQ(countOf(columns), static_cast<std::uint64_t>(kPoints)) << count;
        float top = 0.0f, bottom = 100.0f;
        for (const HistoryBucket& b : columns) {
            top = std::max(top, b.max[0]);
            bottom = std::min(bottom, b.min[0]);
        }
        EXPECT_EQ(top, 30.0f) << count;
        EXPECT_EQ(bottom, 2.0f) << count;
        // The newest tenth of the time gets a tenth of the columns, whatever
        // the resolution of its buckets (folding equal counts of buckets gave
        // the single points of the newest minutes far more).
        const auto newest = std::count_if(columns.begin(), columns.end(),
                                          [&](const HistoryBucket& b) { return b.firstMs >= to - to / 10; });
        EXPECT_NEAR(static_cast<double>(newest), static_cast<double>(count) / 10.0, 2.0) << count;
        for (std::size_t i = 1; i < columns.size(); ++i)
            EXPECT_LT(columns[i - 1].lastMs, columns[i].firstMs);
    }
    // A part of the day: only its buckets, in as many columns as asked.
    const auto hour = series.columns(to - 3'600'000, to, 500);
    EXPECT_EQ(hour.size(), 500u);
    EXPECT_GE(hour.front().lastMs, to - 3'600'000);
    EXPECT_LE(countOf(hour), 3'600'000 / kStep + 64); // and the older points of the first bucket
    EXPECT_TRUE(series.columns(to + 1, to + 1000, 10).empty());
    EXPECT_TRUE(series.columns(0, to, 0).empty());
}

TEST(HistorySeries, PointsWithoutValuesAndOutOfOrderInstants)
{
    HistorySeries series(4);
    series.add(100, {kNone, 2.0f, kNone});
    series.add(50, {3.0f, kNone, kNone}); // the wall clock stepped back
    series.add(200, {kNone, kNone, kNone});
    for (int i = 0; i < 20; ++i)
        series.add(300 + i, {kNone, kNone, kNone});
    const auto all = series.range(0, 1000, 1);
    ASSERT_EQ(all.size(), 1u);
    const HistoryBucket& b = all[0];
    EXPECT_EQ(b.firstMs, 100);
    EXPECT_EQ(b.lastMs, 319);
    EXPECT_EQ(b.count, 23u);
    EXPECT_EQ(b.min[0], 3.0f);
    EXPECT_EQ(b.max[1], 2.0f);
    EXPECT_EQ(b.last[0], 3.0f) << "the last known value, not the NaN after it";
    EXPECT_FALSE(b.has(2));
}

TEST(ReadingHistory, AMillionReadingsOfThreeMetersStayFarUnderTheBound)
{
    ReadingHistory history;
    const std::vector<Reading> samples = randomReadings(30, 17);
    constexpr int kReadings = 1'000'000;
    for (int i = 0; i < kReadings; ++i) {
        Reading r = samples[static_cast<std::size_t>(i % 30)];
        r.address = 1 + i % 3;
        r.unixMs = 1797923703120 + 87LL * i; // a day at 11.5 readings a second
        history.add(r);
    }
    EXPECT_EQ(history.points(), static_cast<std::uint64_t>(kReadings));
    EXPECT_EQ(history.addresses(), (std::vector<int>{1, 2, 3}));
    EXPECT_LT(history.memoryBytes(), 16u * 1024 * 1024);
    for (int address : {1, 2, 3}) {
        const HistorySeries* s = history.series(address);
        ASSERT_NE(s, nullptr);
        EXPECT_LE(s->buckets(), 4096u * 8);
        const auto day = history.range(address, 0, INT64_MAX, 1920);
        EXPECT_LE(day.size(), 1920u);
        EXPECT_EQ(countOf(day), static_cast<std::uint64_t>(kReadings / 3 + (address == 1)));
    }
    EXPECT_TRUE(history.range(4, 0, INT64_MAX).empty());
}

TEST(ReadingHistory, KeepsVoltageCurrentAndPowerAndABoundedSetOfAddresses)
{
    ReadingHistory history;
    Reading r = randomReadings(1, 5)[0];
    r.voltage = {12.345, 3};
    r.current = {0.0, -1};
    r.power = {-15.234, 3};
    for (int address = 0; address < 20; ++address) {
        r.address = address;
        EXPECT_EQ(history.add(r), address < static_cast<int>(ReadingHistory::kMaxAddresses)) << address;
    }
    const auto points = history.range(0, r.unixMs, r.unixMs);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].last[ReadingHistory::kVoltage], 12.345f);
    EXPECT_FALSE(points[0].has(ReadingHistory::kCurrent));
    EXPECT_EQ(points[0].min[ReadingHistory::kPower], -15.234f);
}

} // namespace
