#include "recording/column_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "recording/history_series.h"

using namespace meter::recording;

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

::testing::AssertionResult sameColumns(const std::vector<HistoryBucket>& actual,
                                       const std::vector<HistoryBucket>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " columns, expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const HistoryBucket& a = actual[i];
        const HistoryBucket& e = expected[i];
        bool same = a.firstMs == e.firstMs && a.lastMs == e.lastMs && a.count == e.count;
        for (std::size_t c = 0; c < HistoryBucket::kChannels; ++c)
            same = same && sameFloat(a.min[c], e.min[c]) && sameFloat(a.max[c], e.max[c]) &&
                   sameFloat(a.last[c], e.last[c]);
        if (!same)
            return ::testing::AssertionFailure() << "column " << i << " of " << actual.size() << " differs: "
                                                 << a.firstMs << ".." << a.lastMs << " (" << a.count << ") against "
                                                 << e.firstMs << ".." << e.lastMs << " (" << e.count << ")";
    }
    return ::testing::AssertionSuccess();
}

std::array<float, HistoryBucket::kChannels> valuesAt(int i)
{
    // A wobble, a spike now and then and a channel that comes and goes.
    const float v = i % 997 == 0 ? 50.0f : 12.0f + static_cast<float>(i % 13) * 0.01f;
    return {v, -v, i % 50 < 10 ? kNone : static_cast<float>(i % 31)};
}

TEST(ColumnCache, OnItsFirstLookTheColumnsAreTheSeriesOwn)
{
    HistorySeries series(64);
    for (int i = 0; i < 20000; ++i)
        series.add(1000 + 250LL * i, valuesAt(i));
    for (std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{640}, std::size_t{1920}}) {
        ColumnCache cache;
        // A range that holds the whole series: nothing before it to clamp.
        const std::int64_t from = 0, to = series.lastMs() + 5000;
        EXPECT_TRUE(sameColumns(cache.columns(series, from, to, count), series.columns(from, to, count)))
            << count << " columns";
    }
}

TEST(ColumnCache, KeptColumnsEqualFreshOnesAfterNewReadings)
{
    // Small levels, so that buckets merge at every level while the chart
    // follows; a span shorter than the series, so its start moves too.
    struct Case {
        std::string name;
        std::size_t bucketsPerLevel;
        std::int64_t spanMs; // 0: from the first reading on, growing with the readings
        std::size_t count;
        int readingsPerLook;
        std::int64_t panMs; // after each look the range moves by this plus the new readings' time
    };
    const std::vector<Case> cases = {
        {"following, a column of many buckets", 16, 600'000, 300, 7, 0},
        {"following, a column a reading", 16, 60'000, 400, 3, 0},
        {"following, one reading a look", 8, 300'000, 97, 1, 0},
        {"panned back while readings come", 16, 600'000, 300, 5, -9'000},
        {"panned forward past the newest", 32, 200'000, 150, 2, 4'000},
        {"all readings, one a look", 16, 0, 300, 1, 0},
        {"all readings, a column's worth a look", 16, 0, 100, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySeries series(c.bucketsPerLevel);
        int i = 0;
        const auto addReadings = [&](int n) {
            for (int k = 0; k < n; ++k, ++i)
                series.add(1000 + 250LL * i + (i % 3), valuesAt(i));
        };
        addReadings(3000);
        const auto fromOf = [&](std::int64_t to) { return c.spanMs == 0 ? series.firstMs() : to - c.spanMs + 1; };
        ColumnCache kept;
        std::vector<std::pair<std::int64_t, std::int64_t>> looks;
        std::int64_t to = series.lastMs();
        looks.emplace_back(fromOf(to), to);
        kept.columns(series, looks.back().first, to, c.count);
        for (int look = 0; look < 200; ++look) {
            addReadings(c.readingsPerLook);
            to = (c.panMs == 0 ? series.lastMs() : to + c.panMs + 250LL * c.readingsPerLook);
            looks.emplace_back(fromOf(to), to);
            const std::vector<HistoryBucket> cached = kept.columns(series, looks.back().first, to, c.count);
            // The same grid (the same looks, which alone choose it), folded
            // from scratch from the series as it is now.
            ColumnCache fresh;
            std::vector<HistoryBucket> expected;
            for (const auto& [lookFrom, lookTo] : looks)
                expected = fresh.columns(series, lookFrom, lookTo, c.count);
            ASSERT_TRUE(sameColumns(cached, expected)) << "look " << look;
        }
    }
}

TEST(ColumnCache, ANewWidthOrCountStartsAGrid)
{
    HistorySeries series(16);
    for (int i = 0; i < 5000; ++i)
        series.add(1000 + 250LL * i, valuesAt(i));
    ColumnCache cache;
    cache.columns(series, series.lastMs() - 100'000, series.lastMs(), 200);
    // Zoomed out to the whole series, then the chart made narrower.
    EXPECT_TRUE(sameColumns(cache.columns(series, 0, series.lastMs(), 200), series.columns(0, series.lastMs(), 200)));
    EXPECT_TRUE(sameColumns(cache.columns(series, 0, series.lastMs(), 150), series.columns(0, series.lastMs(), 150)));
    // Spikes and dips survive in the kept columns.
    series.add(series.lastMs() + 250, {99.0f, -99.0f, kNone});
    float high = 0.0f, low = 0.0f;
    for (const HistoryBucket& column : cache.columns(series, 0, series.lastMs(), 150)) {
        high = std::max(high, column.max[0]);
        low = std::min(low, column.min[1]);
    }
    EXPECT_EQ(high, 99.0f);
    EXPECT_EQ(low, -99.0f);
}

} // namespace
