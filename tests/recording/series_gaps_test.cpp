/*
 * Checks that a pause in a meter's readings is judged against that meter's own read period, and
 * that a bounded store returns readings unchanged. The gap tests feed instants into SeriesGaps,
 * wall clock first and steady clock second, then ask for the gaps found or whether two points lie
 * either side of one. The log tests decode hand-built frames into readings and compare what
 * ReadingLog holds with what was added, also past its capacity.
 */
#include "recording/series_gaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recording/range_export.h"
#include "recording/reading_log.h"
#include "recording/reading_from_frame.h"

namespace {

using meter::recording::GapRule;
using meter::recording::Reading;
using meter::recording::ReadingLog;
using meter::recording::SeriesGaps;

// Keeps the wall clock far from the steady clock, so mixing the two up would give plainly wrong
// instants.
constexpr std::int64_t kWallOffsetMs = 1'797'923'703'120;

TEST(GapRule, ThreeReadPeriodsAndNeverBelowTwoAndAHalfSeconds)
{
    // Three times 1000 ms is 3000, but three times 200 ms is only 600 and is raised to 2500.
    EXPECT_EQ(GapRule::limitMs(1000), 3000);
    EXPECT_EQ(GapRule::limitMs(200), 2500);
    EXPECT_FALSE(GapRule::isGap(3000, 1000));
    EXPECT_TRUE(GapRule::isGap(3001, 1000));
    EXPECT_FALSE(GapRule::isGap(2500, 100));
}

TEST(SeriesGaps, ASilenceIsFoundOnTheMetersOwnReadPeriod)
{
    struct Case {
        std::string what;
        std::vector<std::int64_t> steadyMs;
        /// The gaps found, as the steady instants either side.
        std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    };
    const auto every = [](std::int64_t period, std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> at;
        for (std::int64_t ms = from; ms <= to; ms += period)
            at.push_back(ms);
        return at;
    };
    const auto joined = [](std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the last case, taking 500 as the latest reading would make the step to 5000 measure 4500
    // ms, a false gap.
    const std::vector<Case> cases = {
        {"steady readings", every(1000, 0, 60'000), {}},
        {"a silence of 20 s", joined(every(1000, 0, 20'000), every(1000, 40'000, 50'000)), {{20'000, 40'000}}},
        {"just over three periods", joined(every(1000, 0, 20'000), every(1000, 23'001, 30'000)), {{20'000, 23'001}}},
        {"three periods are no gap", joined(every(1000, 0, 20'000), every(1000, 23'000, 30'000)), {}},
        // Read five times a second, a 2 s pause is no silence yet.
        {"below the least gap", joined(every(200, 0, 5000), every(200, 7000, 9000)), {}},
        {"a slow meter, every 10 s", every(10'000, 0, 300'000), {}},
        {"the first interval has no period to go by", {0, 60'000, 61'000, 62'000}, {}},
        {"two silences", joined(joined(every(1000, 0, 10'000), every(1000, 20'000, 30'000)), every(1000, 45'000, 50'000)),
         {{10'000, 20'000}, {30'000, 45'000}}},
        {"a reading out of order is passed over", {0, 1000, 2000, 3000, 4000, 500, 5000, 6000}, {}},
    };
    for (const Case& c : cases) {
        SeriesGaps gaps;
        for (std::int64_t ms : c.steadyMs)
            gaps.add(kWallOffsetMs + ms, ms);
        std::vector<std::pair<std::int64_t, std::int64_t>> found;
        // Gaps carry wall-clock instants, so the offset comes off again before comparing with the
        // steady ones.
        for (const SeriesGaps::Gap& gap : gaps.gaps())
            found.emplace_back(gap.lastBeforeMs - kWallOffsetMs, gap.firstAfterMs - kWallOffsetMs);
        EXPECT_EQ(found, c.gaps) << c.what;
    }
}

TEST(SeriesGaps, BreaksBetweenThePointsEitherSideOfASilence)
{
    SeriesGaps gaps;
    for (std::int64_t ms = 0; ms <= 10'000; ms += 1000)
        gaps.add(ms, ms);
    for (std::int64_t ms = 30'000; ms <= 40'000; ms += 1000)
        gaps.add(ms, ms);
    EXPECT_TRUE(gaps.breaksBetween(10'000, 30'000));
    EXPECT_TRUE(gaps.breaksBetween(5000, 35'000));
    EXPECT_FALSE(gaps.breaksBetween(0, 10'000));
    EXPECT_FALSE(gaps.breaksBetween(30'000, 40'000));
    // A point at the first reading after is past the silence already.
    EXPECT_FALSE(gaps.breaksBetween(30'000, 31'000));
    // One millisecond is enough here, because 29'999 still lies inside the silence and 30'000 ends
    // it.
    EXPECT_TRUE(gaps.breaksBetween(29'999, 30'000));
}

TEST(SeriesGaps, KeepsTheNewestGapsWithinItsBound)
{
    SeriesGaps gaps;
    std::int64_t ms = 0;
    // The first batch has no silence before it, so this makes kMaxGaps + 9 of them and nine must
    // go.
    for (std::size_t gap = 0; gap < SeriesGaps::kMaxGaps + 10; ++gap) {
        for (int i = 0; i < 3; ++i, ms += 1000)
            gaps.add(ms, ms);
        // The last reading was 1000 ms before ms, so each silence lasts 11'000 ms, well over the
        // 3000 ms limit.
        ms += 10'000;
    }
    EXPECT_EQ(gaps.gaps().size(), SeriesGaps::kMaxGaps);
    // The last batch began at ms - 13'000, so ms - 14'000 falls inside the newest silence, which
    // must have been kept.
    EXPECT_TRUE(gaps.breaksBetween(ms - 14'000, ms));
}

Reading readingAt(int address, std::int64_t unixMs, std::uint16_t millivolts)
{
    // Three header bytes (address, function, byte count) precede 35 registers of two bytes each,
    // high byte first, so register n starts at byte 3 + 2n. The voltage is register 3: 12000 is
    // 0x2EE0 and goes into bytes 9 and 10 as 0x2E and 0xE0.
    std::array<std::uint8_t, 75> frame{};
    frame[0] = static_cast<std::uint8_t>(address);
    frame[1] = 3;
    frame[2] = 70;
    frame[7] = 0x03; // three decimals for the voltage and the current
    frame[8] = 0x03;
    frame[9] = static_cast<std::uint8_t>(millivolts >> 8);
    frame[10] = static_cast<std::uint8_t>(millivolts & 0xFF);
    frame[12] = 100; // 0.100 A
    return meter::recording::readingFromFrame(frame, unixMs, unixMs - kWallOffsetMs);
}

TEST(ReadingLog, GivesTheReadingsOfARangeBackWholeAndKeepsTheNewest)
{
    ReadingLog log(5);
    EXPECT_FALSE(log.oldestMs());
    std::vector<Reading> added;
    for (int i = 0; i < 8; ++i) {
        added.push_back(readingAt(1 + i % 3, kWallOffsetMs + i * 1000, static_cast<std::uint16_t>(12000 + i)));
        log.add(added.back());
    }
    // Readings 0 to 2 were pushed out and 3 to 7 remain, so the oldest is the one at +3000.
    EXPECT_EQ(log.size(), 5u);
    EXPECT_TRUE(log.dropped());
    EXPECT_EQ(log.oldestMs(), kWallOffsetMs + 3000);
    // Decoded again exactly as they came, the range's ends included.
    const std::vector<Reading> range = log.inRange(kWallOffsetMs + 4000, kWallOffsetMs + 6000);
    ASSERT_EQ(range.size(), 3u);
    for (std::size_t i = 0; i < range.size(); ++i)
        EXPECT_EQ(range[i], added[4 + i]) << i;
    EXPECT_TRUE(log.inRange(kWallOffsetMs, kWallOffsetMs + 2000).empty());
}

// The soak counts what the log takes as the trend's own, bounded growth; the
// figure must follow the readings held and stop where the capacity does.
TEST(ReadingLog, ItsMemoryFollowsTheReadingsHeldAndStopsAtTheCapacity)
{
    ReadingLog log(1000);
    // Measured first so that the log's fixed cost cancels out of the differences below.
    const std::size_t empty = log.memoryBytes();
    for (int i = 0; i < 1000; ++i)
        log.add(readingAt(1, kWallOffsetMs + i, 12000));
    const std::size_t full = log.memoryBytes();
    // 35 registers of two bytes and two instants of eight make 86 bytes, between the two bounds.
    EXPECT_GE(full - empty, 1000u * 80u); // a reading keeps 35 registers and two instants
    // and hardly more: the figure is what is held, not a guess at the blocks around it.
    EXPECT_LE(full - empty, 1000u * 96u);
    for (int i = 0; i < 5000; ++i)
        log.add(readingAt(1, kWallOffsetMs + 1000 + i, 12000));
    EXPECT_EQ(log.memoryBytes(), full);
}

} // namespace
