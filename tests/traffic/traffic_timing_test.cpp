// Received bytes cut into frames at the line's silence gap, requests paired
// with their answers, and the times measured on the line's clock.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic_line.h"

namespace {

constexpr double kByteMs = 1.0417; // 9600 baud, 10 bits a byte

Bytes request(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return Bytes(frame.begin(), frame.end());
}

Bytes reply(int address)
{
    std::array<std::uint16_t, kRegisterCount> r{};
    r[0] = static_cast<std::uint16_t>(address);
    r[3] = 12000;
    return buildReadReply(address, r);
}

std::vector<std::size_t> rxSizes(const TrafficLine& line)
{
    std::vector<std::size_t> sizes;
    for (const TrafficFrame& f : line.frames())
        if (f.direction == LineChunk::Direction::Rx)
            sizes.push_back(f.bytes.size());
    return sizes;
}

} // namespace

TEST(TrafficGrouping, SilenceGapEndsAFrame)
{
    // 9600 baud: the gap is 3.5 characters of 11 bits, 4.01 ms.
    const struct {
        const char* name;
        double pauseMs; // between the end of the 10th byte's read and the 11th byte
        std::vector<std::size_t> frames;
    } cases[] = {
        {"bytes back to back", kByteMs, {20}},
        {"3.9 ms pause", 3.9, {20}},
        {"4.1 ms pause", 4.1, {10, 10}},
        {"50 ms pause", 50, {10, 10}},
    };
    for (const auto& c : cases) {
        TrafficLine line;
        const Bytes bytes(20, 0xFF);
        line.rxPaced(std::span(bytes).first(10), 0);
        line.rxPaced(std::span(bytes).subspan(10), 9 * kByteMs + c.pauseMs);
        line.advance(1000);
        EXPECT_EQ(rxSizes(line), c.frames) << c.name;
    }
}

TEST(TrafficGrouping, ReadsInBurstsAreOneFrame)
{
    // An adapter that hands over 16 bytes every 16.7 ms: the bytes came one
    // after the other, so the reply is one frame with its real duration.
    TrafficLine line;
    line.tx(request(1), 0);
    const Bytes r = reply(1);
    double lastByte = 3 - kByteMs;
    for (std::size_t i = 0; i < r.size(); i += 16) {
        const std::size_t n = std::min<std::size_t>(16, r.size() - i);
        lastByte += static_cast<double>(n) * kByteMs;
        line.rx(std::span(r).subspan(i, n), lastByte);
    }
    line.advance(2000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ReplyOk}));
    EXPECT_NEAR(TrafficLine::ms(*line.frames()[1].responseTime), 3.0, 0.01);
}

TEST(TrafficGrouping, AWholeReplyReadAtOnceStartsNoEarlierThanItsRequest)
{
    TrafficLine line;
    line.tx(request(1), 0);
    line.rx(reply(1), 2);
    line.advance(100);
    ASSERT_EQ(line.frames().size(), 2u);
    EXPECT_GE(TrafficLine::ms(*line.frames()[1].responseTime), 0.0);
    EXPECT_NEAR(TrafficLine::ms(*line.frames()[1].duration), 2.0, 0.01);
}

TEST(TrafficGrouping, FrameEndsOnlyOnceItsGapIsOver)
{
    TrafficLine line;
    line.tx(request(1), 0);
    line.rxPaced(reply(1), 3);
    const double lastByte = 3 + 74 * kByteMs;
    line.advance(lastByte + 3.9);
    EXPECT_EQ(line.frames().size(), 1u);
    ASSERT_TRUE(line.monitor().nextDeadline());
    EXPECT_NEAR(TrafficLine::ms(*line.monitor().nextDeadline() - line.at(lastByte)), 4.0104, 0.001);
    line.advance(lastByte + 4.1);
    EXPECT_EQ(line.frames().size(), 2u);
    EXPECT_FALSE(line.monitor().nextDeadline());
}

TEST(TrafficPairing, ResponseTimeAndDuration)
{
    // Last request byte at 100 ms, turnaround 3 ms, 75 bytes 1.0417 ms apart.
    TrafficLine line;
    line.tx(request(1), 100);
    line.rxPaced(reply(1), 103);
    line.advance(500);
    ASSERT_EQ(line.frames().size(), 2u);
    const TrafficFrame& answer = line.frames()[1];
    EXPECT_EQ(answer.verdict, Verdict::ReplyOk);
    EXPECT_NEAR(TrafficLine::ms(*answer.responseTime), 3.0, 0.001);
    EXPECT_NEAR(TrafficLine::ms(*answer.duration), 74 * kByteMs, 0.001);
    EXPECT_EQ(answer.unixMs, TrafficLine::kUnixStart + 103);
    EXPECT_EQ(line.frames()[0].unixMs, TrafficLine::kUnixStart + 100);
    EXPECT_FALSE(line.frames()[0].responseTime);
}

TEST(TrafficPairing, NoReplyAfterTheTimeOutOrTheNextRequest)
{
    TrafficLine line;
    line.tx(request(1), 0);
    line.advance(999);
    EXPECT_EQ(line.frames().size(), 1u);
    EXPECT_NEAR(TrafficLine::ms(*line.monitor().nextDeadline() - line.at(0)), 1000, 0.001);
    line.advance(1000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::NoReply}));
    EXPECT_EQ(line.frames()[1].unixMs, TrafficLine::kUnixStart + 1000);

    // A request superseded before its time-out got nothing either.
    line.tx(request(2), 1200);
    line.tx(request(3), 1500);
    ASSERT_EQ(line.frames().size(), 5u);
    EXPECT_EQ(line.frames()[3].verdict, Verdict::NoReply);
    EXPECT_EQ(line.frames()[3].address, 2);
    EXPECT_EQ(line.frames()[3].first, 300);

    // A reply that starts after the time-out is not the answer.
    line.rx(reply(3), 2600);
    line.advance(3000);
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::NoReply, Verdict::ReadRequest,
                                                     Verdict::NoReply, Verdict::ReadRequest, Verdict::NoReply,
                                                     Verdict::Unsolicited}));
}

TEST(TrafficPairing, TheTimeOutCountsFromTheLineNotFromTheCall)
{
    // The deadline passed unseen (no advance in time), but the reply's first
    // byte came before it: that is still the answer.
    TrafficLine line;
    line.tx(request(1), 0);
    line.rxPaced(reply(1), 990);
    line.advance(5000);
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ReplyOk}));
}

TEST(TrafficPairing, ShortReplyThenSilenceThenTheRest)
{
    TrafficLine line;
    line.tx(request(1), 0);
    const Bytes r = reply(1);
    line.rxPaced(std::span(r).first(30), 3);
    line.rxPaced(std::span(r).subspan(30), 200);
    line.advance(1000);
    ASSERT_EQ(line.verdicts(),
              (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ShortReply, Verdict::Unsolicited}));
    EXPECT_EQ(line.frames()[1].first, 30);
    EXPECT_EQ(line.frames()[1].second, 75);
}

TEST(TrafficPairing, StrayBytesAreTimedApartFromTheReply)
{
    TrafficLine line;
    line.tx(request(1), 0);
    Bytes bytes(3, 0xFF);
    const Bytes r = reply(1);
    bytes.insert(bytes.end(), r.begin(), r.end());
    line.rxPaced(bytes, 3);
    line.advance(1000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::StrayBytes, Verdict::ReplyOk}));
    const TrafficFrame& answer = line.frames()[2];
    EXPECT_EQ(answer.bytes, r);
    EXPECT_NEAR(TrafficLine::ms(*answer.responseTime), 3 + 3 * kByteMs, 0.001);
    EXPECT_FALSE(line.frames()[1].responseTime);
}
