// A click of the read button and the read-back after a write on a line that
// wants a pause after each reply and a delay after the open: what comes too
// soon is held and goes out when the line allows, never before and never
// twice. Driven with a made-up clock and timers the test fires itself.

#include "operation/poller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/request_frame.h"
#include "held_request_bench.h"

using namespace meter::operation;
using namespace std::chrono_literals;
using meter::operation::testing::Bench;

namespace {

enum class FreedBy { Open, Reply, TimeOut };

TEST(PollerHeldRead, AClickTooSoonGoesOutAtThePacingsEndNotBefore)
{
    struct Case {
        const char* name;
        FreedBy freedBy;
        int gapMs;
        int openDelayMs;
    };
    for (const Case c : {Case{"open delay", FreedBy::Open, 0, 400}, Case{"pause after a reply", FreedBy::Reply, 250, 0},
                         Case{"pause after a time-out", FreedBy::TimeOut, 250, 0},
                         Case{"open delay longer than the pause", FreedBy::Open, 50, 700}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.open(std::chrono::milliseconds(c.gapMs), std::chrono::milliseconds(c.openDelayMs), 300ms);
        // The moment from which the line waits: the open, a reply's end or a time-out.
        std::int64_t freeAt = b.nowMs;
        std::size_t before = 0;
        if (c.freedBy != FreedBy::Open) {
            b.poller.onReadClicked();
            ASSERT_EQ(b.sent.size(), 1u);
            before = 1;
            if (c.freedBy == FreedBy::Reply) {
                b.nowMs += 60;
                b.reply(1);
                freeAt = b.nowMs;
            } else {
                freeAt = b.nowMs + 300; // no answer; the indicator stays Awaiting
            }
        }
        const int wait = c.freedBy == FreedBy::Open ? c.openDelayMs : c.gapMs;
        b.nowMs = freeAt + 10;
        b.poller.onReadClicked();
        EXPECT_EQ(b.sent.size(), before) << "went out inside the wait";
        EXPECT_TRUE(b.poller.readHeld());
        ASSERT_TRUE(b.heldTimer.has_value());
        EXPECT_EQ(*b.heldTimer, wait - 10);
        // A timer that fires a little early finds the line not ready yet and
        // waits the rest.
        b.fireHeld(freeAt + wait - 1);
        EXPECT_EQ(b.sent.size(), before);
        ASSERT_TRUE(b.heldTimer.has_value());
        EXPECT_EQ(*b.heldTimer, 1);
        b.fireHeld(freeAt + wait);
        ASSERT_EQ(b.sent.size(), before + 1);
        EXPECT_EQ(b.sent.back(), 1);
        EXPECT_FALSE(b.poller.readHeld());
        EXPECT_EQ(b.state, LinkState::Awaiting);
        EXPECT_EQ(b.poller.lastSentAt(), freeAt + wait);
    }
}

TEST(PollerHeldRead, AClickOnAReadyLineGoesOutAtOnce)
{
    Bench b;
    b.open(200ms, 100ms);
    b.nowMs += 100;
    b.poller.onReadClicked();
    EXPECT_EQ(b.sent, std::vector<int>{1});
    EXPECT_FALSE(b.heldTimer.has_value());
    b.nowMs += 50;
    b.reply(1);
    b.nowMs += 200;
    b.poller.onReadClicked();
    EXPECT_EQ(b.sent, (std::vector<int>{1, 1}));
    EXPECT_FALSE(b.heldTimer.has_value());
}

TEST(PollerHeldRead, AReplyDuringTheHoldRestartsThePause)
{
    // A read times out; the click after it waits the pause from the time-out.
    // The late reply then ends the line's silence: the pause starts again
    // from it, and the click waits that one.
    Bench b;
    b.open(200ms, 0ms, 300ms);
    b.poller.onReadClicked();
    ASSERT_EQ(b.sent.size(), 1u);
    const std::int64_t sentAt = b.nowMs;
    b.nowMs = sentAt + 310;
    b.poller.onReadClicked();
    ASSERT_TRUE(b.poller.readHeld());
    EXPECT_EQ(b.heldTimer, 190);
    b.nowMs = sentAt + 420;
    b.reply(1);
    EXPECT_EQ(b.heldTimer, 200);
    // Where the first pause would have ended the click still waits.
    b.fireHeld(sentAt + 500);
    EXPECT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.heldTimer, 120);
    b.fireHeld(sentAt + 620);
    EXPECT_EQ(b.sent.size(), 2u);
    EXPECT_FALSE(b.poller.readHeld());
}

TEST(PollerHeldRead, AReadThatGoesFirstIsAnsweredBeforeTheHeldClick)
{
    // Auto-refresh takes the line at the pause's end before the click's timer
    // fires: the click waits for that reply (or its time-out) and the pause
    // after it, and then has its own read.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        Bench b;
        b.open(200ms, 0ms, 500ms);
        b.poller.onReadClicked();
        b.nowMs += 50;
        b.reply(1);
        const std::int64_t repliedAt = b.nowMs;
        b.nowMs += 10;
        b.poller.onReadClicked();
        ASSERT_TRUE(b.poller.readHeld());
        b.nowMs = repliedAt + 200;
        b.poller.onAutoRefreshTick();
        ASSERT_EQ(b.sent.size(), 2u);
        b.fireHeld(repliedAt + 201);
        EXPECT_EQ(b.sent.size(), 2u) << "sent behind a read awaiting its reply";
        ASSERT_TRUE(b.heldTimer.has_value());
        EXPECT_EQ(*b.heldTimer, 499) << "waits the outstanding read's time-out";
        std::int64_t freeAt = repliedAt + 200 + 500;
        if (answered) {
            b.nowMs = repliedAt + 260;
            b.reply(1);
            freeAt = b.nowMs;
            EXPECT_EQ(b.heldTimer, 200);
        } else {
            b.fireHeld(freeAt);
            EXPECT_EQ(b.sent.size(), 2u);
            EXPECT_EQ(b.heldTimer, 200);
        }
        b.fireHeld(freeAt + 199);
        EXPECT_EQ(b.sent.size(), 2u);
        b.fireHeld(freeAt + 200);
        EXPECT_EQ(b.sent.size(), 3u);
    }
}

TEST(PollerHeldRead, APortClosedMeanwhileDropsTheClickQuietly)
{
    enum class Then { Offline, Unopened, Reopened };
    for (const Then then : {Then::Offline, Then::Unopened, Then::Reopened}) {
        SCOPED_TRACE(static_cast<int>(then));
        Bench b;
        b.open(0ms, 300ms);
        b.nowMs += 100;
        b.poller.onReadClicked();
        ASSERT_TRUE(b.poller.readHeld());
        const std::size_t attempts = b.attempts.size();
        switch (then) {
        case Then::Offline:
            b.state = LinkState::Offline;
            break;
        case Then::Unopened:
            b.state = LinkState::Unopened;
            break;
        case Then::Reopened:
            b.state = LinkState::Ready;
            b.open(0ms, 300ms);
            EXPECT_EQ(b.heldTimer, 0) << "the one-shot is stopped";
            break;
        }
        b.fireHeld(b.nowMs + 1000);
        EXPECT_TRUE(b.sent.empty());
        EXPECT_FALSE(b.poller.readHeld());
        EXPECT_FALSE(b.heldTimer.has_value()) << "armed again";
        EXPECT_EQ(b.attempts.size(), attempts) << "the drop was reported as a read";
        // A click on the new line is a fresh one; on the closed port it is
        // tried at once, as before, and nothing waits.
        b.poller.onReadClicked();
        EXPECT_EQ(b.sent.size(), then == Then::Reopened ? 1u : 0u);
        EXPECT_FALSE(b.poller.readHeld());
        EXPECT_EQ(b.attempts.size(), attempts + 1);
    }
}

TEST(PollerHeldRead, AClickOnAPortClosedWhileOneIsHeldIsNotSwallowed)
{
    // The port closes while a click waits and the operator clicks again
    // before the timer fires: that click is tried (and said not sent) at
    // once, and the held one is gone.
    Bench b;
    b.open(0ms, 300ms);
    b.poller.onReadClicked();
    ASSERT_TRUE(b.poller.readHeld());
    b.state = LinkState::Offline;
    b.nowMs += 50;
    b.poller.onReadClicked();
    EXPECT_FALSE(b.poller.readHeld());
    ASSERT_EQ(b.attempts.size(), 1u);
    EXPECT_FALSE(b.attempts[0].sent);
    b.state = LinkState::Ready;
    b.fireHeld(b.nowMs + 300);
    EXPECT_TRUE(b.sent.empty());
}

TEST(PollerHeldRead, MoreClicksWhileOneIsHeldSendOnce)
{
    Bench b;
    b.open(0ms, 300ms);
    b.poller.onReadClicked();
    b.nowMs += 100;
    b.poller.onReadClicked();
    b.nowMs += 100;
    b.poller.onReadClicked();
    EXPECT_TRUE(b.sent.empty());
    b.fireHeld(b.nowMs + 100);
    EXPECT_EQ(b.sent.size(), 1u);
    // A stray firing after the read went out sends nothing more.
    b.fireHeld(b.nowMs + 1000);
    EXPECT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.attempts.size(), 1u);
}

TEST(PollerHeldRead, AClickWhileAReadIsOutstandingIsNotHeld)
{
    // The indicator shows Awaiting within the time-out: as before, the click
    // is tried at once and does not go out, and nothing waits to go later.
    Bench b;
    b.open(200ms, 0ms);
    b.poller.onReadClicked();
    ASSERT_EQ(b.sent.size(), 1u);
    b.nowMs += 100;
    b.poller.onReadClicked();
    EXPECT_EQ(b.sent.size(), 1u);
    EXPECT_FALSE(b.poller.readHeld());
    EXPECT_FALSE(b.heldTimer.has_value());
    ASSERT_EQ(b.attempts.size(), 2u);
    EXPECT_FALSE(b.attempts.back().sent);
}

TEST(PollerHeldRead, AClickWithNoMeterToAskIsNotHeld)
{
    // A blank device ID and no channel ticked: there is nothing to wait for,
    // and the window says so at once.
    Bench b;
    b.deviceId.clear();
    b.open(0ms, 300ms);
    b.poller.onReadClicked();
    EXPECT_FALSE(b.poller.readHeld());
    EXPECT_FALSE(b.heldTimer.has_value());
    ASSERT_EQ(b.attempts.size(), 1u);
    EXPECT_EQ(b.attempts[0].address, 0);
    EXPECT_TRUE(b.sent.empty());
    // A ticked channel has a meter to ask: that click waits the delay.
    b.ticked = {false, true, false};
    b.poller.onReadClicked();
    EXPECT_TRUE(b.poller.readHeld());
    b.fireHeld(b.nowMs + 300);
    EXPECT_EQ(b.sent, std::vector<int>{2});
}

TEST(PollerHeldRead, TheReadBackWaitsThePacingAndReadsTheWrittenMeter)
{
    struct Case {
        const char* name;
        int gapMs;
        int openDelayMs;
        bool answered;
        std::int64_t readAt; // after the write, when the read-back goes out
    };
    // The write goes out 20 ms after the open; its answer, when it comes, 40 ms after it.
    for (const Case c : {Case{"no pause", 0, 0, true, 100}, Case{"pause past the read-back's delay", 300, 0, true, 340},
                         Case{"open delay past it", 0, 500, true, 480},
                         Case{"unanswered: the pause follows the time-out", 300, 0, false, 1300}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.ticked = {true, true, true};
        b.open(std::chrono::milliseconds(c.gapMs), std::chrono::milliseconds(c.openDelayMs));
        const std::int64_t opened = b.nowMs;
        b.nowMs = opened + 20;
        const std::int64_t writtenAt = b.nowMs;
        ASSERT_TRUE(b.poller.sendFrame(meter::protocol::buildWriteRequest(2, 8, 1234)));
        b.state = LinkState::Awaiting;
        b.poller.scheduleReread(2);
        ASSERT_EQ(b.readBackPeriods.back(), Poller::kRereadDelayMs);
        b.writeHold = true;
        if (c.answered) {
            // The echo ends no read frame; the window tells the poller of it.
            b.nowMs = writtenAt + 40;
            b.state = LinkState::Ready;
            b.poller.onWriteAnswered();
            b.writeHold = false;
        }
        // The read-back timer's ticks, each at the period it was last set to.
        std::int64_t tickAt = writtenAt;
        for (int tick = 0; tick < 20 && b.sent.size() == 1; ++tick) {
            tickAt += b.readBackPeriods.back();
            b.nowMs = tickAt;
            if (!c.answered && tickAt - writtenAt >= 1000)
                b.writeHold = false;
            b.poller.runRereadSequence();
            if (b.sent.size() == 1) {
                EXPECT_GT(b.readBackPeriods.back(), 0);
            }
        }
        ASSERT_EQ(b.sent.size(), 2u) << "one read: the second finds the indicator Awaiting";
        EXPECT_EQ(b.sent[1], 2) << "the meter written, not the next in turn";
        EXPECT_EQ(b.poller.lastSentAt(), writtenAt + c.readAt);
        EXPECT_EQ(b.readBackPeriods.back(), 0);
        EXPECT_EQ(b.pauses, std::vector<int>{Poller::kRereadPauseMs});
        EXPECT_EQ(b.poller.pollChannel(), 0) << "the rotation was moved";
    }
}

} // namespace
