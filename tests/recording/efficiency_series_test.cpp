#include "recording/efficiency_series.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "power_reading.h"

using namespace meter::recording;

namespace {

TEST(EfficiencySeries, AnEfficiencyAndALossEveryRoundWhateverTheInterval)
{
    // Three meters in turn, one read per interval: at 3 s meters 1 and 2 are
    // never both younger than 2 s, and still every round has its figure.
    for (const std::int64_t interval : {500, 3000, 60000}) {
        EfficiencySeries series;
        int efficiencies = 0;
        for (int i = 0; i < 12; ++i) {
            const int address = 1 + i % 3;
            const double watts = address == 1 ? 50.0 : address == 2 ? 45.0 : 20.0;
            const auto path = series.add(powerReading(address, i * interval, watts));
            if (address == 1) {
                EXPECT_FALSE(path) << "meter 1 adds nothing of its own, interval " << interval;
                continue;
            }
            ASSERT_TRUE(path) << "interval " << interval << ", reading " << i;
            if (address == 2) {
                ++efficiencies;
                EXPECT_EQ(path->efficiency, 0.9);
                EXPECT_EQ(path->lossW, 5.0);
            } else {
                EXPECT_EQ(path->loadPowerW, 20.0);
            }
            // The live figure stands between the readings of the next round.
            const PowerPath live = series.at(i * interval + interval / 2, 7);
            EXPECT_EQ(live.efficiency, 0.9) << "interval " << interval << ", reading " << i;
            EXPECT_EQ(live.lossW, 5.0);
        }
        EXPECT_EQ(efficiencies, 4);
        const auto points = series.series().range(0, INT64_MAX);
        ASSERT_EQ(points.size(), 8u) << "one point per round's pair and per load reading";
        EXPECT_FLOAT_EQ(points[0].last[EfficiencySeries::kEfficiency], 0.9f);
        EXPECT_FLOAT_EQ(points[0].last[EfficiencySeries::kLoss], 5.0f);
        EXPECT_FALSE(points[0].has(EfficiencySeries::kLoadPower));
        EXPECT_FLOAT_EQ(points[1].last[EfficiencySeries::kLoadPower], 20.0f);
    }
}

TEST(EfficiencySeries, LiveFigureGoesBlankWhenAMeterFallsSilent)
{
    EfficiencySeries series;
    series.add(powerReading(1, 0, 50.0));
    series.add(powerReading(2, 1000, 45.0));
    series.add(powerReading(3, 2000, 20.0));
    EXPECT_EQ(series.at(2500, 7).efficiency, 0.9);
    ASSERT_TRUE(series.blankFromMs());
    EXPECT_EQ(*series.blankFromMs(), 5001) << "three read periods after the last reading";
    EXPECT_EQ(series.at(5000, 7).loadPowerW, 20.0);
    EXPECT_EQ(series.at(5001, 7), (PowerPath{7, std::nullopt, std::nullopt, std::nullopt}));

    // Meter 2 stops answering while 1 and 3 go on: blank after a round
    // without it, the load still shown.
    series.add(powerReading(1, 3000, 50.0));
    series.add(powerReading(3, 5000, 21.0)); // meter 2's turn went by at 4 s
    series.add(powerReading(1, 6000, 50.0));
    EXPECT_EQ(series.at(6500, 7).efficiency, std::nullopt);
    EXPECT_EQ(series.at(6500, 7).loadPowerW, 21.0);

    series.clear();
    EXPECT_EQ(series.at(6500, 7).loadPowerW, std::nullopt);
    EXPECT_TRUE(series.series().empty());
}

} // namespace
