/*
 * Feeds power readings of three meters to the series and checks the efficiency and load it
 * derives. Address 1 is the input, 2 the output and 3 the load; efficiency is output over input.
 * The series remembers the latest reading of each, and one that is more than 2000 ms old no longer
 * counts. add returns the figures at the reading's own instant and stores a point, while at works
 * them out for a given instant.
 */
#include "recording/efficiency_series.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "power_reading.h"

using namespace meter::recording;

namespace {

TEST(EfficiencySeries, OutputOverInputWhenBothMetersAreFresh)
{
    struct Step {
        Reading reading;
        std::optional<double> efficiency;
        std::optional<double> load;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The age limit is inclusive: an input from 0 ms still counts at 2000 and not at 2001. A new
    // input is set against the output already known, so 8 W over 16 W gives 0.5 at once. Each
    // meter ages on its own: at 2500 the load from 0 is gone, but the input from 1500 still gives
    // 0.9.
    const std::vector<Case> cases = {
        {"input, output, load",
         {{powerReading(1, 0, 100.0), std::nullopt, std::nullopt},
          {powerReading(2, 80, 92.5), 0.925, std::nullopt},
          {powerReading(3, 160, 40.0), 0.925, 40.0}}},
        {"input stale by a millisecond",
         {{powerReading(1, 0, 100.0), std::nullopt, std::nullopt},
          {powerReading(2, 2000, 90.0), 0.9, std::nullopt},
          {powerReading(2, 2001, 90.0), std::nullopt, std::nullopt}}},
        {"input of 0 W", {{powerReading(1, 0, 0.0), {}, {}}, {powerReading(2, 10, 5.0), std::nullopt, std::nullopt}}},
        {"output unknown",
         {{powerReading(1, 0, 10.0), {}, {}}, {powerReading(2, 10, 0.0, -1), std::nullopt, std::nullopt}}},
        {"a newer input replaces the older",
         {{powerReading(1, 0, 10.0), {}, {}},
          {powerReading(2, 10, 8.0), 0.8, {}},
          {powerReading(1, 20, 16.0), 0.5, {}}}},
        {"load goes stale on its own",
         {{powerReading(3, 0, 40.0), std::nullopt, 40.0},
          {powerReading(1, 1500, 10.0), std::nullopt, 40.0},
          {powerReading(2, 2500, 9.0), 0.9, std::nullopt}}},
    };
    for (const Case& c : cases) {
        EfficiencySeries series;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto path = series.add(c.steps[i].reading);
            ASSERT_TRUE(path.has_value()) << c.what;
            EXPECT_EQ(path->unixMs, c.steps[i].reading.unixMs);
            EXPECT_EQ(path->efficiency, c.steps[i].efficiency) << c.what << " step " << i;
            EXPECT_EQ(path->loadPowerW, c.steps[i].load) << c.what << " step " << i;
        }
        // A reading on the path adds a point even when no efficiency can be given.
        EXPECT_EQ(series.series().points(), c.steps.size()) << c.what;
    }
}

TEST(EfficiencySeries, LiveFigureGoesBlankWhenAMeterFallsSilent)
{
    EfficiencySeries series;
    series.add(powerReading(1, 1000, 50.0));
    series.add(powerReading(2, 1100, 45.0));
    series.add(powerReading(3, 1200, 20.0));
    // The input dates from 1000, so the efficiency lasts until 3000; the load dates from 1200 and
    // lasts until 3200.
    EXPECT_EQ(series.at(2900, 7).efficiency, 0.9);
    EXPECT_EQ(series.at(3000, 7).efficiency, 0.9);
    EXPECT_EQ(series.at(3001, 7).efficiency, std::nullopt);
    EXPECT_EQ(series.at(3001, 7).loadPowerW, 20.0);
    EXPECT_EQ(series.at(3201, 7).loadPowerW, std::nullopt);
    EXPECT_EQ(series.at(500, 7).efficiency, std::nullopt) << "an instant before the readings";

    EXPECT_EQ(series.add(powerReading(7, 1300, 1.0)), std::nullopt) << "other addresses are not on the path";
    const auto points = series.series().range(0, INT64_MAX);
    // Three points, not four: the reading from address 7 left none.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FALSE(points[0].has(EfficiencySeries::kEfficiency));
    // Compared as float, the type the stored points have.
    EXPECT_FLOAT_EQ(points[1].last[EfficiencySeries::kEfficiency], 0.9f);
    EXPECT_FLOAT_EQ(points[2].last[EfficiencySeries::kLoadPower], 20.0f);

    series.clear();
    // At 1200 this would have been 0.9, so clear must drop the remembered readings as well as the
    // points.
    EXPECT_EQ(series.at(1200, 7).efficiency, std::nullopt);
    EXPECT_TRUE(series.series().empty());
}

} // namespace
