// Received bytes cut into frames at the line's silence gap, requests paired
// with their answers, and the times measured on the line's clock.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

constexpr double kByteMs = 1.0417; // 9600 baud, 10 bits a byte
/// A request written at 0 is out on the wire 8 characters later.
constexpr double kRequestEnd = 8 * kByteMs;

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
        double silenceMs; // between the end of the 10th byte and the start of the 11th
        std::vector<std::size_t> frames;
    } cases[] = {
        {"bytes back to back", 0, {20}},
        {"3.9 ms silence", 3.9, {20}},
        {"4.1 ms silence", 4.1, {10, 10}},
        {"50 ms silence", 50, {10, 10}},
    };
    for (const auto& c : cases) {
        TrafficLine line;
        const Bytes bytes(20, 0xFF);
        line.rxPaced(std::span(bytes).first(10), kByteMs);
        line.rxPaced(std::span(bytes).subspan(10), 11 * kByteMs + c.silenceMs);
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
    double lastByte = kRequestEnd + 3;
    for (std::size_t i = 0; i < r.size(); i += 16) {
        const std::size_t n = std::min<std::size_t>(16, r.size() - i);
        lastByte += static_cast<double>(n) * kByteMs;
        line.rx(std::span(r).subspan(i, n), lastByte);
    }
    line.advance(2000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ReplyOk}));
    EXPECT_NEAR(TrafficLine::ms(*line.frames()[1].responseTime), 3.0, 0.01);
}

TEST(TrafficGrouping, ABufferedReadAfterALateWakeUpContinuesTheFrame)
{
    // A reader that sleeps while a reply comes in and wakes 10 ms late finds
    // 16 bytes waiting: the silence before them is not known, so they go on
    // the frame. 50 ms of it is more than a late wake-up, and a new frame.
    const struct {
        double lateMs;
        std::vector<std::size_t> frames;
    } cases[] = {{0, {32}}, {10, {32}}, {50, {16, 16}}};
    for (const auto& c : cases) {
        TrafficLine line;
        const Bytes bytes(32, 0xFF);
        line.rx(std::span(bytes).first(16), 15 * kByteMs);
        line.rx(std::span(bytes).subspan(16), 31 * kByteMs + c.lateMs);
        line.advance(1000);
        EXPECT_EQ(rxSizes(line), c.frames) << c.lateMs << " ms late";
    }
}

TEST(TrafficGrouping, AReplyFasterThanTheLineIsNeverTimed)
{
    // A pseudo-terminal without pacing: the whole reply is read before the
    // request could have crossed a real line. No time the meter took can be
    // told from that, and none is shown: not 0, not below it.
    TrafficLine line;
    line.tx(request(1), 0);
    line.rx(reply(1), 2);
    line.advance(100);
    ASSERT_EQ(line.frames().size(), 2u);
    EXPECT_EQ(line.frames()[1].verdict, Verdict::ReplyOk);
    EXPECT_FALSE(line.frames()[1].responseTime);
    ASSERT_TRUE(line.frames()[1].duration);
    EXPECT_EQ(TrafficLine::ms(*line.frames()[1].duration), 0.0);
    EXPECT_EQ(line.monitor().counters().total().repliesOk, 1u);
    EXPECT_EQ(line.monitor().counters().total().responseTimes.count(), 0u);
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
    // Written at 100 ms, the request is out 8 characters later; 3 ms of
    // turnaround, then 75 bytes at the baud rate, each read as it ends.
    TrafficLine line;
    line.tx(request(1), 100);
    const double replyStart = 100 + kRequestEnd + 3;
    line.rxPaced(reply(1), replyStart + kByteMs);
    line.advance(500);
    ASSERT_EQ(line.frames().size(), 2u);
    const TrafficFrame& answer = line.frames()[1];
    EXPECT_EQ(answer.verdict, Verdict::ReplyOk);
    EXPECT_NEAR(TrafficLine::ms(*answer.responseTime), 3.0, 0.001);
    EXPECT_NEAR(TrafficLine::ms(*answer.duration), 75 * kByteMs, 0.001);
    EXPECT_EQ(answer.unixMs, TrafficLine::kUnixStart + 111);
    EXPECT_EQ(line.frames()[0].unixMs, TrafficLine::kUnixStart + 100);
    EXPECT_FALSE(line.frames()[0].responseTime);
    EXPECT_FALSE(line.frames()[0].duration);
}

TEST(TrafficPairing, NoReplyAfterTheTimeOutOrTheNextRequest)
{
    // The time-out runs from the end of the request on the wire.
    TrafficLine line;
    line.tx(request(1), 0);
    line.advance(1008);
    EXPECT_EQ(line.frames().size(), 1u);
    EXPECT_NEAR(TrafficLine::ms(*line.monitor().nextDeadline() - line.at(0)), 1000 + kRequestEnd, 0.001);
    line.advance(1009);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::NoReply}));
    EXPECT_EQ(line.frames()[1].unixMs, TrafficLine::kUnixStart + 1008);
    EXPECT_EQ(line.frames()[1].fields.waitedMs, 1000);

    // A request superseded before its time-out got nothing either.
    line.tx(request(2), 1200);
    line.tx(request(3), 1500);
    ASSERT_EQ(line.frames().size(), 5u);
    EXPECT_EQ(line.frames()[3].verdict, Verdict::NoReply);
    EXPECT_EQ(line.frames()[3].address, 2);
    EXPECT_EQ(line.frames()[3].fields.waitedMs, 291);

    // A reply that starts after the time-out is not the answer.
    line.rxPaced(reply(3), 2600);
    line.advance(3000);
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::NoReply, Verdict::ReadRequest,
                                                     Verdict::NoReply, Verdict::ReadRequest, Verdict::NoReply,
                                                     Verdict::Unsolicited}));
}

TEST(TrafficPairing, ARequestGivenUpAfterTheWholeTimeOutSaysTheTimeOut)
{
    // The sender counts its time-out from its write, so its next request
    // comes while the wait here (from the end on the wire) is 8 ms short.
    struct Case {
        double nextAt;
        int said;
    };
    for (const Case& c : {Case{1000.0, 1000}, Case{1003.0, 1000}, Case{999.0, 990}, Case{500.0, 491}}) {
        TrafficLine line;
        line.tx(request(1), 0);
        line.tx(request(2), c.nextAt);
        ASSERT_EQ(line.frames().size(), 3u);
        EXPECT_EQ(line.frames()[1].verdict, Verdict::NoReply);
        EXPECT_EQ(line.frames()[1].fields.waitedMs, c.said) << "next request at " << c.nextAt << " ms";
    }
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
    // A reply whose first 30 bytes are followed by silence is waited for as
    // long as its request is: the rest within the time-out makes it whole
    // (as the assembler, which counts bytes, takes it), the rest after it
    // comes too late.
    const struct {
        double restAtMs;
        std::vector<Verdict> verdicts;
    } cases[] = {
        {200, {Verdict::ReadRequest, Verdict::ReplyOk}},
        {1100, {Verdict::ReadRequest, Verdict::ShortReply, Verdict::Unsolicited}},
    };
    for (const auto& c : cases) {
        TrafficLine line;
        line.tx(request(1), 0);
        const Bytes r = reply(1);
        line.rxPaced(std::span(r).first(30), 3);
        line.advance(c.restAtMs - 1);
        line.rxPaced(std::span(r).subspan(30), c.restAtMs);
        line.advance(3000);
        ASSERT_EQ(line.verdicts(), c.verdicts) << c.restAtMs;
        if (c.verdicts[1] == Verdict::ShortReply) {
            EXPECT_EQ(line.frames()[1].fields.byteCount, 30);
            EXPECT_EQ(line.frames()[1].fields.expectedBytes, 75);
            // Judged once the time-out ran out, not at the first silence.
            EXPECT_EQ(line.frames()[2].bytes.size(), 45u);
        } else {
            EXPECT_EQ(line.frames()[1].bytes, r);
        }
    }
}

TEST(TrafficPairing, StrayBytesAreTimedApartFromTheReply)
{
    TrafficLine line;
    line.tx(request(1), 0);
    Bytes bytes(3, 0xFF);
    const Bytes r = reply(1);
    bytes.insert(bytes.end(), r.begin(), r.end());
    line.rxPaced(bytes, kRequestEnd + 3 + kByteMs);
    line.advance(1000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::StrayBytes, Verdict::ReplyOk}));
    const TrafficFrame& answer = line.frames()[2];
    EXPECT_EQ(answer.bytes, r);
    EXPECT_NEAR(TrafficLine::ms(*answer.responseTime), 3 + 3 * kByteMs, 0.001);
    EXPECT_FALSE(line.frames()[1].responseTime);
}

TEST(TrafficPairing, NoiseThenAReplyWhoseLastByteIsReadLate)
{
    // A late reader gets the noise and all but the last byte of the reply in
    // one read, and that byte alone 5 ms later: the reply behind the noise is
    // waited for as a reply without noise is, not cut into a CRC error and a
    // stray byte.
    TrafficLine line;
    line.tx(request(1), 0);
    Bytes bytes(3, 0xFF);
    const Bytes r = reply(1);
    bytes.insert(bytes.end(), r.begin(), r.end());
    const double allIn = kRequestEnd + 3 + static_cast<double>(bytes.size()) * kByteMs;
    line.rx(std::span(bytes).first(bytes.size() - 1), allIn - kByteMs);
    line.advance(allIn + 4);
    line.rx(std::span(bytes).last(1), allIn + 5);
    line.advance(1000);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::StrayBytes, Verdict::ReplyOk}));
    EXPECT_EQ(line.frames()[2].bytes, r);
    // Noise with no reply behind it still ends at the time-out as one frame.
    TrafficLine noise;
    noise.tx(request(1), 0);
    noise.rx(Bytes{0xFF, 0xFF, 0xFF}, kRequestEnd + 5);
    noise.advance(1000);
    EXPECT_EQ(noise.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ShortReply}));
}

TEST(TrafficGrouping, EndOfRunEndsTheReplyInProgressButCallsNoRequestUnanswered)
{
    // A run that ends right after a reply came in: the reply is logged with
    // its verdict, as the silence would have done. A request still waiting,
    // or a reply still coming in, when the run ends stays unjudged.
    TrafficLine line;
    line.tx(request(1), 0);
    line.rxPaced(reply(1), kRequestEnd + 5);
    line.monitor().flushReceived();
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ReplyOk}));
    EXPECT_EQ(line.frames().back().bytes, reply(1));

    line.tx(request(2), 200);
    line.monitor().flushReceived();
    const Bytes whole = reply(2);
    const Bytes half(whole.begin(), whole.begin() + 30);
    line.rxPaced(half, 200 + kRequestEnd + 5);
    line.monitor().flushReceived();
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ReplyOk, Verdict::ReadRequest}));
}
