// A register write committed on a line that wants a pause after each reply
// and a delay after the open: held, never dropped while the port is open,
// sent once when the line allows, ahead of the read-back and of a click that
// came meanwhile; dropped and said not sent when the port closes. Driven with
// a made-up clock and timers the test fires itself.

#include "operation/poller.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/request_frame.h"
#include "held_request_bench.h"

using namespace meter::operation;
using namespace std::chrono_literals;
using meter::operation::testing::Bench;

namespace {

constexpr int kRead = 0x03;
constexpr int kWrite = 0x06;

WriteOrder orderFor(int reg, std::int32_t value)
{
    WriteOrder order;
    order.request = meter::protocol::buildWriteRequest(1, reg, value);
    order.address = 1;
    order.reg = reg;
    order.value = value;
    order.readBackAddress = 1;
    return order;
}

/// A read whose reply has ended at the bench's clock: the pause starts from now.
void readAndReply(Bench& b, std::int64_t replyMs = 60)
{
    b.poller.onReadClicked();
    ASSERT_EQ(b.functions.back(), kRead);
    b.nowMs += replyMs;
    b.reply(1);
}

/// A write committed 10 ms into the pause that follows a reply on a line
/// that pauses 250 ms; when the pause ends.
std::int64_t holdAWriteAfterAReply(Bench& b)
{
    b.open(250ms, 0ms);
    readAndReply(b);
    const std::int64_t freeAt = b.nowMs + 250;
    b.nowMs += 10;
    b.poller.requestWrite(orderFor(12, 300));
    return freeAt;
}

TEST(PollerHeldWrite, AWriteTooSoonGoesOutOnceAtThePacingsEnd)
{
    enum class Before { Open, Reply, UnframedReply };
    struct Case {
        const char* name;
        Before before;
        int gapMs;
        int openDelayMs;
    };
    for (const Case c : {Case{"open delay", Before::Open, 0, 400}, Case{"pause after a reply", Before::Reply, 250, 0},
                         Case{"pause after a reply held back from the frames while editing", Before::UnframedReply, 250, 0},
                         Case{"open delay longer than the pause", Before::Open, 100, 700}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.open(std::chrono::milliseconds(c.gapMs), std::chrono::milliseconds(c.openDelayMs));
        std::int64_t freeAt = b.nowMs + c.openDelayMs;
        if (c.before == Before::Reply) {
            readAndReply(b);
            freeAt = b.nowMs + c.gapMs;
        } else if (c.before == Before::UnframedReply) {
            // The read's reply comes in while an edit keeps it from the frames:
            // no frame completes, yet the line was busy until its last byte.
            b.poller.onReadClicked();
            for (int byte = 0; byte < 75; ++byte) {
                ++b.nowMs;
                b.poller.onUnframedByte();
            }
            freeAt = b.nowMs + c.gapMs;
        }
        const std::size_t before = b.sent.size();
        b.nowMs += 10;
        b.poller.requestWrite(orderFor(12, 300));
        EXPECT_EQ(b.sent.size(), before) << "went out inside the wait";
        EXPECT_TRUE(b.writes.empty()) << "told of before it went out";
        EXPECT_TRUE(b.poller.writeHeld());
        ASSERT_TRUE(b.heldTimer.has_value());
        EXPECT_EQ(*b.heldTimer, freeAt - b.nowMs);
        // A timer that fires a little early waits the rest.
        b.fireHeld(freeAt - 1);
        EXPECT_EQ(b.sent.size(), before);
        EXPECT_EQ(b.heldTimer, 1);
        b.fireHeld(freeAt);
        ASSERT_EQ(b.sent.size(), before + 1);
        EXPECT_EQ(b.functions.back(), kWrite);
        EXPECT_FALSE(b.poller.writeHeld());
        ASSERT_EQ(b.writes.size(), 1u);
        EXPECT_TRUE(b.writes[0].sent);
        EXPECT_EQ(b.writes[0].reg, 12);
        EXPECT_EQ(b.writes[0].atMs, freeAt) << "the follow-up must start when it went out";
        EXPECT_EQ(b.poller.lastSentAt(), freeAt);
        EXPECT_EQ(b.state, LinkState::Awaiting);
        ASSERT_TRUE(b.poller.requestBuffer().has_value());
        EXPECT_EQ(*b.poller.requestBuffer(), orderFor(12, 300).request);
        // A stray firing sends nothing more.
        b.fireHeld(freeAt + 2000);
        EXPECT_EQ(b.sent.size(), before + 1);
        EXPECT_EQ(b.writes.size(), 1u);
    }
}

TEST(PollerHeldWrite, AWriteOnAFreeLineGoesAtOnce)
{
    struct Case {
        const char* name;
        int gapMs;
        int openDelayMs;
        int afterReplyMs; // -1: no read before the write
    };
    for (const Case c : {Case{"no pacing", 0, 0, -1}, Case{"open delay over", 0, 300, -1},
                         Case{"pause over", 250, 0, 250}, Case{"a read outstanding", 250, 0, -1}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.open(std::chrono::milliseconds(c.gapMs), std::chrono::milliseconds(c.openDelayMs));
        b.nowMs += c.openDelayMs;
        if (c.afterReplyMs >= 0) {
            readAndReply(b);
            b.nowMs += c.afterReplyMs;
        } else if (c.gapMs > 0) {
            b.poller.onReadClicked(); // unanswered yet: the write goes, as it always did
        }
        const std::size_t before = b.sent.size();
        b.poller.requestWrite(orderFor(5, 7));
        ASSERT_EQ(b.sent.size(), before + 1);
        EXPECT_EQ(b.functions.back(), kWrite);
        EXPECT_FALSE(b.poller.writeHeld());
        EXPECT_FALSE(b.heldTimer.has_value());
        ASSERT_EQ(b.writes.size(), 1u);
        EXPECT_TRUE(b.writes[0].sent);
        EXPECT_EQ(b.writes[0].atMs, b.nowMs);
    }
}

TEST(PollerHeldWrite, AReadBackOrAClickDueMeanwhileGoesAfterTheWrite)
{
    enum class Due { ReadBack, Click };
    for (const Due due : {Due::ReadBack, Due::Click}) {
        SCOPED_TRACE(due == Due::ReadBack ? "read-back" : "click");
        Bench b;
        const std::int64_t freeAt = holdAWriteAfterAReply(b);
        ASSERT_TRUE(b.poller.writeHeld());
        if (due == Due::ReadBack) {
            b.poller.scheduleReread(1);
            // The read-back's tick 100 ms after the commit, and the one at
            // the pacing's end that comes before the held one's timer.
            b.nowMs += Poller::kRereadDelayMs;
            b.poller.runRereadSequence();
            b.nowMs = freeAt;
            b.poller.runRereadSequence();
        } else {
            b.nowMs += 20;
            b.poller.onReadClicked();
            EXPECT_TRUE(b.poller.readHeld());
        }
        EXPECT_EQ(b.functions, std::vector<int>{kRead}) << "went out ahead of the held write";

        b.fireHeld(freeAt);
        ASSERT_EQ(b.functions, (std::vector<int>{kRead, kWrite}));
        b.writeHold = true; // the write's answer is due
        if (due == Due::ReadBack) {
            // The read-back's delay starts again from the write.
            ASSERT_GE(b.readBackPeriods.size(), 2u);
            EXPECT_EQ(b.readBackPeriods[b.readBackPeriods.size() - 2], 0);
            EXPECT_EQ(b.readBackPeriods.back(), Poller::kRereadDelayMs);
        } else {
            EXPECT_TRUE(b.poller.readHeld());
            EXPECT_EQ(b.heldTimer, 1000) << "the click waits for the write's answer or its time-out";
        }
        // The echo 40 ms after the write; the pause runs from it.
        b.nowMs = freeAt + 40;
        b.state = LinkState::Ready;
        b.poller.onWriteAnswered();
        b.writeHold = false;
        const std::int64_t readAt = freeAt + 40 + 250;
        if (due == Due::ReadBack) {
            b.nowMs = freeAt + Poller::kRereadDelayMs;
            b.poller.runRereadSequence();
            EXPECT_EQ(b.readBackPeriods.back(), readAt - b.nowMs);
            b.nowMs = readAt;
            b.poller.runRereadSequence();
        } else {
            EXPECT_EQ(b.heldTimer, 250);
            b.fireHeld(readAt);
        }
        EXPECT_EQ(b.functions, (std::vector<int>{kRead, kWrite, kRead}));
        EXPECT_EQ(b.poller.lastSentAt(), readAt);
    }
}

TEST(PollerHeldWrite, APortClosedWhileAWriteIsHeldDropsItAndSaysSo)
{
    enum class Then { Closed, OfflineAtTheTimer, Reopened };
    for (const Then then : {Then::Closed, Then::OfflineAtTheTimer, Then::Reopened}) {
        SCOPED_TRACE(static_cast<int>(then));
        Bench b;
        b.open(0ms, 400ms);
        b.nowMs += 100;
        b.poller.requestWrite(orderFor(12, 300));
        b.poller.onReadClicked();
        ASSERT_TRUE(b.poller.writeHeld());
        ASSERT_TRUE(b.poller.readHeld());
        b.state = LinkState::Offline;
        b.linkOpen = false;
        switch (then) {
        case Then::Closed:
            b.poller.lineClosed();
            EXPECT_EQ(b.heldTimer, 0) << "the one-shot is stopped";
            break;
        case Then::OfflineAtTheTimer:
            b.fireHeld(b.nowMs + 300);
            break;
        case Then::Reopened:
            b.state = LinkState::Ready;
            b.linkOpen = true;
            b.open(0ms, 400ms);
            EXPECT_EQ(b.heldTimer, 0) << "the one-shot is stopped";
            break;
        }
        EXPECT_FALSE(b.poller.writeHeld());
        EXPECT_FALSE(b.poller.readHeld());
        ASSERT_EQ(b.writes.size(), 1u);
        EXPECT_FALSE(b.writes[0].sent);
        EXPECT_EQ(b.writes[0].reg, 12);
        // Nothing of it goes out later, on this line or the next.
        b.state = LinkState::Ready;
        b.linkOpen = true;
        b.fireHeld(b.nowMs + 5000);
        EXPECT_TRUE(b.sent.empty());
        EXPECT_EQ(b.writes.size(), 1u);
    }
}

TEST(PollerHeldWrite, AWriteOnAClosedPortIsSaidNotSentAtOnce)
{
    Bench b;
    b.open(250ms, 400ms);
    b.state = LinkState::Offline;
    b.linkOpen = false;
    b.poller.requestWrite(orderFor(3, 1));
    EXPECT_FALSE(b.poller.writeHeld());
    EXPECT_FALSE(b.heldTimer.has_value());
    ASSERT_EQ(b.writes.size(), 1u);
    EXPECT_FALSE(b.writes[0].sent);
}

TEST(PollerHeldWrite, WritesHeldTogetherGoOneAfterTheOthersAnswer)
{
    // Two commits inside one pause: each goes once, in order, the second
    // behind the first's answer (or its time-out) and the pause after it.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        Bench b;
        b.open(200ms, 0ms, 500ms);
        readAndReply(b);
        const std::int64_t firstAt = b.nowMs + 200;
        b.nowMs += 10;
        b.poller.requestWrite(orderFor(12, 300));
        b.nowMs += 10;
        b.poller.requestWrite(orderFor(13, 40));
        b.fireHeld(firstAt);
        ASSERT_EQ(b.writes.size(), 1u);
        EXPECT_TRUE(b.poller.writeHeld());
        ASSERT_TRUE(b.heldTimer.has_value());
        EXPECT_EQ(*b.heldTimer, 500) << "the second waits the first's answer";
        std::int64_t freeAt = firstAt + 500;
        if (answered) {
            b.nowMs = firstAt + 30;
            b.poller.onWriteAnswered();
            freeAt = b.nowMs;
            EXPECT_EQ(b.heldTimer, 200);
        } else {
            b.fireHeld(freeAt);
            EXPECT_EQ(b.writes.size(), 1u) << "sent at the time-out, inside the pause after it";
            EXPECT_EQ(b.heldTimer, 200);
        }
        b.fireHeld(freeAt + 199);
        EXPECT_EQ(b.writes.size(), 1u);
        b.fireHeld(freeAt + 200);
        ASSERT_EQ(b.writes.size(), 2u);
        EXPECT_EQ(b.writes[0].reg, 12);
        EXPECT_EQ(b.writes[1].reg, 13);
        EXPECT_TRUE(b.writes[1].sent);
        EXPECT_EQ(b.writes[1].atMs, freeAt + 200);
        EXPECT_EQ(b.functions, (std::vector<int>{kRead, kWrite, kWrite}));
        EXPECT_FALSE(b.poller.writeHeld());
    }
}

TEST(PollerHeldWrite, AnAutoRefreshTickWaitsBehindAHeldWrite)
{
    Bench b;
    const std::int64_t freeAt = holdAWriteAfterAReply(b);
    b.nowMs = freeAt;
    b.poller.onAutoRefreshTick();
    EXPECT_EQ(b.functions, std::vector<int>{kRead}) << "the tick took the line from the held write";
    b.fireHeld(freeAt);
    EXPECT_EQ(b.functions, (std::vector<int>{kRead, kWrite}));
}

} // namespace
