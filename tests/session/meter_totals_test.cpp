#include "session/meter_totals.h"

#include <gtest/gtest.h>

#include "session/running_median.h"
#include "session_readings.h"

namespace meter::session {
namespace {

using test::Sample;
using test::series;

struct TotalsCase {
    const char* name;
    std::vector<recording::Reading> readings;
    double chargeAh;       ///< worked out by hand
    double energyWh;
    std::vector<Gap> gaps; ///< in ms since the start
};

std::vector<recording::Reading> without(std::vector<recording::Reading> readings, std::int64_t fromMs, std::int64_t toMs)
{
    std::erase_if(readings, [&](const recording::Reading& r) {
        return r.unixMs > test::kStartMs + fromMs && r.unixMs < test::kStartMs + toMs;
    });
    return readings;
}

TEST(MeterTotals, IntegralsMatchAHandComputation)
{
    const auto constant = [](std::int64_t) { return Sample{0, 12.0, 2.0}; };
    // The current rises by 1 mA a second: the trapezoid is exact on a line.
    const auto ramp = [](std::int64_t t) { return Sample{0, 10.0, static_cast<double>(t) / 1e6}; };
    const std::vector<TotalsCase> cases = {
        // 2 A for 1800 s: 3600 As = 1 Ah; at 12 V, 12 Wh.
        {"constant 2 A for 30 min", series(1000, 1800000, constant), 1.0, 12.0, {}},
        // The same at a period that does not divide an hour evenly.
        {"constant 2 A, every 700 ms", series(700, 1799000, constant), 2.0 * 1799.0 / 3600.0, 12.0 * 2.0 * 1799.0 / 3600.0, {}},
        // 0 to 3.6 A over an hour: mean 1.8 A, 1.8 Ah; 18 Wh at 10 V.
        {"ramp 0 to 3.6 A", series(1000, 3600000, ramp), 1.8, 18.0, {}},
        // Readings between 600 s and 660 s lost: the 60 s are a gap, not
        // bridged, so 1740 s of 2 A remain.
        {"60 s gap", without(series(1000, 1800000, constant), 600000, 660000), 2.0 * 1740.0 / 3600.0,
         24.0 * 1740.0 / 3600.0, {{test::kStartMs + 600000, test::kStartMs + 660000}}},
        // Two missed replies at 1 s leave 3 s, bridged; three leave 4 s, more
        // than 3 periods: a gap.
        {"3 s bridged, 4 s a gap", without(without(series(1000, 100000, constant), 10000, 13000), 50000, 54000),
         2.0 * 96.0 / 3600.0, 24.0 * 96.0 / 3600.0, {{test::kStartMs + 50000, test::kStartMs + 54000}}},
        // A discharge shows as negative current and power.
        {"negative current", series(1000, 360000, [](std::int64_t) { return Sample{0, 12.0, -1.0}; }), -0.1, -1.2, {}},
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeterTotals totals;
        for (const recording::Reading& r : c.readings)
            totals.add(r);
        EXPECT_NEAR(totals.chargeAh(), c.chargeAh, 1e-9);
        EXPECT_NEAR(totals.energyWh(), c.energyWh, 1e-9);
        EXPECT_EQ(totals.gaps(), c.gaps);
        EXPECT_EQ(totals.readings(), c.readings.size());
    }
}

TEST(MeterTotals, ConstantTwoAmperesForHalfAnHourIsExactlyOneAmpereHour)
{
    MeterTotals totals;
    for (const recording::Reading& r : series(1000, 1800000, [](std::int64_t) { return Sample{0, 12.5, 2.0}; }))
        totals.add(r);
    EXPECT_EQ(totals.chargeAh(), 1.0);
    EXPECT_EQ(totals.energyWh(), 12.5);
}

TEST(MeterTotals, CountersRiseFromTheStartAcrossAResetAndAGap)
{
    // From 1.0 Ah the counter climbs to 5.0 (4.0), is reset, and climbs to 2.0
    // after a minute without replies (2.0): 6.0 Ah, though the integral leaves
    // that minute out.
    const std::vector<std::pair<std::int64_t, double>> counter = {{0, 1.0}, {1000, 2.0}, {2000, 3.5}, {3000, 5.0},
                                                                  {4000, 0.0}, {5000, 0.5}, {65000, 2.0}};
    MeterTotals totals;
    for (const auto& [t, ah] : counter)
        totals.add(test::readingOf({test::kStartMs + t, 12, 1, 1, ah, ah * 12}));
    ASSERT_TRUE(totals.counterChargeAh());
    EXPECT_NEAR(*totals.counterChargeAh(), 6.0, 1e-9);
    EXPECT_NEAR(*totals.counterEnergyWh(), 72.0, 1e-9);
    EXPECT_NEAR(totals.chargeAh(), 5.0 / 3600.0, 1e-12);
    EXPECT_EQ(totals.gaps().size(), 1u);
}

TEST(MeterTotals, ReadingNotLaterThanTheLastIsLeftOut)
{
    MeterTotals totals;
    totals.add(test::readingOf({test::kStartMs, 12, 2}));
    totals.add(test::readingOf({test::kStartMs + 1000, 12, 2}));
    totals.add(test::readingOf({test::kStartMs + 1000, 12, 50}));
    totals.add(test::readingOf({test::kStartMs + 500, 12, 50}));
    totals.add(test::readingOf({test::kStartMs + 2000, 12, 2}));
    EXPECT_EQ(totals.readings(), 3u);
    EXPECT_NEAR(totals.chargeAh(), 4.0 / 3600.0, 1e-12);
    EXPECT_EQ(totals.current().max, 2.0);
}

TEST(MeterTotals, StatisticsOfTheValues)
{
    MeterTotals totals;
    const std::vector<std::pair<double, double>> va = {{12.0, 1.0}, {11.0, 3.0}, {13.0, 2.0}};
    for (std::size_t i = 0; i < va.size(); ++i)
        totals.add(test::readingOf({test::kStartMs + static_cast<std::int64_t>(i) * 1000, va[i].first, va[i].second}));
    EXPECT_EQ(totals.voltage().min, 11.0);
    EXPECT_EQ(totals.voltage().max, 13.0);
    EXPECT_NEAR(totals.voltage().mean(), 12.0, 1e-12);
    EXPECT_NEAR(totals.current().mean(), 2.0, 1e-12);
    EXPECT_NEAR(totals.power().max, 33.0, 1e-12);
    EXPECT_NEAR(totals.temperature1().mean(), 25.1, 1e-12);
    EXPECT_NEAR(totals.temperature2().mean(), -1.2, 1e-12);
}

TEST(RunningMedian, LowerMedianOfEverythingSoFar)
{
    const std::vector<std::pair<std::vector<std::int64_t>, std::int64_t>> cases = {
        {{}, 0}, {{5}, 5}, {{5, 1}, 1}, {{5, 1, 9}, 5}, {{1000, 1000, 60000}, 1000},
        {{3, 3, 3, 100, 100, 100}, 3}, {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 5}, {{1, 2, 2, 2, 9, 9, 9, 9}, 2},
    };
    for (const auto& [values, median] : cases) {
        RunningMedian m;
        for (auto v : values)
            m.add(v);
        EXPECT_EQ(m.median(), median) << ::testing::PrintToString(values);
        EXPECT_EQ(m.count(), values.size());
    }
}

} // namespace
} // namespace meter::session
