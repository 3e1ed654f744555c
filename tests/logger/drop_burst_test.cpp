// Drops while a server is there but behind: said once a burst, with made-up instants.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "logger/drop_burst.h"

using meter::logger::DropBurst;
using namespace std::chrono_literals;

namespace {

// Feeds DropBurst made-up instants, offsets from kStart, so seconds of quiet are checked without
// sleeping. Each step first adds its drops and then asks due(), which gives 0 while a burst is
// still open and otherwise hands over the count and starts again from zero.
const DropBurst::Clock::time_point kStart{std::chrono::hours(1)};

TEST(DropBurst, ABurstIsSaidOnceWhenItIsOverAndALongOneAtItsCadence)
{
    struct Step {
        std::chrono::milliseconds at;
        int drops;        ///< added at `at`, before asking
        std::uint64_t due; ///< what due(at) gives then
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The quiet is two seconds after the last drop: with drops at 0 and 100 ms, 2099 ms is too
    // early and 2100 ms gives 3 + 2 = 5. In the last case the ten seconds run from the first drop
    // not yet said: after the report at 10 s that is the one at 15 s, so 24 s gives nothing and 25
    // s gives 4.
    const std::vector<Case> cases{
        {"nothing dropped, nothing said", {{0ms, 0, 0}, {60s, 0, 0}}},
        {"a short burst, said after the quiet",
         {{0ms, 3, 0}, {100ms, 2, 0}, {2099ms, 0, 0}, {2100ms, 0, 5}, {9s, 0, 0}}},
        {"drops a second apart are one burst",
         {{0ms, 1, 0}, {1s, 1, 0}, {2s, 1, 0}, {3s, 1, 0}, {5s, 0, 4}}},
        {"two bursts apart are said apart",
         {{0ms, 2, 0}, {3s, 0, 2}, {20s, 1, 0}, {22s, 0, 1}}},
        {"a burst that goes on is said every ten seconds",
         {{0ms, 1, 0}, {5s, 1, 0}, {9999ms, 1, 0}, {10s, 1, 4}, {15s, 1, 0}, {19s, 1, 0}, {24s, 1, 0}, {25s, 1, 4}}},
    };
    for (const Case& c : cases) {
        DropBurst burst;
        for (const Step& s : c.steps) {
            for (int i = 0; i < s.drops; ++i)
                burst.add(kStart + s.at);
            EXPECT_EQ(burst.due(kStart + s.at), s.due) << c.name << " at " << s.at.count() << " ms";
        }
        EXPECT_EQ(burst.take(), 0u) << c.name << ": every drop said once";
    }
}

TEST(DropBurst, TakeSaysWhatIsLeftAtOnce)
{
    DropBurst burst;
    burst.add(kStart);
    burst.add(kStart + 10ms);
    EXPECT_EQ(burst.due(kStart + 20ms), 0u);
    EXPECT_EQ(burst.take(), 2u);
    EXPECT_EQ(burst.take(), 0u);
    EXPECT_EQ(burst.due(kStart + 60s), 0u);
}

} // namespace
