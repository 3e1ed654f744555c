// Counters per slave address and in total, the response-time figures, and
// the log's bound.

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/response_times.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

Bytes request(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return Bytes(frame.begin(), frame.end());
}

Bytes reply(int address)
{
    std::array<std::uint16_t, kRegisterCount> r{};
    r[0] = static_cast<std::uint16_t>(address);
    return buildReadReply(address, r);
}

// The tests fill this by position, and the members share one type, so a changed order would still
// compile and compare the wrong counters. countsOf must keep the same order.
struct Counts {
    std::uint64_t requests, ok, crc, exceptions, shorts, none, wrong;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const SlaveCounters& c)
{
    return {c.requests, c.repliesOk, c.crcErrors, c.exceptions, c.shortReplies, c.noReplies, c.wrongReplies};
}

/// One exchange a second: the request written at `second` * 1000 ms, the
/// answer (if any) beginning `responseMs` after the request is out.
void exchange(TrafficLine& line, int second, int address, const Bytes& answer, double responseMs = 5)
{
    // One character at 9600 baud with 10 bits a byte.
    constexpr double kByteMs = 1.0417;
    const double at = second * 1000.0;
    line.tx(request(address), at);
    // rxPaced is given the end of the first byte, hence the last kByteMs. For second 2 and 5 ms
    // that is 2000 + 8.33 + 5 + 1.04 = 2014.38 ms.
    if (!answer.empty())
        line.rxPaced(answer, at + 8 * kByteMs + responseMs + kByteMs);
}

} // namespace

TEST(TrafficCounters, PerAddressAndInTotal)
{
    TrafficLine line;
    Bytes spoilt = reply(1);
    // Flipping bits in the CRC's last byte keeps the length right, so the reply fails on its CRC
    // and not as a short one.
    spoilt.back() ^= 0xFF;
    // 0x83 is the read function 0x03 with the exception bit 0x80 set.
    Bytes exception{0x02, 0x83, 0x02};
    appendCrc(exception);
    const Bytes whole = reply(2);
    const Bytes shortReply(whole.begin(), whole.begin() + 20);

    int s = 0;
    exchange(line, s++, 1, reply(1), 4);
    exchange(line, s++, 1, reply(1), 6);
    exchange(line, s++, 1, spoilt);
    exchange(line, s++, 1, reply(3)); // wrong address
    exchange(line, s++, 2, exception);
    exchange(line, s++, 2, shortReply);
    exchange(line, s++, 2, {});      // no reply
    exchange(line, s++, 3, reply(3), 8);
    line.rxPaced(reply(3), s * 1000.0); // nobody asked
    line.advance(s * 1000.0 + 2000);

    const TrafficCounters& c = line.monitor().counters();
    // Slave 3's reply to the fourth request is booked under slave 1, which was asked, as a wrong
    // reply. The outcomes add up to the requests: 2 + 1 + 1 = 4.
    EXPECT_EQ(countsOf(c.perAddress().at(1)), (Counts{4, 2, 1, 0, 0, 0, 1}));
    EXPECT_EQ(countsOf(c.perAddress().at(2)), (Counts{3, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(countsOf(c.perAddress().at(3)), (Counts{1, 1, 0, 0, 0, 0, 0}));
    // The sums of the three slaves: requests 4 + 3 + 1, good replies 2 + 0 + 1.
    EXPECT_EQ(countsOf(c.total()), (Counts{8, 3, 1, 1, 1, 1, 1}));
    EXPECT_EQ(c.perAddress().size(), 3u);
    // The unasked reply carries address 3 but counts here alone; slave 3 still shows one request
    // and one reply.
    EXPECT_EQ(c.strayFrames(), 1u);

    // Every answer that came is timed; the missing one is not.
    const ResponseTimes& times1 = c.perAddress().at(1).responseTimes;
    // Spoilt and wrong-address replies are timed too: 4, 6, 5 and 5 ms, which gives the mean of 5
    // below.
    EXPECT_EQ(times1.count(), 4u);
    EXPECT_NEAR(TrafficLine::ms(*times1.min()), 4, 0.001);
    EXPECT_NEAR(TrafficLine::ms(*times1.max()), 6, 0.001);
    EXPECT_NEAR(TrafficLine::ms(*times1.mean()), 5, 0.001);
    EXPECT_EQ(c.perAddress().at(2).responseTimes.count(), 2u);
    // Four from slave 1, two from slave 2 (the exception and the short reply) and one from slave
    // 3.
    EXPECT_EQ(c.total().responseTimes.count(), 7u);
    EXPECT_NEAR(TrafficLine::ms(*c.total().responseTimes.max()), 8, 0.001);

    line.monitor().resetCounters();
    EXPECT_EQ(countsOf(line.monitor().counters().total()), (Counts{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(line.monitor().counters().perAddress().empty());
    EXPECT_FALSE(line.monitor().counters().total().responseTimes.p99());
    EXPECT_EQ(line.monitor().log().size(), line.frames().size()); // the list stays

    // The clock already stands at 10 s, so the next exchange goes to second 13 to keep time moving
    // forward.
    exchange(line, s + 5, 1, reply(1));
    // The 75-byte reply ends about 91.5 ms after the request was written, so 100 ms leaves some
    // silence behind it.
    line.advance((s + 5) * 1000.0 + 100);
    EXPECT_EQ(countsOf(line.monitor().counters().total()), (Counts{1, 1, 0, 0, 0, 0, 0}));
}

TEST(ResponseTimes, Percentile)
{
    // Dereferences the result, so it needs at least one sample; the empty case is checked apart at
    // the end.
    const auto p99Of = [](const std::vector<microseconds>& samples) {
        ResponseTimes t;
        for (microseconds s : samples)
            t.add(s);
        return *t.p99();
    };
    std::vector<microseconds> hundred;
    for (int i = 1; i <= 100; ++i)
        hundred.push_back(milliseconds(i));
    // The 99th of 100 samples, to within the 50 µs bin.
    EXPECT_GE(p99Of(hundred), milliseconds(99));
    EXPECT_LE(p99Of(hundred), milliseconds(99) + microseconds(50));

    // 1000 samples at 3.1 ms and ten slow ones: the slow tail is past 99 %.
    std::vector<microseconds> mostlyFast(990, microseconds(3100));
    for (int i = 0; i < 10; ++i)
        mostlyFast.push_back(milliseconds(400 + i));
    // Rank 990 of 1000 is the last of the 990 fast samples.
    EXPECT_GE(p99Of(mostlyFast), microseconds(3100));
    EXPECT_LE(p99Of(mostlyFast), microseconds(3150));
    // With 1001 samples the rank rises from 990 to 991, the first of the slow ones, at 400 ms.
    mostlyFast.push_back(milliseconds(500));
    EXPECT_GE(p99Of(mostlyFast), milliseconds(400));

    // Never past the largest sample, and one sample is its own percentile.
    EXPECT_EQ(p99Of({microseconds(3012)}), microseconds(3012));
    // Beyond the histogram's range the maximum is still exact.
    EXPECT_EQ(p99Of({milliseconds(1500)}), milliseconds(1500));

    // With no samples the figures are absent, not zero, which would read as an instant answer.
    ResponseTimes empty;
    EXPECT_FALSE(empty.p99());
    EXPECT_FALSE(empty.mean());
    EXPECT_FALSE(empty.min());
}

TEST(TrafficLog, KeepsTheNewestAndCountsTheDropped)
{
    TrafficOptions options;
    options.capacity = 5;
    TrafficLine line(options);
    // Six exchanges make twelve frames, numbered 0 to 11. The log keeps 7 to 11 and counts the
    // seven before them as dropped, while line.frames() still holds all twelve.
    for (int s = 0; s < 6; ++s)
        exchange(line, s, 1, reply(1));
    line.advance(10'000);
    const TrafficLog& log = line.monitor().log();
    ASSERT_EQ(line.frames().size(), 12u);
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(log.dropped(), 7u);
    EXPECT_EQ(log.at(0).number, 7u);
    EXPECT_EQ(log.newest().number, 11u);
    EXPECT_EQ(log.newest().verdict, Verdict::ReplyOk);
    // The counters are not bounded by the log.
    EXPECT_EQ(line.monitor().counters().total().requests, 6u);

    // Clearing empties the log in place, so the reference taken above stays good. It also zeroes
    // the dropped count but leaves the counters alone.
    line.monitor().clearLog();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(log.dropped(), 0u);
    EXPECT_EQ(line.monitor().counters().total().requests, 6u);
    exchange(line, 20, 1, reply(1));
    line.advance(30'000);
    EXPECT_EQ(log.size(), 2u);
    // Numbering carries on after a clear, so a frame's number is not reused.
    EXPECT_EQ(log.at(0).number, 12u);
}

TEST(TrafficLog, TwentyThousandByDefault)
{
    TrafficLine line;
    // One exchange more than fits: 10,001 * 2 = 20,002 frames, so the two oldest are dropped.
    for (int s = 0; s < 10'001; ++s)
        exchange(line, s, 1, reply(1));
    // The last request is written at 10,000,000 ms, so this lies well past its reply.
    line.advance(20'000'000);
    EXPECT_EQ(line.monitor().log().size(), 20'000u);
    EXPECT_EQ(line.monitor().log().dropped(), 2u);
}
