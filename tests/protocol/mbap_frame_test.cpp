/*
 * Drives MbapCodec in both directions: RTU requests go in and come out as Modbus TCP frames, then
 * hand-built TCP replies go in as a byte stream and come out as RTU frames. The codec keeps state
 * between calls, namely the last transaction id, bytes not yet forming a frame, and its counters.
 * A reply is therefore taken after wrapRequest() has issued the id it carries, and the tests write
 * those ids out literally, counting from 1 on a new codec.
 */
#include "protocol/mbap_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace {

using namespace meter::protocol;
using Bytes = std::vector<std::uint8_t>;

// Spaces are removed before pairing, so the literals can be grouped by header field.
Bytes fromHex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

/// The MBAP reply a gateway sends for `rtu` (address, PDU, CRC) under `transaction`.
Bytes mbapReply(std::uint16_t transaction, const Bytes& rtu)
{
    // The length field counts the address and the PDU but not the CRC: a 75-byte read reply gives
    // 73, sent as 00 49. The frame must hold at least its two CRC bytes, or this unsigned
    // subtraction wraps.
    const std::size_t length = rtu.size() - 2;
    Bytes adu{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction & 0xFF), 0, 0,
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    adu.insert(adu.end(), rtu.begin(), rtu.end() - 2);
    return adu;
}

Bytes readReply(int address)
{
    // Different values per register make a lost or shifted byte show up when whole frames are
    // compared.
    std::array<std::uint16_t, kRegisterCount> registers{};
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<std::uint16_t>(0x1100 + i);
    return buildReadReply(address, registers);
}

TEST(MbapCodec, RequestsCarryTheAddressAsUnitIdAndDropTheCrc)
{
    MbapCodec codec;
    const RequestFrame read = buildReadRequest(1);
    // Length 6 is the unit id, the function and two 16-bit fields; 0x0023 asks for 35 registers.
    EXPECT_EQ(codec.wrapRequest(read), fromHex("0001 0000 0006 01 03 0000 0023"));
    const RequestFrame write = buildWriteRequest(3, 0x10, 0x1234);
    EXPECT_EQ(codec.wrapRequest(write), fromHex("0002 0000 0006 03 06 0010 1234"));
    EXPECT_EQ(codec.lastTransactionId(), 2);
}

TEST(MbapCodec, RefusesWhatIsNoRtuRequest)
{
    RequestFrame badCrc = buildReadRequest(2);
    // Index 7 is the last byte of the eight-byte request, the high half of its CRC.
    badCrc[7] ^= 0x01;
    const std::string mode = modeCommand();
    const std::vector<Bytes> cases = {
        Bytes(badCrc.begin(), badCrc.end()),
        Bytes(mode.begin(), mode.end()),
        Bytes{0x01, 0x03},
        Bytes{},
    };
    for (const Bytes& rtu : cases) {
        // A new codec per case, so that an id still at 0 shows this very refusal used none up.
        MbapCodec codec;
        EXPECT_FALSE(codec.wrapRequest(rtu).has_value()) << rtu.size() << " bytes";
        EXPECT_EQ(codec.lastTransactionId(), 0) << "a refused request took a transaction id";
    }
}

TEST(MbapCodec, ReplyBecomesTheRtuFrameWithItsCrc)
{
    MbapCodec codec;
    ASSERT_TRUE(codec.wrapRequest(buildReadRequest(2)));
    const Bytes rtu = readReply(2);
    const auto frames = codec.takeReplies(mbapReply(1, rtu));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], rtu);
    EXPECT_EQ(frames[0].size(), 75u);
}

TEST(MbapCodec, ReplyInPiecesWaitsForTheRest)
{
    // Split at every place: inside the header, at its end, inside the PDU.
    const Bytes rtu = readReply(1);
    const Bytes adu = mbapReply(1, rtu);
    // The whole reply is 79 bytes, 6 of header and 73 counted by its length, so the cuts run from
    // 1 to 78 and neither piece is empty.
    for (std::size_t cut = 1; cut < adu.size(); ++cut) {
        MbapCodec codec;
        ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
        EXPECT_TRUE(codec.takeReplies(std::span(adu).first(cut)).empty()) << "cut at " << cut;
        const auto frames = codec.takeReplies(std::span(adu).subspan(cut));
        ASSERT_EQ(frames.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(frames[0], rtu) << "cut at " << cut;
    }
}

TEST(MbapCodec, LateReplyToAnEarlierRequestIsDroppedAndCounted)
{
    MbapCodec codec;
    ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
    ASSERT_TRUE(codec.wrapRequest(buildReadRequest(2)));
    // The gateway answers the first request late, then the second, in one read.
    Bytes stream = mbapReply(1, readReply(1));
    const Bytes second = mbapReply(2, readReply(2));
    stream.insert(stream.end(), second.begin(), second.end());
    // The stale reply has to be skipped by its full length, or the second one behind it in the
    // same buffer would be lost.
    const auto frames = codec.takeReplies(stream);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], readReply(2));
    EXPECT_EQ(codec.wrongTransactionCount(), 1u);
}

TEST(MbapCodec, SecondReplyToOneRequestIsDropped)
{
    MbapCodec codec;
    ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
    const Bytes adu = mbapReply(1, readReply(1));
    EXPECT_EQ(codec.takeReplies(adu).size(), 1u);
    // The first delivery settles the request, so the same id no longer matches and counts as a
    // wrong transaction.
    EXPECT_TRUE(codec.takeReplies(adu).empty());
    EXPECT_EQ(codec.wrongTransactionCount(), 1u);
}

TEST(MbapCodec, ExceptionReplyPassesAsItsRtuFrame)
{
    MbapCodec codec;
    ASSERT_TRUE(codec.wrapRequest(buildReadRequest(7)));
    // A gateway whose meter did not answer: exception 0x0B (target failed to respond).
    const auto frames = codec.takeReplies(fromHex("0001 0000 0003 07 83 0B"));
    ASSERT_EQ(frames.size(), 1u);
    // The TCP reply has no CRC; the codec must append one, as appendCrc() does here.
    Bytes expected = fromHex("07 83 0B");
    appendCrc(expected);
    EXPECT_EQ(frames[0], expected);
}

TEST(MbapCodec, HeadersThatAreNoneDropThePendingBytes)
{
    // A length must cover at least unit id and function, hence 0 and 1 fail, and 300 exceeds the
    // 254 that Modbus allows. The RTU reply begins 01 03 46 11, so its protocol id reads as 0x4611
    // instead of 0.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"protocol id 1", fromHex("0001 0001 0006 01 03 0000 0023")},
        {"length 0", fromHex("0001 0000 0000")},
        {"length 1", fromHex("0001 0000 0001 01")},
        {"length 300", fromHex("0001 0000 012C 01")},
        {"an RTU frame on the wrong line", Bytes(readReply(1))},
    };
    for (const auto& [name, bytes] : cases) {
        MbapCodec codec;
        ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
        EXPECT_TRUE(codec.takeReplies(bytes).empty()) << name;
        // Exactly one, even for the 75-byte RTU frame: the remaining bytes are not searched for
        // further headers.
        EXPECT_EQ(codec.malformedCount(), 1u) << name;
        // Nothing of it stays to spoil the next reply.
        codec.resetStream();
        // resetStream() leaves the id counter running, so this request gets 2 and the reply below
        // must carry 2.
        ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
        EXPECT_EQ(codec.takeReplies(mbapReply(2, readReply(1))).size(), 1u) << name;
    }
}

TEST(MbapCodec, TransactionIdWrapsAround)
{
    MbapCodec codec;
    // Uses up ids 1 to 0xFFFF, so the next request gets 0.
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_TRUE(codec.wrapRequest(buildReadRequest(1)));
    EXPECT_EQ(codec.lastTransactionId(), 0xFFFF);
    const auto wrapped = codec.wrapRequest(buildReadRequest(1));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ((*wrapped)[0], 0);
    EXPECT_EQ((*wrapped)[1], 0);
    // Id 0 must match like any other, although lastTransactionId() is also 0 before the first
    // request.
    EXPECT_EQ(codec.takeReplies(mbapReply(0, readReply(1))).size(), 1u);
}

} // namespace
