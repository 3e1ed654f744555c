/*
 * Drives a TestSession with made-up readings and checks at which instant it ends, for what reason
 * and with what totals. Stop conditions are written as text and parsed by conditions(); feed()
 * then hands over readings one by one until add() reports the end. Instants are counted from
 * kStartMs and passed in with the readings, ticks and stops, so no test waits for real time and
 * ends can be compared to the millisecond. The later tests cover what a session ignores: calls
 * after its end, meters it does not follow, and inputs without a matching output.
 */
#include "session/test_session.h"

#include <gtest/gtest.h>

#include "session_readings.h"

namespace meter::session {
namespace {

using test::kStartMs;
using test::Sample;
using test::series;

/// Feeds readings until the session ends; how many it took.
std::size_t feed(TestSession& session, const std::vector<recording::Reading>& readings)
{
    // add() returns true for the reading that ends the session, and that one is counted too. If no
    // reading ends it, the result is the size of the whole series.
    std::size_t taken = 0;
    for (const recording::Reading& r : readings) {
        ++taken;
        if (session.add(r))
            break;
    }
    return taken;
}

StopConditions conditions(const std::string& text)
{
    StopConditions stop;
    // A parse that succeeds returns something false, so text with a typing error fails here and is
    // printed. EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_FALSE(parseStopCondition(text, stop)) << text;
    return stop;
}

struct EndCase {
    const char* name;
    StopConditions stop;
    std::vector<recording::Reading> readings;
    EndReason reason;
    // Counted from the session's first reading, not from the epoch.
    std::int64_t endSinceStartMs;
    double chargeAh;
};

TEST(TestSession, EndsAtTheFirstReadingThatMeetsACondition)
{
    // 12 V falling by 1 mV a second from 600 s: at or below 11.8 V from 800 s on.
    const auto falling = [](std::int64_t t) {
        // t is in milliseconds, so dividing by 1e6 gives 1 mV per second: at 800 s, 200000 / 1e6 =
        // 0.2 V below 12 V.
        return Sample{0, t < 600000 ? 12.0 : 12.0 - static_cast<double>(t - 600000) / 1e6, 2.0};
    };
    // Dips to 11 V for 20 s at 300 s, then recovers; falls for good at 900 s.
    const auto dip = [](std::int64_t t) {
        // The first dip lasts 20 s, less than the 30 s hold, so the hold has to begin anew at 900
        // s and the end falls at 930 s.
        const bool low = (t >= 300000 && t < 320000) || t >= 900000;
        return Sample{0, low ? 11.0 : 12.0, 2.0};
    };
    // The current tails off: 2 A to 1200 s, then 0.01 A.
    const auto tail = [](std::int64_t t) { return Sample{0, 14.0, t < 1200000 ? 2.0 : 0.01}; };
    const auto constant = [](std::int64_t) { return Sample{0, 12.0, 2.0}; };
    // Expected charges follow from the trapezoid between readings. At 12 V and 2 A the power is 24
    // W, so 6 Wh take 900 s and 0.5 Ah. In the tail case 1199 s run at 2 A, one second averages 2
    // A and 0.01 A, and 60 s run at 0.01 A, which makes 1260 s. With readings every 700 ms the
    // last one inside 30 min is at 1799.7 s, and the charge stops there although the end is at
    // 1800 s.
    const std::vector<EndCase> cases = {
        {"constant 2 A for 30 min", conditions("duration=30m"), series(1000, 3600000, constant), EndReason::Duration,
         1800000, 1.0},
        {"charge limit 1 Ah", conditions("charge>=1"), series(1000, 3600000, constant), EndReason::ChargeLimit, 1800000,
         1.0},
        {"energy limit 6 Wh", conditions("energy>=6"), series(1000, 3600000, constant), EndReason::EnergyLimit, 900000,
         0.5},
        {"cut-off with no hold", conditions("voltage<=11.8"), series(1000, 3600000, falling), EndReason::VoltageCutoff,
         800000, 2.0 * 800 / 3600},
        {"cut-off held 30 s", conditions("voltage<=11.8,for=30"), series(1000, 3600000, falling),
         EndReason::VoltageCutoff, 830000, 2.0 * 830 / 3600},
        // Every 700 ms: the first reading at or below is at 800.1 s, the first
        // held 30 s at 830.2 s.
        {"cut-off held 30 s, readings off the second", conditions("voltage<=11.8,for=30"), series(700, 3600000, falling),
         EndReason::VoltageCutoff, 830200, 2.0 * 830.2 / 3600},
        {"a dip shorter than the hold", conditions("voltage<=11.5,for=30"), series(1000, 3600000, dip),
         EndReason::VoltageCutoff, 930000, 2.0 * 930 / 3600},
        {"current tail held 60 s", conditions("current<0.05,for=60"), series(1000, 3600000, tail),
         EndReason::CurrentTail, 1260000, 2.0 * 1199 / 3600 + 0.01 * 60 / 3600 + (2.0 + 0.01) / 2 / 3600},
        // The first reading due after 30 min is at 1800.4 s: the session ends at
        // 30 min, without it.
        {"duration between readings", conditions("duration=30m"), series(700, 3600000, constant), EndReason::Duration,
         1800000, 2.0 * 1799.7 / 3600},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession session({"t", "", {}, c.stop});
        feed(session, c.readings);
        ASSERT_TRUE(session.ended());
        EXPECT_EQ(session.endReason(), c.reason);
        EXPECT_EQ(session.endMs() - session.startMs(), c.endSinceStartMs);
        EXPECT_NEAR(session.totals(1).chargeAh(), c.chargeAh, 1e-9);
    }
}

TEST(TestSession, TotalsStayFrozenAfterTheEnd)
{
    TestSession session({"t", "", {}, conditions("charge>=1")});
    const auto readings = series(1000, 3600000, [](std::int64_t) { return Sample{0, 12.0, 2.0}; });
    const std::size_t taken = feed(session, readings);
    // Each interval adds 2 A x 1 s, so 1 Ah takes 1800 intervals, and these need 1801 readings. It
    // is an ASSERT because the loop below starts from this index.
    ASSERT_EQ(taken, 1801u);
    for (std::size_t i = taken; i < readings.size(); ++i)
        EXPECT_FALSE(session.add(readings[i]));
    // An hour after the last reading, neither a tick nor an operator's stop may replace the first
    // reason or move the end.
    session.tick(kStartMs + 7200000);
    session.stop(kStartMs + 7200000, EndReason::Operator);
    EXPECT_EQ(session.endReason(), EndReason::ChargeLimit);
    EXPECT_EQ(session.endMs(), kStartMs + 1800000);
    // Compared without a tolerance, unlike the charges in the table above.
    EXPECT_EQ(session.totals(1).chargeAh(), 1.0);
    EXPECT_EQ(session.totals(1).readings(), 1801u);
}

TEST(TestSession, ASilentMeterEndsItAtTheSameInstantByTickOrByTheNextReading)
{
    // Meter 1 answers every second for 100 s, then not until 200 s.
    auto readings = series(1000, 100000, [](std::int64_t) { return Sample{0, 12.0, 2.0}; });
    readings.push_back(test::readingOf({kStartMs + 200000, 12.0, 2.0}));
    // The end must not depend on whether anyone calls tick(): in the second pass only the reading
    // at 200 s can reveal the silence.
    for (bool ticking : {true, false}) {
        SCOPED_TRACE(ticking ? "ticks" : "no ticks");
        TestSession session({"t", "", {}, conditions("silent=20")});
        for (const recording::Reading& r : readings) {
            // A session still waiting for its first reading gets no ticks, since the loop counts
            // from endMs().
            if (ticking && session.state() == TestSession::State::Running)
                for (std::int64_t now = session.endMs() + 250; now < r.unixMs && !session.ended(); now += 250)
                    session.tick(now);
            session.add(r);
        }
        ASSERT_TRUE(session.ended());
        EXPECT_EQ(session.endReason(), EndReason::Silence);
        // The last reply is at 100 s and the limit is 20 s. The end is set to 120 s, even when it
        // is noticed only at 200 s.
        EXPECT_EQ(session.endMs(), kStartMs + 120000);
        // Readings from 0 to 100 s inclusive; the late one at 200 s is not counted.
        EXPECT_EQ(session.totals(1).readings(), 101u);
    }
    // A reply at exactly the silence limit keeps the session going.
    TestSession session({"t", "", {}, conditions("silent=20")});
    session.add(test::readingOf({kStartMs, 12, 2}));
    // Silence has to exceed the limit, so a tick at exactly 20 s does not end the session. The
    // reply at 20 s moves the deadline to 40 s, and the tick 1 ms past that ends the session at 40
    // s.
    EXPECT_FALSE(session.tick(kStartMs + 20000));
    EXPECT_FALSE(session.add(test::readingOf({kStartMs + 20000, 12, 2})));
    EXPECT_TRUE(session.tick(kStartMs + 40001));
    EXPECT_EQ(session.endMs(), kStartMs + 40000);
}

TEST(TestSession, FollowsOnlyItsMetersAndStartsAtTheFirstOfTheirReadings)
{
    SessionConfig config{"t", "", {}, conditions("voltage<=11")};
    config.roles.battery = 2;
    TestSession session(config);
    EXPECT_EQ(session.state(), TestSession::State::Waiting);
    // Meter 1 has no role here. Its 5 V would meet the cut-off, yet it must neither start nor end
    // the session.
    EXPECT_FALSE(session.add(test::readingOf({kStartMs, 5.0, 2.0, 1})));
    EXPECT_EQ(session.state(), TestSession::State::Waiting);
    session.add(test::readingOf({kStartMs + 500, 12.0, 2.0, 2}));
    EXPECT_EQ(session.state(), TestSession::State::Running);
    EXPECT_EQ(session.startMs(), kStartMs + 500);
    EXPECT_TRUE(session.add(test::readingOf({kStartMs + 1500, 10.0, 2.0, 2})));
    EXPECT_EQ(session.totals(1).readings(), 0u);
}

TEST(TestSession, PowerPathPairsEachRoundsInputAndOutput)
{
    SessionConfig config{"t", "", {}, {}};
    ASSERT_TRUE(parseRoles("1:2", config.roles));
    TestSession session(config);
    // Rounds: (100 W, 90 W), (200 W, 170 W), input without output, (0 W, 0 W).
    const std::vector<std::pair<int, double>> replies = {{1, 10}, {2, 9}, {1, 20}, {2, 17}, {1, 5}, {1, 0}, {2, 0}};
    std::int64_t ms = kStartMs;
    // Each reply is 500 ms after the one before, and at 10 V the power is ten times the amps.
    for (const auto& [address, amps] : replies)
        session.add(test::readingOf({ms += 500, 10.0, amps, address}));
    // Two ratios count: 90 / 100 and 170 / 200. The 50 W input has no output before the next input
    // arrives, and the 0 W round has no ratio to take.
    EXPECT_EQ(session.efficiency().count, 2u);
    EXPECT_NEAR(session.efficiency().mean(), (0.9 + 0.85) / 2, 1e-12);
    // A loss needs no division, so the 0 W round counts here as a third value.
    EXPECT_EQ(session.lossW().count, 3u);
    EXPECT_NEAR(session.lossW().mean(), (10.0 + 30.0 + 0.0) / 3, 1e-12);
}

TEST(TestSession, OperatorStopFreezesTotalsAtTheStop)
{
    TestSession session({"t", "", {}, {}});
    feed(session, series(1000, 60000, [](std::int64_t) { return Sample{0, 12.0, 3.6}; }));
    session.stop(kStartMs + 60400, EndReason::Operator);
    EXPECT_TRUE(session.ended());
    EXPECT_EQ(session.endReason(), EndReason::Operator);
    EXPECT_EQ(session.endMs(), kStartMs + 60400);
    // 3.6 A for 60 s is 0.06 Ah. The 400 ms between the last reading and the stop add nothing,
    // though endMs() includes them.
    EXPECT_NEAR(session.totals(1).chargeAh(), 0.06, 1e-12);
    EXPECT_FALSE(session.add(test::readingOf({kStartMs + 61000, 12, 3.6})));
    EXPECT_EQ(session.totals(1).readings(), 61u);
}

} // namespace
} // namespace meter::session
