/*
 * Drives a PollScheduler with made-up times instead of a clock, so that time-outs of a second and
 * retries after 30 s are checked without waiting. takeRequest() hands out an address when a read
 * is due; a reply, a rejected reply, abandonRequest() or the passing of time ends that read, and
 * nextDeadline() tells the caller when to look again. What was noticed about the meters on the way
 * collects until takeChanges() fetches and clears it. A short test of Backoff, the doubling wait,
 * stands among them.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "operation/backoff.h"
#include "logger/poll_scheduler.h"

using namespace meter::logger;

namespace {

using namespace std::chrono_literals;
using Change = PollScheduler::Change;
using TimePoint = PollScheduler::TimePoint;

const TimePoint t0{std::chrono::hours(1)};

TEST(PollScheduler, ReadsTheMetersInTurnOneAtATime)
{
    // The arguments are the addresses, the time from the start of one round to the start of the
    // next, whether to stop after a single round, and the time at which the first read is due.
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
    // With an interval of 0 s a round is followed by the next without a pause, so only replies and
    // time-outs decide when a read goes out.
    PollScheduler s({1, 2}, 0s, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    EXPECT_EQ(s.nextDeadline(), t0 + 1000ms);
    s.advance(t0 + 999ms);
    EXPECT_EQ(s.awaited(), 1);
    EXPECT_TRUE(s.takeChanges().empty());
    // No advance() is needed first: takeRequest() itself ends a read whose time is up, notes the
    // change and hands out the next meter in the same call.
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
    // The reads go out at t0, t0 + 1 s and t0 + 2 s, and the third miss, at t0 + 3 s, makes the
    // meter offline. Only the first miss is reported.
    for (int round = 0; round < 3; ++round) { // three misses
        ASSERT_EQ(s.takeRequest(now), 5);
        now += 1000ms;
        s.advance(now);
        collect();
    }
    // Offline now: the next read is its retry, 30 s after the last one went out.
    EXPECT_EQ(s.takeRequest(now), std::nullopt);
    EXPECT_TRUE(s.presence().isOffline(5));
    // The retry counts from when the last read was sent, not from its time-out: now is t0 + 3 s,
    // and 29 s more gives t0 + 32 s, which is 30 s after the read sent at t0 + 2 s.
    now += meter::operation::MeterPresence::kOfflineRetry - 1000ms;
    // One answer is enough to end the offline wait, since the second read goes out right behind
    // it; that second answer adds no change.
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
    // The round takes 1100 ms, a time-out of 1000 ms and a reply 100 ms later. The next one was
    // due at t0 + 500 ms, which has passed, so it starts when this one ends.
    PollScheduler s({1, 2}, 500ms, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_EQ(s.takeRequest(t0 + 1000ms), 2); // 1 timed out
    ASSERT_TRUE(s.replyReceived(2, t0 + 1100ms));
    EXPECT_EQ(s.nextDeadline(), t0 + 1100ms);
    EXPECT_EQ(s.takeRequest(t0 + 1100ms), 1);
}

TEST(PollScheduler, OnceReadsEachMeterOnceAndNamesTheSilentOnes)
{
    // A time-out uses up a meter's turn just as a reply does, so the round finishes although meter
    // 2 was not read; unreadMeters() is what tells the two apart. The 10 s interval starts no
    // second round.
    PollScheduler s({1, 2, 3}, 10s, true, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_TRUE(s.replyReceived(1, t0 + 90ms));
    ASSERT_EQ(s.takeRequest(t0 + 90ms), 2);
    EXPECT_FALSE(s.finished());
    ASSERT_EQ(s.takeRequest(t0 + 1090ms), 3); // 2 timed out
    ASSERT_TRUE(s.replyReceived(3, t0 + 1180ms));
    EXPECT_TRUE(s.finished());
    // Once finished there is no deadline at all, so a caller must test the result before using it.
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
    // Abandoning gives the turn back instead of using it up. Were it treated like a time-out, the
    // single round would end here with meter 2 reported silent for a fault of the line.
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
    // Eleven reads give eight changes: the second BadCrc, the second From5 and the second Good
    // repeat what was already told. From6 is new although the kind of fault is the same, because
    // the address differs. A time-out after good replies is told as silence, and the BadCrc behind
    // it is told again.
    const std::vector<Outcome> reads{Outcome::BadCrc, Outcome::BadCrc, Outcome::From5, Outcome::From5,
                                     Outcome::From6,  Outcome::Malformed, Outcome::Good, Outcome::Good,
                                     Outcome::Timeout, Outcome::BadCrc, Outcome::Good};
    for (const Outcome outcome : reads) {
        // Past any wait for a quiet line, and past the retry of a meter that
        // several bad replies in a row made offline.
        now += meter::operation::MeterPresence::kOfflineRetry;
        ASSERT_EQ(s.takeRequest(now), 2);
        now += 80ms;
        switch (outcome) {
        case Outcome::Good:
            ASSERT_TRUE(s.replyReceived(2, now));
            EXPECT_TRUE(s.unreadMeters().empty());
            break;
        case Outcome::Timeout:
            // The request went out 80 ms before now, so this is 1080 ms after it, past the
            // time-out of 1000 ms.
            s.advance(now + 1s);
            break;
        case Outcome::BadCrc:
        case Outcome::From5:
        case Outcome::From6:
        case Outcome::Malformed: {
            const Fault fault = outcome == Outcome::BadCrc      ? Fault::BadCrc
                                : outcome == Outcome::Malformed ? Fault::Malformed
                                                                : Fault::OtherAddress;
            // The address matters only for OtherAddress: 5 is passed with the other two faults as
            // well, but the changes expected for them name no second address.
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

    // A rejected reply that belongs to no read is turned away and must leave no change behind,
    // just as a late good reply is.
    EXPECT_FALSE(s.replyRejected(Fault::BadCrc, 2, now + 1s)) << "nothing awaited";
    EXPECT_TRUE(s.takeChanges().empty());
}

TEST(PollScheduler, AfterARejectedReplyTheNextReadWaitsForAQuietLine)
{
    using Fault = PollScheduler::ReplyFault;
    PollScheduler s({1, 2}, 0s, false, t0);
    ASSERT_EQ(s.takeRequest(t0), 1);
    ASSERT_TRUE(s.replyRejected(Fault::Malformed, 255, t0 + 80ms));
    // The line has to be quiet for 100 ms: 80 + 100 = 180 ms. Bytes at 85 ms start the wait again
    // and move the read to 185 ms.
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
    // Bytes every 20 ms up to t0 + 2980 ms would push the read to t0 + 3080 ms if each restarted
    // the quiet time without limit. The limit counts from the rejected reply: 300 + 1000 = 1300
    // ms.
    for (TimePoint t = t0 + 300ms; t < t0 + 3s; t += 20ms)
        s.lineActive(t);
    EXPECT_EQ(s.nextDeadline(), t0 + 1300ms);
    EXPECT_EQ(s.takeRequest(t0 + 1300ms), 2);
}

TEST(Backoff, DoublesUpToItsLimitAndStartsOverAfterASuccess)
{
    meter::operation::Backoff b(1000ms, 30000ms);
    std::vector<long long> waits;
    for (int i = 0; i < 7; ++i)
        waits.push_back(b.next().count());
    // The sixth wait would be 32000 ms and is cut to the limit, where it stays until reset().
    EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    b.reset();
    EXPECT_EQ(b.next(), 1000ms);
}

} // namespace

TEST(PollScheduler, ADeadMeterIsReadEvery30SecondsAndTheOthersKeepTheirPeriod)
{
    // Three meters, meter 2 dead, a round a second; a reply takes 80 ms, a
    // dead meter's read its whole time-out, which would stretch every round
    // to 1.16 s if it were read each time.
    const TimePoint start{};
    PollScheduler s({1, 2, 3}, 1s, false, start);
    std::map<int, std::vector<TimePoint>> reads;
    TimePoint now = start;
    // Simulated time moves only by a reply or by a jump to the next deadline. A read of meter 2
    // gets no reply, so the following pass finds nothing to send and jumps to its time-out.
    while (now < start + 75s) {
        if (const std::optional<int> meter = s.takeRequest(now)) {
            reads[*meter].push_back(now);
            if (*meter != 2) {
                now += 80ms;
                ASSERT_TRUE(s.replyReceived(*meter, now));
            }
            continue;
        }
        now = *s.nextDeadline();
    }
    EXPECT_TRUE(s.presence().isOffline(2));
    // The minute after it went offline.
    const TimePoint from = start + 10s, to = start + 70s;
    for (const int meter : {1, 3}) {
        std::vector<TimePoint> times;
        for (const TimePoint t : reads[meter])
            if (t >= from && t < to)
                times.push_back(t);
        // Two times are the least that give a period; with one the division below would be by
        // zero.
        ASSERT_GE(times.size(), 2u);
        const double mean = std::chrono::duration<double>(times.back() - times.front()).count() / double(times.size() - 1);
        EXPECT_NEAR(mean, 1.0, 0.1) << "meter " << meter;
    }
    std::vector<TimePoint> retries;
    for (const TimePoint t : reads[2])
        if (t >= from && t < to)
            retries.push_back(t);
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_GE(retries[1] - retries[0], 30s);
    EXPECT_LT(retries[1] - retries[0], 32s);
}

TEST(PollScheduler, TheRequestGapFollowsEveryReplyAndTimeOutAndTheTimeOutIsSet)
{
    struct Case {
        std::chrono::milliseconds gap;
        std::chrono::milliseconds timeout;
    };
    for (const Case c : {Case{0ms, 1000ms}, Case{40ms, 1000ms}, Case{250ms, 300ms}}) {
        // With a gap of 250 ms and a time-out of 300 ms: reply at 80 ms, meter 2 asked at 330,
        // given up on at 630, meter 1 asked again at 880.
        PollScheduler s({1, 2}, 0s, false, t0);
        meter::operation::BusTiming timing;
        timing.requestGap = c.gap;
        timing.replyTimeout = c.timeout;
        s.setTiming(timing);
        ASSERT_EQ(s.takeRequest(t0), 1);
        ASSERT_TRUE(s.replyReceived(1, t0 + 80ms));
        // Meter 2 waits out the gap after meter 1's reply.
        if (c.gap > 0ms) {
            // Checked only with a real gap, since with none this time would lie before the reply
            // itself.
            EXPECT_EQ(s.takeRequest(t0 + 80ms + c.gap - 1ms), std::nullopt) << c.gap.count();
        }
        ASSERT_EQ(s.takeRequest(t0 + 80ms + c.gap), 2) << c.gap.count();
        // It never answers: its read ends at the time-out set, and the gap follows that too.
        const TimePoint sent = t0 + 80ms + c.gap;
        EXPECT_EQ(s.nextDeadline(), sent + c.timeout);
        if (c.gap > 0ms) {
            EXPECT_EQ(s.takeRequest(sent + c.timeout + c.gap - 1ms), std::nullopt) << c.gap.count();
        }
        EXPECT_EQ(s.takeRequest(sent + c.timeout + c.gap), 1) << c.gap.count();
    }
}

TEST(PollScheduler, TheOpenDelayHoldsTheFirstReadAfterEveryOpen)
{
    for (const std::chrono::milliseconds delay : {0ms, 100ms, 1500ms}) {
        SCOPED_TRACE(delay.count());
        PollScheduler s({1}, 1s, false, t0);
        meter::operation::BusTiming timing;
        timing.openDelay = delay;
        s.setTiming(timing);
        s.lineOpened(t0);
        EXPECT_EQ(s.nextDeadline(), t0 + delay);
        if (delay > 0ms) {
            EXPECT_EQ(s.takeRequest(t0 + delay - 1ms), std::nullopt);
        }
        ASSERT_EQ(s.takeRequest(t0 + delay), 1);
        // The line goes away with the read out; once reopened the delay starts again.
        const TimePoint reopened = t0 + delay + 5s;
        // With a delay of 100 ms the first read goes out at t0 + 100 ms, the line is back at t0 +
        // 5100 ms and the same meter is asked again at t0 + 5200 ms.
        s.abandonRequest(reopened);
        s.lineOpened(reopened);
        if (delay > 0ms) {
            EXPECT_EQ(s.takeRequest(reopened + delay - 1ms), std::nullopt);
        }
        EXPECT_EQ(s.takeRequest(reopened + delay), 1);
    }
}
