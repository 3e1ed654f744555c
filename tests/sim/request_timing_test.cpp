// When the simulated meters listen, when they answer, and how each request
// is stamped: half duplex, the minimum request gap, chunked replies and the
// figures a bench times its clients by.

#include "sim/meter_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_instants.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "sim/line_schedule.h"
#include "sim/paced_line.h"
#include "sim/request_stats.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;
using TimePoint = MeterBus::TimePoint;

using bus_instants::kStart;
using bus_instants::readRequest;

std::vector<RequestFate> fatesOf(const std::vector<RequestStamp>& stamps)
{
    std::vector<RequestFate> fates;
    for (const RequestStamp& s : stamps)
        fates.push_back(s.fate);
    return fates;
}

TEST(LineSchedule, BytesArePacedChunkedOrBoth)
{
    const auto byte = MeterBus::byteTime(9600); // 1.0417 ms
    struct Case {
        const char* name;
        LineSchedule schedule;
        std::vector<std::size_t> indices;
        std::vector<MeterBus::Duration> due; // after the start
    };
    // Byte i of a paced transmission is due once i + 1 byte times have passed, so index 74 falls
    // at 75. In pieces of 16, index 74 lies in the fifth piece (74 / 16 = 4), due at 4 * 16 = 64
    // ms. With both, 16 bytes need 16.67 ms on the wire, longer than the 16 ms step, so the wire
    // decides; the last piece holds 11 bytes and ends at 75, not 80.
    const std::vector<Case> cases = {
        {"paced", {byte, true, 0, {}}, {0, 1, 74}, {byte, 2 * byte, 75 * byte}},
        {"whole", {byte, false, 0, {}}, {0, 74}, {0ns, 0ns}},
        // Each piece of 16 comes 16 ms after the one before; the first at once.
        {"chunked", {byte, false, 16, 16ms}, {0, 15, 16, 74}, {0ns, 0ns, 16ms, 64ms}},
        // Paced and chunked: a piece cannot come before its last byte has crossed the wire.
        {"paced chunks", {byte, true, 16, 16ms}, {0, 15, 16, 74}, {16 * byte, 16 * byte, 32 * byte, 75 * byte}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_EQ(c.schedule.due(kStart, c.indices[i], 75) - kStart, c.due[i]) << "byte " << c.indices[i];
        EXPECT_EQ(c.schedule.end(kStart, 75), c.schedule.due(kStart, 74, 75));
    }

    PacedLine line(LineSchedule{byte, false, 16, 16ms});
    line.enqueue(Transmission{std::vector<std::uint8_t>(40, 0x11), kStart, true});
    // The sizes count from the start of the transmission, not from the previous call: pieces of
    // 16, 16 and 8 bytes add up to 16, 32 and 40.
    EXPECT_EQ(line.due(kStart).size(), 16u);
    EXPECT_EQ(line.due(kStart + 16ms).size(), 32u);
    EXPECT_EQ(line.due(kStart + 32ms).size(), 40u);
}

TEST(MeterBus, RequestWhileReplyingIsDroppedNotQueued)
{
    // A reply of 75 bytes: paced it ends 8.3 + 3 + 78.1 ms after the request
    // was written; unpaced in pieces of 16 bytes 16 ms apart, 64 ms after.
    struct Case {
        const char* name;
        bool pacing;
        int chunkBytes;
        double chunkMs;
        MeterBus::Duration midReply, afterReply;
    };
    // midReply falls inside the first reply and afterReply past its end: 50 < 89.4 < 95 ms paced,
    // 30 < 64 < 70 ms chunked.
    const std::vector<Case> cases = {
        {"paced", true, 0, 0, 50ms, 95ms},
        {"chunked", false, 16, 16, 30ms, 70ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusOptions options;
        options.pacing = c.pacing;
        options.chunkBytes = c.chunkBytes;
        options.chunkMs = c.chunkMs;
        MeterBus bus(options, kStart);
        bus.setLiveValues(false);

        bus.receive(readRequest(1), kStart);
        bus.receive(readRequest(2), kStart + c.midReply);
        bus.receive(readRequest(3), kStart + c.afterReply);
        // Far enough for the third request's reply as well, which when paced ends at 95 + 89.4 =
        // 184.4 ms.
        bus.advance(kStart + 200ms);

        const std::vector<Transmission> sent = bus.takeTransmissions();
        // Three requests leave two transmissions but three stamps: a dropped request is recorded,
        // yet never put aside for later.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].bytes[0], 1);
        EXPECT_EQ(sent[1].bytes[0], 3) << "the request heard mid-reply was answered";
        EXPECT_GE(sent[1].notBefore, bus.lineSchedule().end(sent[0].notBefore, sent[0].bytes.size()));
        EXPECT_EQ(fatesOf(bus.takeStamps()),
                  (std::vector<RequestFate>{RequestFate::Answered, RequestFate::Busy, RequestFate::Answered}));
        EXPECT_EQ(bus.requestStats().droppedBusy(), 1u);
        EXPECT_EQ(bus.requestStats().answered(), 2u);
    }
}

// A gap of 20 ms after the reply at 0 drops 5 and 19 but lets 21 through; 30 is only 9 ms after
// that, 45 is 24 ms after. Were the gap restarted by a dropped request, 21 would come 2 ms after
// 19 and be dropped too.
TEST(MeterBus, RequestSoonerThanTheMinimumGapIsIgnored)
{
    BusOptions options;
    options.pacing = false;
    options.minRequestGapMs = 20;
    MeterBus bus(options, kStart);

    struct Step {
        MeterBus::Duration at;
        RequestFate fate;
    };
    // Unpaced, a reply ends when its request does; the gap counts from the
    // last reply sent, not from an ignored request.
    const std::vector<Step> steps = {
        {0ms, RequestFate::Answered}, {5ms, RequestFate::TooSoon},  {19ms, RequestFate::TooSoon},
        {21ms, RequestFate::Answered}, {30ms, RequestFate::TooSoon}, {45ms, RequestFate::Answered},
    };
    std::vector<RequestFate> expected;
    for (const Step& s : steps) {
        bus.receive(readRequest(1), kStart + s.at);
        expected.push_back(s.fate);
    }
    EXPECT_EQ(fatesOf(bus.takeStamps()), expected);
    EXPECT_EQ(bus.takeTransmissions().size(), 3u);
    EXPECT_EQ(bus.requestStats().droppedTooSoon(), 3u);
}

// Four frames arrive 10 ms apart: a good one, one with a broken checksum, one for an empty address
// and one cut short. Each must leave a stamp with its own arrival time, whether or not it got a
// reply.
TEST(MeterBus, StampsEveryFrameWithItsFirstByte)
{
    BusOptions options;
    options.pacing = false;
    MeterBus bus(options, kStart);
    std::vector<std::uint8_t> badCrc = readRequest(1);
    badCrc.back() ^= 0xFF;
    bus.receive(readRequest(2), kStart + 10ms);
    bus.receive(badCrc, kStart + 20ms);
    bus.receive(readRequest(9), kStart + 30ms); // nobody at 9
    // Three bytes are too few to end a request by length; only time passing closes the frame, so
    // the advance below must come before the stamps are taken.
    bus.receive(std::vector<std::uint8_t>{0x01, 0x03, 0x00}, kStart + 40ms);
    bus.advance(kStart + 60ms); // the short one ends by its gap

    const std::vector<RequestStamp> stamps = bus.takeStamps();
    ASSERT_EQ(stamps.size(), 4u);
    const std::vector<std::pair<int, RequestFate>> expected = {
        {2, RequestFate::Answered}, {1, RequestFate::Unanswered}, {9, RequestFate::Unanswered}, {1, RequestFate::Unanswered}};
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stamps[i].start, kStart + 10ms * static_cast<int>(i + 1));
        EXPECT_EQ(stamps[i].address, expected[i].first);
        EXPECT_EQ(stamps[i].function, 3);
        EXPECT_EQ(stamps[i].fate, expected[i].second);
    }
    EXPECT_EQ(stamps[3].length, 3u);
    // Three full requests of 8 bytes and the piece of 3: all received bytes count, whatever became
    // of the frame.
    EXPECT_EQ(bus.requestStats().bytesReceived(), 27u);
    EXPECT_TRUE(bus.takeStamps().empty());
}

TEST(MeterBus, WholeRequestFromAnotherWayIsAnsweredDirectly)
{
    MeterBus bus(BusOptions{}, kStart); // paced: the line's turnaround does not apply to it
    bus.setLiveValues(false);
    // The answer comes back as the return value with the request's own instant as notBefore,
    // although this bus is paced, and nothing is queued for takeTransmissions(). The request is
    // still stamped, answered or not.
    const std::vector<Transmission> replies = bus.requestWhole(readRequest(2), kStart);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, buildReadReply(2, bus.meterAt(2)->registers()));
    EXPECT_EQ(replies[0].notBefore, kStart);
    EXPECT_TRUE(bus.takeTransmissions().empty()) << "a TCP reply went onto the line";
    EXPECT_TRUE(bus.requestWhole(readRequest(7), kStart).empty());
    EXPECT_EQ(fatesOf(bus.takeStamps()), (std::vector<RequestFate>{RequestFate::Answered, RequestFate::Unanswered}));
}

TEST(RequestStats, IntervalsBetweenStartsAndTheLogLine)
{
    RequestStats stats;
    EXPECT_EQ(stats.meanIntervalMs(), 0.0);
    EXPECT_EQ(stats.p99IntervalMs(), 0.0);
    const TimePoint t0 = TimePoint{} + 12s;
    // 100 intervals: 99 of 100 ms and one of 1000 ms.
    for (int i = 0; i < 100; ++i)
        stats.record({t0 + 100ms * i, 1, 3, 8, RequestFate::Answered});
    stats.record({t0 + 100ms * 99 + 1000ms, 1, 3, 8, RequestFate::Busy});
    EXPECT_EQ(stats.requests(), 101u);
    EXPECT_EQ(stats.droppedBusy(), 1u);
    // 101 starts make 100 intervals: (9900 + 1000) / 100 = 109 ms on average. Sorted, the 99th of
    // 100 is still 100 ms.
    EXPECT_NEAR(stats.meanIntervalMs(), (99 * 100.0 + 1000.0) / 100.0, 1e-9);
    EXPECT_NEAR(stats.p99IntervalMs(), 100.0, 1e-9);
    // A second long interval makes 101, two of them 1000 ms; the 99th percentile now falls on the
    // 100th value, which is the first long one.
    stats.record({t0 + 100ms * 99 + 2000ms, 1, 3, 8, RequestFate::Answered});
    EXPECT_NEAR(stats.p99IntervalMs(), 1000.0, 1e-9);

    // Start in seconds, address, function, length and fate. The time is cut to microseconds, not
    // rounded: 12345678912 ns would round to 12.345679.
    EXPECT_EQ(requestLogLine({TimePoint{} + 12345678912ns, 2, 6, 8, RequestFate::TooSoon}),
              "12.345678 2 6 8 dropped-too-soon\n");
    stats.addBytes(24);
    const std::string summary = stats.summary(3.0, true, 86.458);
    for (const char* part : {"requests 102", "dropped while replying 1", "p99 1000.000 ms", "turnaround 3.000 ms",
                             "bytes received 24",
                             "at least 86.458 ms"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;
}

} // namespace
