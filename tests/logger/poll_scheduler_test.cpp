#include <gtest/gtest.h>

#include <vector>

#include "logger/backoff.h"
#include "logger/poll_scheduler.h"

using namespace meter::logger;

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
    EXPECT_EQ(s.unreadMeters(), std::vector<int>{1});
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
    EXPECT_EQ(s.unreadMeters(), std::vector<int>{2});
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
    EXPECT_EQ(s.unreadMeters(), std::vector<int>{2}) << "not read yet";
    EXPECT_EQ(s.takeRequest(t0 + 5s), 2);
    ASSERT_TRUE(s.replyReceived(2, t0 + 5090ms));
    EXPECT_TRUE(s.finished());
    EXPECT_TRUE(s.unreadMeters().empty());
}

TEST(PollScheduler, ARejectedReplyEndsTheReadAtOnceAndEachFaultIsToldOnce)
{
    using Fault = PollScheduler::ReplyFault;
    using Kind = Change::Kind;
    enum class Outcome { Good, Timeout, BadCrc, From5, From6, Malformed };
    PollScheduler s({2}, 0s, false, t0);
    TimePoint now = t0;
    std::vector<Change> seen;
    const std::vector<Outcome> reads{Outcome::BadCrc, Outcome::BadCrc, Outcome::From5, Outcome::From5,
                                     Outcome::From6,  Outcome::Malformed, Outcome::Good, Outcome::Good,
                                     Outcome::Timeout, Outcome::BadCrc, Outcome::Good};
    for (const Outcome outcome : reads) {
        now += 1s; // past any wait for a quiet line
        ASSERT_EQ(s.takeRequest(now), 2);
        now += 80ms;
        switch (outcome) {
        case Outcome::Good:
            ASSERT_TRUE(s.replyReceived(2, now));
            EXPECT_TRUE(s.unreadMeters().empty());
            break;
        case Outcome::Timeout:
            s.advance(now + 1s);
            break;
        case Outcome::BadCrc:
        case Outcome::From5:
        case Outcome::From6:
        case Outcome::Malformed: {
            const Fault fault = outcome == Outcome::BadCrc      ? Fault::BadCrc
                                : outcome == Outcome::Malformed ? Fault::Malformed
                                                                : Fault::OtherAddress;
            ASSERT_TRUE(s.replyRejected(fault, outcome == Outcome::From6 ? 6 : 5, now));
            EXPECT_EQ(s.awaited(), std::nullopt) << "the read ended at the rejected reply, not at its time-out";
            EXPECT_EQ(s.unreadMeters(), std::vector<int>{2});
            break;
        }
        }
        for (const Change& c : s.takeChanges())
            seen.push_back(c);
    }
    EXPECT_EQ(seen, (std::vector<Change>{{Kind::BadCrc, 2},
                                         {Kind::OtherAddress, 2, 5},
                                         {Kind::OtherAddress, 2, 6},
                                         {Kind::Malformed, 2},
                                         {Kind::AnswersAgain, 2},
                                         {Kind::FellSilent, 2},
                                         {Kind::BadCrc, 2},
                                         {Kind::AnswersAgain, 2}}));

    EXPECT_FALSE(s.replyRejected(Fault::BadCrc, 2, now + 1s)) << "nothing awaited";
    EXPECT_TRUE(s.takeChanges().empty());
}

TEST(PollScheduler, AfterARejectedReplyTheNextReadWaitsForAQuietLine)
{
    using Fault = PollScheduler::ReplyFault;
    PollScheduler s({1, 2}, 0s, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_TRUE(s.replyRejected(Fault::Malformed, 255, t0 + 80ms));
    EXPECT_EQ(s.nextDeadline(), t0 + 180ms);
    s.lineActive(t0 + 85ms); // the rest of the reply behind the garbage
    EXPECT_EQ(s.takeRequest(t0 + 184ms), std::nullopt);
    EXPECT_EQ(s.nextDeadline(), t0 + 185ms);
    ASSERT_EQ(s.takeRequest(t0 + 185ms), 2);
    s.lineActive(t0 + 200ms);
    ASSERT_TRUE(s.replyReceived(2, t0 + 270ms));
    EXPECT_EQ(s.nextDeadline(), t0 + 270ms) << "bytes of a read that went out do not hold the next one";

    // A line that never goes quiet holds the next read for one reply time-out at most.
    ASSERT_EQ(s.takeRequest(t0 + 270ms), 1);
    ASSERT_TRUE(s.replyRejected(Fault::BadCrc, 1, t0 + 300ms));
    for (TimePoint t = t0 + 300ms; t < t0 + 3s; t += 20ms)
        s.lineActive(t);
    EXPECT_EQ(s.nextDeadline(), t0 + 1300ms);
    EXPECT_EQ(s.takeRequest(t0 + 1300ms), 2);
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
