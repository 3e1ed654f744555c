// Replies as real lines deliver them: in pieces a USB adapter's latency timer
// makes, late because the machine is busy, with a pause inside. The monitor
// judges a reply by the length its request calls for and the silence after
// it, and takes the same replies as the assembler, which counts bytes.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "protocol/reply_assembler.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/frame_classifier.h"
#include "traffic/trace_line.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

constexpr double kByteMs = 1.0417; // 9600 baud, 10 bits a byte
/// A request written at 0 is out 8 characters later; the meter takes 3 ms.
constexpr double kReplyStart = 8 * kByteMs + 3;

struct Chunk {
    Bytes bytes;
    double atMs; // when the read that returned them returned
};
using Chunks = std::vector<Chunk>;

Bytes request(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return Bytes(frame.begin(), frame.end());
}

Bytes reply(int address, std::uint16_t voltage = 12000)
{
    std::array<std::uint16_t, kRegisterCount> r{};
    r[0] = static_cast<std::uint16_t>(address);
    r[3] = voltage;
    return buildReadReply(address, r);
}

/// A reply whose last byte, the CRC's high byte, is printable on its own.
Bytes replyEndingInText()
{
    for (std::uint16_t v = 12000;; ++v) {
        Bytes r = reply(1, v);
        if (looksLikeText(std::span(r).last(1)))
            return r;
    }
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + count)));
}

/// Byte by byte as a line at the baud rate brings them, the first one
/// beginning at `startMs`, each read as it ends.
Chunks paced(const Bytes& bytes, double startMs)
{
    Chunks chunks;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        chunks.push_back({{bytes[i]}, startMs + kByteMs * static_cast<double>(i + 1)});
    return chunks;
}

/// In pieces of `size` bytes, the first read at `firstMs`, the rest `spacingMs` apart.
Chunks pieces(const Bytes& bytes, std::size_t size, double firstMs, double spacingMs)
{
    Chunks chunks;
    for (std::size_t at = 0, i = 0; at < bytes.size(); at += size, ++i)
        chunks.push_back({slice(bytes, at, size), firstMs + spacingMs * static_cast<double>(i)});
    return chunks;
}

Chunks operator+(Chunks a, const Chunks& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The first 70 bytes paced, then after `pauseMs` of silence the last 5.
Chunks splitAt70(const Bytes& r, double pauseMs)
{
    const double seventyEnds = kReplyStart + 70 * kByteMs;
    return paced(slice(r, 0, 70), kReplyStart) + paced(slice(r, 70, 5), seventyEnds + pauseMs);
}

struct Case {
    const char* name;
    Chunks chunks; // after a read of meter 1 written at 0
    std::vector<Verdict> verdicts;
    bool timed = true; // the answer has a response time
};

std::vector<Case> cases()
{
    const Bytes r = reply(1);
    const Bytes textEnd = replyEndingInText();
    const double end = kReplyStart + 75 * kByteMs;
    Bytes corrupt = r;
    corrupt[40] ^= 0x01;
    Bytes longer = r;
    longer.insert(longer.end(), {0x00, 0xFF, 0x00});
    Bytes exception{0x01, 0x83, 0x02};
    appendCrc(exception);
    const std::vector<Verdict> ok{Verdict::ReadRequest, Verdict::ReplyOk};
    return {
        {"paced, back to back", paced(r, kReplyStart), ok},
        {"split at byte 70 with a 12 ms pause", splitAt70(r, 12), ok},
        {"split at byte 70 with a 400 ms stall", splitAt70(r, 400), ok},
        {"a lone CRC byte after a 30 ms pause",
         paced(slice(textEnd, 0, 74), kReplyStart) + Chunks{{slice(textEnd, 74, 1), end + 30}}, ok},
        {"16 bytes every 16 ms, as a latency timer hands them over", pieces(r, 16, kReplyStart + 16, 16), ok},
        {"4 bytes every 16 ms, silent between", pieces(r, 4, kReplyStart + 5, 16), ok},
        {"one byte every 10 ms", pieces(r, 1, kReplyStart + 2, 10), ok},
        {"read whole, 40 ms after its last byte", {{r, end + 40}}, ok},
        // The write was stamped late: by the stamp, the reply was in before
        // the request could have crossed the line.
        {"read whole before the request was out", {{r, 4}}, ok, false},
        {"an exception in two pieces 20 ms apart",
         {{slice(exception, 0, 2), kReplyStart + 3}, {slice(exception, 2, 3), kReplyStart + 23}},
         {Verdict::ReadRequest, Verdict::Exception}},
        {"three bytes more in the same burst", paced(longer, kReplyStart),
         {Verdict::ReadRequest, Verdict::ReplyOk, Verdict::Unsolicited}},
        {"a CRC error, in pieces 16 ms apart", pieces(corrupt, 16, kReplyStart + 16, 16),
         {Verdict::ReadRequest, Verdict::CrcError}},
        {"another meter's reply, in pieces 16 ms apart", pieces(reply(2), 16, kReplyStart + 16, 16),
         {Verdict::ReadRequest, Verdict::WrongAddress}},
        {"stops at byte 70 for good", paced(slice(r, 0, 70), kReplyStart),
         {Verdict::ReadRequest, Verdict::ShortReply}},
    };
}

/// What the console's assembler makes of the same bytes after the same read.
std::vector<Bytes> assembled(const Chunks& chunks, std::uint64_t* rejected)
{
    ReplyAssembler assembler;
    std::vector<Bytes> accepted;
    assembler.setFrameConsumer([&](const std::vector<std::string>&) {
        accepted.emplace_back(assembler.lastFrame().begin(), assembler.lastFrame().end());
    });
    assembler.expectAddress(1);
    assembler.resetForRequest();
    for (const Chunk& c : chunks)
        for (std::uint8_t b : c.bytes)
            assembler.onByteReceived(b);
    *rejected = assembler.framesRejected();
    return accepted;
}

std::string names(const std::vector<TrafficFrame>& frames)
{
    std::string text;
    for (const TrafficFrame& f : frames)
        text += "[" + describeVerdict(f) + "] ";
    return text;
}

} // namespace

TEST(TrafficFraming, ChunkedAndLateRepliesAreJudgedAsTheAssemblerTakesThem)
{
    for (const Case& c : cases()) {
        TrafficLine line;
        line.tx(request(1), 0);
        for (const Chunk& chunk : c.chunks) {
            line.advance(chunk.atMs);
            line.rx(chunk.bytes, chunk.atMs);
        }
        line.advance(5000);
        EXPECT_EQ(line.verdicts(), c.verdicts) << c.name << ": " << names(line.frames());

        std::vector<Bytes> taken;
        std::uint64_t judgedBad = 0;
        for (const TrafficFrame& f : line.frames()) {
            if (f.verdict == Verdict::ReplyOk)
                taken.push_back(f.bytes);
            else if (isAnswer(f.verdict) && f.bytes.size() >= 75)
                ++judgedBad;
        }
        std::uint64_t rejected = 0;
        EXPECT_EQ(taken, assembled(c.chunks, &rejected)) << c.name;
        EXPECT_EQ(judgedBad, rejected) << c.name;

        ASSERT_GE(line.frames().size(), 2u) << c.name;
        const TrafficFrame& answer = line.frames()[1];
        EXPECT_EQ(answer.responseTime.has_value(), c.timed) << c.name;
        if (answer.responseTime) {
            EXPECT_GT(TrafficLine::ms(*answer.responseTime), 0.0) << c.name;
        }
    }
}

TEST(TrafficFraming, ASplitReplyIsTimedFromItsFirstByte)
{
    TrafficLine line;
    line.tx(request(1), 0);
    for (const Chunk& chunk : splitAt70(reply(1), 12))
        line.rx(chunk.bytes, chunk.atMs);
    line.advance(2000);
    ASSERT_EQ(line.frames().size(), 2u);
    EXPECT_NEAR(TrafficLine::ms(*line.frames()[1].responseTime), 3.0, 0.01);
    EXPECT_NEAR(TrafficLine::ms(*line.frames()[1].duration), 75 * kByteMs + 12, 0.01);
}

TEST(TrafficFraming, ABegunReplyIsWaitedForUntilItsTimeOut)
{
    // The silence after 70 of 75 bytes does not end the reply; the request's
    // time-out does, and that is when the console's timer must look again.
    TrafficLine line;
    line.tx(request(1), 0);
    const Bytes r = reply(1);
    line.rxPaced(slice(r, 0, 70), kReplyStart + kByteMs);
    line.advance(500);
    EXPECT_EQ(line.frames().size(), 1u);
    ASSERT_TRUE(line.monitor().nextDeadline());
    EXPECT_NEAR(TrafficLine::ms(*line.monitor().nextDeadline() - line.at(0)), 1000 + 8 * kByteMs, 0.001);
    line.advance(1009);
    ASSERT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::ShortReply}));
    EXPECT_EQ(line.frames()[1].fields.byteCount, 70);
    EXPECT_EQ(line.frames()[1].fields.expectedBytes, 75);
    EXPECT_FALSE(line.monitor().nextDeadline());
}
