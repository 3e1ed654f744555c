// The auto-refresh never reads faster than the line answers: with any
// interval, however small, the next read waits for the reply before it (or
// its time-out). Driven with a made-up clock, no timing.

#include "operation/poller.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/reply_assembler.h"

using namespace meter::operation;

namespace {

struct Bench {
    std::int64_t nowMs = 1000;
    int sent = 0;
    std::vector<int> periods; // what the auto-refresh timer was set to, in order
    LinkState state = LinkState::Ready;
    std::string interval = "0.001";
    meter::protocol::ReplyAssembler assembler;
    Poller poller;

    Bench()
        : poller(
              Poller::Controls{
                  .channelTicks = [] { return std::array<bool, 3>{false, false, false}; },
                  .deviceIdText = [] { return std::string("1"); },
                  .autoRefreshTicked = [] { return true; },
                  .intervalText = [this] { return interval; },
                  .linkState = [this] { return state; },
                  .setLinkState = [this](LinkState s) { state = s; },
              },
              Poller::Link{
                  .sendBytes = [this](std::span<const std::uint8_t>, std::size_t) { return ++sent, true; },
                  .sendText = [](std::string_view) { return true; },
              },
              assembler,
              Poller::Timers{
                  .setReadBackPeriod = [](int) {},
                  .setAutoRefreshPeriod = [this](int ms) { periods.push_back(ms); },
                  .startHeldRequestTimer = [](int) {},
              },
              [this] { return nowMs; }, [](int) {})
    {
    }
};

TEST(PollerInterval, TinyIntervalSendsNoReadBeforeTheLastIsAnsweredOrTimedOut)
{
    for (const char* interval : {"0.001", "0.002", "0.08"}) {
        SCOPED_TRACE(interval);
        Bench b;
        b.interval = interval;
        b.poller.applyAutoRefresh();
        b.poller.onAutoRefreshTick();
        ASSERT_EQ(b.sent, 1);
        // Ticks while the reply is on its way: none of them reads, even once
        // the indicator shows bytes arriving.
        for (int tick = 0; tick < 50; ++tick) {
            b.nowMs += 1;
            if (tick == 10)
                b.state = LinkState::Ready;
            b.poller.onAutoRefreshTick();
        }
        EXPECT_EQ(b.sent, 1);
        // The timer is not left ticking every millisecond meanwhile: it waits
        // for the time-out of the read that is out.
        ASSERT_FALSE(b.periods.empty());
        EXPECT_GE(b.periods.back(), Poller::kStallMs - 51);

        // The reply completes: the held-back read goes out at once.
        b.poller.onReplyCompleted();
        EXPECT_EQ(b.sent, 2);
        b.poller.onReplyCompleted(); // a second frame asks for nothing more
        EXPECT_EQ(b.sent, 2);

        // No answer this time: the next read goes out once the time-out is over.
        b.poller.onAutoRefreshTick();
        EXPECT_EQ(b.sent, 2);
        b.nowMs += Poller::kStallMs;
        b.poller.onAutoRefreshTick();
        EXPECT_EQ(b.sent, 3);
    }
}

TEST(PollerInterval, ThePortsTimingPacesAutoRefresh)
{
    struct Case {
        int gapMs;
        int openDelayMs;
        int timeoutMs;
    };
    for (const Case c : {Case{0, 0, 1000}, Case{50, 100, 1000}, Case{250, 1500, 300}}) {
        SCOPED_TRACE(testing::Message() << c.gapMs << " " << c.openDelayMs << " " << c.timeoutMs);
        Bench b;
        BusTiming timing;
        timing.requestGap = std::chrono::milliseconds(c.gapMs);
        timing.openDelay = std::chrono::milliseconds(c.openDelayMs);
        timing.replyTimeout = std::chrono::milliseconds(c.timeoutMs);
        b.poller.lineOpened(timing);
        const std::int64_t opened = b.nowMs;

        // The open delay: ticks before it read nothing, and the timer is set
        // to wake when it is over.
        b.poller.onAutoRefreshTick();
        if (c.openDelayMs > 0) {
            EXPECT_EQ(b.sent, 0);
            EXPECT_EQ(b.periods.back(), c.openDelayMs);
            b.nowMs = opened + c.openDelayMs - 1;
            b.poller.onAutoRefreshTick();
            EXPECT_EQ(b.sent, 0);
            b.nowMs = opened + c.openDelayMs;
            b.poller.onAutoRefreshTick();
        }
        ASSERT_EQ(b.sent, 1);

        // A tick while the reply is out; the reply then ends: the held-back
        // read waits the pause.
        b.nowMs += 1;
        b.poller.onAutoRefreshTick();
        b.nowMs += 20;
        const std::int64_t replied = b.nowMs;
        b.state = LinkState::Ready;
        b.poller.onReplyCompleted();
        if (c.gapMs > 0) {
            EXPECT_EQ(b.sent, 1);
            EXPECT_EQ(b.periods.back(), c.gapMs);
            b.nowMs = replied + c.gapMs - 1;
            b.poller.onAutoRefreshTick();
            EXPECT_EQ(b.sent, 1);
            b.nowMs = replied + c.gapMs;
            b.poller.onAutoRefreshTick();
        }
        ASSERT_EQ(b.sent, 2);

        // No answer: the read ends at the port's time-out, and the pause follows it.
        const std::int64_t sent = b.nowMs;
        EXPECT_EQ(b.poller.replyDeadline(), sent + c.timeoutMs);
        b.nowMs = sent + c.timeoutMs - 1;
        b.poller.onAutoRefreshTick();
        EXPECT_EQ(b.sent, 2);
        if (c.gapMs > 0) {
            b.nowMs = sent + c.timeoutMs + c.gapMs - 1;
            b.poller.onAutoRefreshTick();
            EXPECT_EQ(b.sent, 2);
        }
        b.nowMs = sent + c.timeoutMs + c.gapMs;
        b.poller.onAutoRefreshTick();
        EXPECT_EQ(b.sent, 3);
    }
}

} // namespace
