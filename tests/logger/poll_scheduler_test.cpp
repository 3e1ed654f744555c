#include <gtest/gtest.h>

#include <vector>

#include "backoff.h"
#include "poll_scheduler.h"

namespace {

using namespace std::chrono_literals;
using Change = PollScheduler::Change;
using TimePoint = PollScheduler::TimePoint;

const TimePoint t0{std::chrono::hours(1)};

TEST(PollScheduler, ReadsTheMetersInTurnOneAtATime)
{
    PollScheduler s({1, 2, 3}, 1s, false, t0);
    EXPECT_EQ(s.takeRequest(t0), 1);
    EXPECT_EQ(s.takeRequest(t0 + 10ms), std::nullopt) << "a second read while one is awaited";
    EXPECT_FALSE(s.replyReceived(2, t0 + 90ms)) << "a reply from a meter not asked";
    EXPECT_TRUE(s.replyReceived(1, t0 + 90ms));
    EXPECT_EQ(s.nextDeadline(), t0 + 90ms) << "the next meter follows at once";
    EXPECT_EQ(s.takeRequest(t0 + 90ms), 2);
    EXPECT_TRUE(s.replyReceived(2, t0 + 180ms));
    EXPECT_EQ(s.takeRequest(t0 + 180ms), 3);
    EXPECT_TRUE(s.replyReceived(3, t0 + 270ms));
    // The round began at t0; the next begins an interval later.
    EXPECT_EQ(s.nextDeadline(), t0 + 1s);
    EXPECT_EQ(s.takeRequest(t0 + 999ms), std::nullopt);
    EXPECT_EQ(s.takeRequest(t0 + 1s), 1);
    EXPECT_TRUE(s.takeChanges().empty());
}

TEST(PollScheduler, AnUnansweredReadEndsAfterOneSecondAndTheNextFollows)
{
    PollScheduler s({1, 2}, 0s, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    EXPECT_EQ(s.nextDeadline(), t0 + 1000ms);
    s.advance(t0 + 999ms);
    EXPECT_EQ(s.awaited(), 1);
    EXPECT_TRUE(s.takeChanges().empty());
    EXPECT_EQ(s.takeRequest(t0 + 1000ms), 2) << "meter 1 timed out, meter 2 next at once";
    EXPECT_EQ(s.takeChanges(), (std::vector<Change>{{Change::Kind::FellSilent, 1}}));
    EXPECT_FALSE(s.replyReceived(1, t0 + 1010ms)) << "meter 1's late reply does not end meter 2's read";
    EXPECT_TRUE(s.replyReceived(2, t0 + 1090ms));
    EXPECT_EQ(s.silentMeters(), std::vector<int>{1});
}

TEST(PollScheduler, ASilentMeterIsReportedOnceAndAgainWhenItAnswers)
{
    PollScheduler s({5}, 0s, false, t0);
    TimePoint now = t0;
    std::vector<Change> seen;
    const auto collect = [&] {
        for (const Change& c : s.takeChanges())
            seen.push_back(c);
    };
    for (int round = 0; round < 3; ++round) { // three misses
        ASSERT_EQ(s.takeRequest(now), 5);
        now += 1000ms;
        s.advance(now);
        collect();
    }
    for (int round = 0; round < 2; ++round) { // two answers
        ASSERT_EQ(s.takeRequest(now), 5);
        now += 90ms;
        ASSERT_TRUE(s.replyReceived(5, now));
        collect();
    }
    ASSERT_EQ(s.takeRequest(now), 5); // and silent again
    s.advance(now + 1000ms);
    collect();
    EXPECT_EQ(seen, (std::vector<Change>{{Change::Kind::FellSilent, 5},
                                         {Change::Kind::AnswersAgain, 5},
                                         {Change::Kind::FellSilent, 5}}));
}

TEST(PollScheduler, ARoundLongerThanTheIntervalIsFollowedAtOnce)
{
    PollScheduler s({1, 2}, 500ms, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_EQ(s.takeRequest(t0 + 1000ms), 2); // 1 timed out
    ASSERT_TRUE(s.replyReceived(2, t0 + 1100ms));
    EXPECT_EQ(s.nextDeadline(), t0 + 1100ms);
    EXPECT_EQ(s.takeRequest(t0 + 1100ms), 1);
}

TEST(PollScheduler, OnceReadsEachMeterOnceAndNamesTheSilentOnes)
{
    PollScheduler s({1, 2, 3}, 10s, true, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_TRUE(s.replyReceived(1, t0 + 90ms));
    ASSERT_EQ(s.takeRequest(t0 + 90ms), 2);
    EXPECT_FALSE(s.finished());
    ASSERT_EQ(s.takeRequest(t0 + 1090ms), 3); // 2 timed out
    ASSERT_TRUE(s.replyReceived(3, t0 + 1180ms));
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.nextDeadline(), std::nullopt);
    EXPECT_EQ(s.takeRequest(t0 + 20s), std::nullopt);
    EXPECT_EQ(s.silentMeters(), std::vector<int>{2});
}

TEST(PollScheduler, AReadCutOffByTheLineGoesToTheSameMeterAgain)
{
    PollScheduler s({1, 2}, 1s, true, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_TRUE(s.replyReceived(1, t0 + 90ms));
    ASSERT_EQ(s.takeRequest(t0 + 90ms), 2);
    s.abandonRequest(t0 + 100ms);
    EXPECT_TRUE(s.takeChanges().empty()) << "a lost line says nothing about the meter";
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(s.silentMeters(), std::vector<int>{2}) << "not read yet";
    EXPECT_EQ(s.takeRequest(t0 + 5s), 2);
    ASSERT_TRUE(s.replyReceived(2, t0 + 5090ms));
    EXPECT_TRUE(s.finished());
    EXPECT_TRUE(s.silentMeters().empty());
}

TEST(Backoff, DoublesUpToItsLimitAndStartsOverAfterASuccess)
{
    Backoff b(1000ms, 30000ms);
    std::vector<long long> waits;
    for (int i = 0; i < 7; ++i)
        waits.push_back(b.next().count());
    EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    b.reset();
    EXPECT_EQ(b.next(), 1000ms);
}

} // namespace
