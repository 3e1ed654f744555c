// The meters as Prometheus metrics: a meter held offline has no values, and
// has them again at its next reading.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "logger/meter_metrics.h"
#include "recording/reading.h"

using namespace meter::logger;
using namespace meter::recording;

namespace {

bool has(const std::string& text, const std::string& line)
{
    // The line break pins the end of the value, so a sample of 1 is not found in one of 12.5.
    return text.find(line + '\n') != std::string::npos;
}

TEST(MeterMetrics, AnOfflineMetersValuesGoAndComeBackWithItsNextReading)
{
    MeterMetrics metrics;
    Reading r;
    r.address = 3;
    r.voltage = {12.5, 3};
    r.charge = {2, 3};
    r.energy = {0.5, 3};
    // A request alone makes the meter known and counts it as up, before it has answered.
    metrics.requestSent("/dev/x", 3);
    EXPECT_TRUE(has(metrics.exposition(), R"(meter_up{meter="3",port="/dev/x"} 1)"));
    EXPECT_EQ(metrics.exposition().find("meter_voltage_volts{"), std::string::npos) << "no value before a reading";

    // Prometheus uses base units: 2 Ah times 3600 is 7200 coulombs and 0.5 Wh is 1800 joules. The
    // 80 ms fall between the bounds 0.075 and 0.1; buckets are cumulative, so the first stays at 0
    // and the second counts 1.
    metrics.readingTaken("/dev/x", r, std::chrono::milliseconds(80));
    std::string text = metrics.exposition();
    EXPECT_TRUE(has(text, R"(meter_voltage_volts{meter="3",port="/dev/x"} 12.5)")) << text;
    EXPECT_TRUE(has(text, R"(meter_charge_coulombs{meter="3",port="/dev/x"} 7200)")) << text;
    EXPECT_TRUE(has(text, R"(meter_energy_joules{meter="3",port="/dev/x"} 1800)")) << text;
    EXPECT_TRUE(has(text, R"(meter_response_time_seconds_bucket{meter="3",port="/dev/x",le="0.1"} 1)")) << text;
    EXPECT_TRUE(has(text, R"(meter_response_time_seconds_bucket{meter="3",port="/dev/x",le="0.075"} 0)")) << text;

    // The failure feeds the error counter, the change of presence takes the meter down. The
    // counter must outlast the values.
    metrics.readFailed("/dev/x", 3, ReadingSink::Failure::Exception);
    metrics.presenceChanged("/dev/x", 3, false);
    text = metrics.exposition();
    EXPECT_TRUE(has(text, R"(meter_up{meter="3",port="/dev/x"} 0)")) << text;
    EXPECT_TRUE(has(text, R"(meter_errors_total{kind="exception",meter="3",port="/dev/x"} 1)")) << text;
    // The brace limits the search to samples, so a metric's HELP and TYPE lines may remain.
    for (const char* gone : {"meter_voltage_volts{", "meter_temperature_celsius{", "meter_charge_coulombs{"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;

    // Two replies at the end show that going offline did not reset the counter.
    metrics.presenceChanged("/dev/x", 3, true);
    metrics.readingTaken("/dev/x", r, std::chrono::milliseconds(90));
    text = metrics.exposition();
    EXPECT_TRUE(has(text, R"(meter_up{meter="3",port="/dev/x"} 1)")) << text;
    EXPECT_TRUE(has(text, R"(meter_voltage_volts{meter="3",port="/dev/x"} 12.5)")) << text;
    EXPECT_TRUE(has(text, R"(meter_replies_total{meter="3",port="/dev/x"} 2)")) << text;
}

} // namespace
