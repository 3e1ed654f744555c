#include "operation/channel_rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using meter::operation::ChannelRotation;
using meter::operation::MeterPresence;
using namespace std::chrono_literals;

namespace {

const MeterPresence::TimePoint kStart{};

/// The channels `reads` reads of the rotation go to when every one goes out.
std::string order(ChannelRotation::Ticks ticks, int reads)
{
    ChannelRotation rotation;
    MeterPresence presence;
    std::string out;
    for (int i = 0; i < reads; ++i) {
        const int channel = rotation.next(ticks, presence, kStart);
        out += static_cast<char>('0' + channel);
        rotation.readSent(channel);
    }
    return out;
}

} // namespace

TEST(ChannelRotation, TickedChannelsInTurn)
{
    struct Case {
        ChannelRotation::Ticks ticks;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {{true, true, true}, "1231231"},  {{true, false, true}, "1313131"}, {{false, true, false}, "2222222"},
        {{false, true, true}, "2323232"}, {{false, false, false}, "0000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(c.ticks, 7), c.reads) << c.reads;
}

TEST(ChannelRotation, AReadThatDidNotGoOutKeepsItsTurn)
{
    ChannelRotation rotation;
    MeterPresence presence;
    const ChannelRotation::Ticks all{true, true, true};
    rotation.readSent(rotation.next(all, presence, kStart));
    // Meter 2 is due; the line was busy, so nothing went to it.
    EXPECT_EQ(rotation.next(all, presence, kStart), 2);
    EXPECT_EQ(rotation.next(all, presence, kStart), 2);
    rotation.readSent(2);
    EXPECT_EQ(rotation.next(all, presence, kStart), 3);
}

TEST(ChannelRotation, ReadOutsideTheRotationLeavesItWhereItWas)
{
    // A read-back of meter 2 after a write: the rotation is told nothing,
    // and after meter 1 comes meter 2 as before.
    ChannelRotation rotation;
    MeterPresence presence;
    const ChannelRotation::Ticks all{true, true, true};
    rotation.readSent(1);
    presence.readSent(2, kStart);
    presence.replyReceived(2);
    EXPECT_EQ(rotation.next(all, presence, kStart), 2);
    EXPECT_EQ(rotation.position(), 1);
}

TEST(ChannelRotation, OfflineMeterIsPassedOverUntilItsRetryIsDue)
{
    ChannelRotation rotation;
    MeterPresence presence;
    const ChannelRotation::Ticks all{true, true, true};
    auto now = kStart;
    std::string reads;
    // Meter 2 never answers; each read takes 100 ms.
    for (int i = 0; i < 40; ++i, now += 100ms) {
        const int channel = rotation.next(all, presence, now);
        if (channel == 0) {
            reads += '0';
            continue;
        }
        reads += static_cast<char>('0' + channel);
        rotation.readSent(channel);
        presence.readSent(channel, now);
        if (channel == 2)
            presence.replyMissed(2);
        else
            presence.replyReceived(channel);
    }
    // Three misses in a row, then only 1 and 3.
    EXPECT_EQ(reads, "123123123" "1313131313131313131313131313131");
    // Its retry comes 30 s after the last read that went to it, in its turn.
    const auto lastToTwo = kStart + 700ms;
    rotation.readSent(3);
    EXPECT_EQ(rotation.next(all, presence, lastToTwo + 30s - 1ms), 1);
    rotation.readSent(1);
    EXPECT_EQ(rotation.next(all, presence, lastToTwo + 30s), 2);
}

TEST(ChannelRotation, AllOfflineGivesNothingUntilARetryIsDue)
{
    ChannelRotation rotation;
    MeterPresence presence(1);
    const ChannelRotation::Ticks oneAndThree{true, false, true};
    presence.readSent(1, kStart);
    presence.replyMissed(1);
    presence.readSent(3, kStart + 1s);
    presence.replyMissed(3);
    rotation.readSent(3);
    EXPECT_EQ(rotation.next(oneAndThree, presence, kStart + 29s), 0);
    EXPECT_EQ(rotation.next(oneAndThree, presence, kStart + 30s), 1);
    rotation.readSent(1);
    presence.readSent(1, kStart + 30s);
    EXPECT_EQ(rotation.next(oneAndThree, presence, kStart + 30s), 0);
    EXPECT_EQ(rotation.next(oneAndThree, presence, kStart + 31s), 3);
}
