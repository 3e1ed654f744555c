#include "protocol/reply_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"

using namespace meter::protocol;

namespace {

std::vector<std::uint8_t> replyFrom(int address, std::uint16_t firstRegister = 1)
{
    std::array<std::uint16_t, 35> registers{};
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<std::uint16_t>(firstRegister + 257 * i);
    return buildReadReply(address, registers);
}

struct Fixture : ::testing::Test {
    Fixture()
    {
        assembler.setFrameConsumer([this](const std::vector<std::string>& pieces) { frames.push_back(pieces); });
        assembler.setByteListener([this] { ++bytesSeen; });
    }
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        for (std::uint8_t b : bytes)
            assembler.onByteReceived(b);
    }
    ReplyAssembler assembler;
    std::vector<std::vector<std::string>> frames;
    int bytesSeen = 0;
};

using ReplyAssemblerTest = Fixture;

TEST_F(ReplyAssemblerTest, OneFrameAfterAReadAndTwoWithoutAReadBetween)
{
    const auto reply = replyFrom(1);
    ASSERT_EQ(reply.size(), 75u);
    assembler.resetForRequest();
    feed(reply);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 75u);
    EXPECT_EQ(frames[0][0], "1");
    EXPECT_EQ(frames[0][1], "3");
    EXPECT_EQ(frames[0][2], "70");
    EXPECT_EQ(frames[0][3], "0"); // register 0 = 1: high byte 0, low byte 1
    EXPECT_EQ(frames[0][4], "1");
    EXPECT_EQ(assembler.replyText(), "");
    EXPECT_EQ(assembler.replyCount(), 0);
    EXPECT_FALSE(assembler.frameComplete());

    feed(replyFrom(2, 7));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1][0], "2");
    EXPECT_EQ(frames[1][4], "7");
    EXPECT_EQ(assembler.framesAccepted(), 2u);
    EXPECT_EQ(bytesSeen, 150);
}

TEST_F(ReplyAssemblerTest, ShortReplyWaitsForTheRestOfItsFrame)
{
    const auto reply = replyFrom(1);
    feed({reply.begin(), reply.end() - 1});
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(assembler.replyCount(), 74);
    // The text holds the bytes so far, comma-separated with a trailing comma.
    EXPECT_EQ(assembler.replyText().substr(0, 7), "1,3,70,");
    EXPECT_EQ(assembler.replyText().back(), ',');
    feed({reply.back()});
    ASSERT_EQ(frames.size(), 1u);
}

TEST_F(ReplyAssemblerTest, GatedBytesAreSeenButNotCollected)
{
    const auto reply = replyFrom(1);
    feed({reply.begin(), reply.begin() + 10});
    const std::string textBefore = assembler.replyText();
    assembler.setEditingGate(true);
    feed({0x01, 0x06, 0x00, 0x0C, 0x01, 0x2C, 0x49, 0x84}); // echo of a write
    EXPECT_EQ(bytesSeen, 18);
    EXPECT_EQ(assembler.replyText(), textBefore);
    EXPECT_EQ(assembler.replyCount(), 10);
    EXPECT_TRUE(frames.empty());

    assembler.resetForRequest();
    EXPECT_FALSE(assembler.editingGate());
    feed(reply);
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(ReplyAssemblerTest, AbandonedFrameLeavesNoStaleBytesInFront)
{
    const auto reply = replyFrom(1);
    feed({reply.begin(), reply.begin() + 30}); // an unfinished reply
    assembler.abandonFrame();                  // the mode command or an edit
    EXPECT_EQ(assembler.replyText(), "");
    EXPECT_EQ(assembler.replyCount(), 0);
    feed(replyFrom(1, 99));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][4], "99");
}

/// One byte of a reply set to another value.
struct ByteChange {
    const char* what;
    std::size_t index;
    std::uint8_t value;
};

TEST_F(ReplyAssemblerTest, MalformedFramesAreCountedAndDropped)
{
    const std::vector<ByteChange> cases = {
        {"function code", 1, 0x04},
        {"byte count", 2, 69},
        {"data byte", 20, 0xEE},
        {"CRC low", 73, 0x00},
        {"CRC high", 74, 0x00},
    };
    for (const auto& c : cases) {
        auto reply = replyFrom(1);
        reply[c.index] = reply[c.index] == c.value ? static_cast<std::uint8_t>(c.value + 1) : c.value;
        assembler.resetForRequest();
        feed(reply);
        EXPECT_TRUE(frames.empty()) << c.what;
    }
    EXPECT_EQ(assembler.framesRejected(), cases.size());
    EXPECT_EQ(assembler.framesAccepted(), 0u);

    // A 5-byte exception reply shifts the count; the next read resets it.
    assembler.resetForRequest();
    feed({0x01, 0x83, 0x02, 0xC0, 0xF1});
    EXPECT_EQ(assembler.replyCount(), 5);
    assembler.resetForRequest();
    feed(replyFrom(1));
    EXPECT_EQ(frames.size(), 1u);
}

/// The reply with byte `index` set to `value` and the CRC made right again, so
/// that only the check of that byte can reject it.
std::vector<std::uint8_t> withGoodCrc(std::vector<std::uint8_t> reply, std::size_t index, std::uint8_t value)
{
    reply[index] = value;
    const int crc = crc16(std::span<const std::uint8_t>(reply.data(), reply.size() - 2));
    reply[reply.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[reply.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

TEST_F(ReplyAssemblerTest, EachFieldCheckRejectsOnItsOwn)
{
    // Frames whose CRC is right, each wrong in one field the CRC does not
    // cover: a function-04 reply of 35 registers (input registers, 75 bytes),
    // and function-03 replies that claim another byte count.
    const std::vector<ByteChange> cases = {
        {"function 04, 35 registers", 1, 0x04},
        {"byte count 68", 2, 68},
        {"byte count 72", 2, 72},
        {"byte count 0", 2, 0},
        {"exception bit on function 03", 1, 0x83},
    };
    for (const auto& c : cases) {
        const auto frame = withGoodCrc(replyFrom(1), c.index, c.value);
        ASSERT_EQ(frame.size(), 75u);
        assembler.resetForRequest();
        feed(frame);
        EXPECT_TRUE(frames.empty()) << c.what;
        std::array<std::uint8_t, ReplyAssembler::kFrameLength> whole{};
        std::copy(frame.begin(), frame.end(), whole.begin());
        EXPECT_FALSE(ReplyAssembler::isValidReply(whole)) << c.what;
    }
    EXPECT_EQ(assembler.framesRejected(), cases.size());

    // The same recomputation on a field no check looks at keeps a good frame
    // good: the cases above fail on their field, not on the CRC.
    assembler.resetForRequest();
    feed(withGoodCrc(replyFrom(1), 20, 0xEE));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][20], "238");
}

TEST_F(ReplyAssemblerTest, ConsumerSeesTheAcceptedFramesBytes)
{
    std::vector<std::vector<std::uint8_t>> seen;
    assembler.setFrameConsumer([&](const std::vector<std::string>&) {
        const auto& frame = assembler.lastFrame();
        seen.emplace_back(frame.begin(), frame.end());
    });
    const auto first = replyFrom(1, 11);
    const auto second = replyFrom(2, 22);
    auto corrupt = replyFrom(3, 33);
    corrupt[40] ^= 0x01;
    feed({first.begin(), first.begin() + 30});
    assembler.abandonFrame();
    feed(first);
    feed(corrupt); // rejected: the consumer is not called for it
    feed(second);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], second);
}

// meter-log reads numbers from the bytes and sets no pieces consumer: it must
// get every accepted reply, and only those, all the same.
TEST(ReplyAssemblerBytes, FrameListenerGetsTheAcceptedRepliesWithOrWithoutAPiecesConsumer)
{
    for (bool withPieces : {false, true}) {
        ReplyAssembler assembler;
        std::vector<std::vector<std::uint8_t>> seen;
        std::vector<std::vector<std::string>> pieces;
        assembler.setAcceptedFrameListener([&](const std::array<std::uint8_t, ReplyAssembler::kFrameLength>& frame) {
            seen.emplace_back(frame.begin(), frame.end());
        });
        if (withPieces)
            assembler.setFrameConsumer([&](const std::vector<std::string>& p) { pieces.push_back(p); });
        const auto first = replyFrom(1, 11);
        auto corrupt = replyFrom(3, 33);
        corrupt[40] ^= 0x01;
        const auto second = replyFrom(2, 22);
        for (const std::vector<std::uint8_t>* frame : {&first, static_cast<const std::vector<std::uint8_t>*>(&corrupt), &second})
            for (std::uint8_t b : *frame)
                assembler.onByteReceived(b);
        ASSERT_EQ(seen.size(), 2u) << withPieces;
        EXPECT_EQ(seen[0], first);
        EXPECT_EQ(seen[1], second);
        EXPECT_EQ(assembler.framesRejected(), 1u);
        if (withPieces) {
            ASSERT_EQ(pieces.size(), 2u);
            EXPECT_EQ(pieces[1][0], "2");
        }
    }
}

TEST_F(ReplyAssemblerTest, ReplyFromAnyAddressIsAcceptedWhileNoneIsExpected)
{
    feed(replyFrom(7));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0], "7");
}

TEST_F(ReplyAssemblerTest, ReplyFromAnotherMeterThanTheOneAskedIsRejected)
{
    std::vector<std::pair<ReplyAssembler::Verdict, int>> verdicts;
    assembler.setVerdictListener(
        [&](ReplyAssembler::Verdict verdict, std::uint8_t address) { verdicts.emplace_back(verdict, address); });
    assembler.expectAddress(1);
    for (int other : {0, 2, 4, 247, 255}) {
        assembler.resetForRequest();
        feed(replyFrom(other));
        EXPECT_TRUE(frames.empty()) << other;
        ASSERT_FALSE(verdicts.empty());
        EXPECT_EQ(verdicts.back(), std::make_pair(ReplyAssembler::Verdict::OtherAddress, other));
    }
    EXPECT_EQ(assembler.framesFromOtherAddress(), 5u);
    EXPECT_EQ(assembler.framesRejected(), 5u);

    assembler.resetForRequest();
    feed(replyFrom(1));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(verdicts.back(), std::make_pair(ReplyAssembler::Verdict::Accepted, 1));

    // The next read names another meter: its reply is the one taken.
    assembler.expectAddress(4);
    assembler.resetForRequest();
    feed(replyFrom(1));
    feed(replyFrom(4));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1][0], "4");
    EXPECT_EQ(assembler.framesFromOtherAddress(), 6u);
}

TEST_F(ReplyAssemblerTest, VerdictTellsABadChecksumFromAMalformedFrame)
{
    std::vector<ReplyAssembler::Verdict> verdicts;
    assembler.setVerdictListener([&](ReplyAssembler::Verdict verdict, std::uint8_t) { verdicts.push_back(verdict); });
    assembler.expectAddress(1);
    auto badCrc = replyFrom(1);
    badCrc[74] ^= 0xFF;
    auto badCount = replyFrom(1);
    badCount[2] = 69;
    // A bad checksum from another address is still a bad checksum: the
    // address byte may be the one that was hit.
    auto badCrcElsewhere = replyFrom(9);
    badCrcElsewhere[73] ^= 0x01;
    for (const auto& frame : {badCrc, badCount, badCrcElsewhere, replyFrom(1)}) {
        assembler.resetForRequest();
        feed(frame);
    }
    using V = ReplyAssembler::Verdict;
    EXPECT_EQ(verdicts, (std::vector<V>{V::BadCrc, V::Malformed, V::BadCrc, V::Accepted}));
    EXPECT_EQ(assembler.framesFromOtherAddress(), 0u);
}

} // namespace
