// Values that move on every reply, values that follow a discharge, and
// another master on the line, all driven with made-up instants.

#include "sim/meter_bus.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "bus_instants.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;
using TimePoint = MeterBus::TimePoint;

using bus_instants::kStart;
using bus_instants::readRequest;

/// Reads all registers of `address` at `at` on an unpaced bus; the reply's registers.
std::vector<int> readAt(MeterBus& bus, int address, TimePoint at)
{
    // Moves the bus to the instant first and throws away whatever that released, so the
    // transmission counted below comes from this request. Unpaced, the reply is ready as soon as
    // receive() returns.
    bus.advance(at);
    bus.takeTransmissions();
    bus.receive(readRequest(address), at);
    const std::vector<Transmission> sent = bus.takeTransmissions();
    std::vector<int> registers;
    if (sent.size() != 1)
        return registers;
    // Registers start after address, function and byte count, high byte first; the bound i + 2
    // leaves out the two CRC bytes. In a 75-byte reply i runs from 3 to 71, which gives 35
    // registers.
    for (std::size_t i = 3; i + 2 < sent[0].bytes.size(); i += 2)
        registers.push_back(sent[0].bytes[i] << 8 | sent[0].bytes[i + 1]);
    return registers;
}

TEST(MeterBus, VaryStepsVoltageAndCurrentOnEveryReply)
{
    for (bool vary : {false, true}) {
        SCOPED_TRACE(vary ? "varying" : "frozen");
        BusOptions options;
        options.pacing = false;
        options.vary = vary;
        MeterBus bus(options, kStart);
        bus.setLiveValues(false);
        std::vector<int> previous = readAt(bus, 1, kStart);
        ASSERT_EQ(previous.size(), 35u);
        for (int i = 1; i <= 40; ++i) {
            const std::vector<int> now = readAt(bus, 1, kStart + 10ms * i);
            ASSERT_EQ(now.size(), 35u);
            // Each reply is compared with the one before, so with vary on a value may not repeat
            // even once, and with it off it may not move at all.
            EXPECT_EQ(now[3] != previous[3], vary) << "voltage, reply " << i;
            EXPECT_EQ(now[4] != previous[4], vary) << "current, reply " << i;
            // Around the nominal 12.000 V and 1.200 A, a few units of the last decimal.
            EXPECT_NEAR(now[3], 12000, 10);
            EXPECT_NEAR(now[4], 1200, 10);
            previous = now;
        }
    }
}

TEST(MeterBus, DischargeFallsInAStraightLineToItsEndAndStays)
{
    BusOptions options;
    options.pacing = false;
    // Meter 1 falls 2 V in 100 s: after 25 s it stands at 13.0 - 2.0 * 25 / 100 = 12.5 V, and at
    // 50.5 s at 11.99 V. Meter 3 needs only 10 s for its 0.5 V, so from 25 s on it reads its end
    // value.
    options.discharges = {{1, 2.5, 13.0, 11.0, 100.0}, {3, 1.5, 12.5, 12.0, 10.0}};
    MeterBus bus(options, kStart); // live values on: the script must win over the noise

    struct Case {
        MeterBus::Duration at;
        int volts1, amps1; // meter 1, in mV and mA
        int volts3;        // meter 3, which charges: its current stays negative
    };
    const std::vector<Case> cases = {
        {0s, 13000, 2500, 12500},      {25s, 12500, 2500, 12000}, {50s, 12000, 2500, 12000},
        {50500ms, 11990, 2500, 12000}, {100s, 11000, 2500, 12000}, {500s, 11000, 2500, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.at).count());
        const std::vector<int> one = readAt(bus, 1, kStart + c.at);
        ASSERT_EQ(one.size(), 35u);
        EXPECT_EQ(one[3], c.volts1);
        EXPECT_EQ(one[4], c.amps1);
        EXPECT_DOUBLE_EQ(bus.meterAt(3)->current(), -1.5);
        const std::vector<int> three = readAt(bus, 3, kStart + c.at);
        ASSERT_EQ(three.size(), 35u);
        EXPECT_EQ(three[3], c.volts3);
    }
    // Meter 2 has no script and keeps its noise around 11.950 V.
    EXPECT_NEAR(bus.meterAt(2)->voltage(), 11.95, 0.0055);
}

// The high bytes of start and count are fixed at 0, so both must lie within 0 to 255.
std::vector<std::uint8_t> rangeRequest(int address, int start, int count)
{
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(address), 0x03, 0, static_cast<std::uint8_t>(start), 0,
                                      static_cast<std::uint8_t>(count)};
    appendCrc(request);
    return request;
}

TEST(MeterBus, SecondMasterPollsInTurnAndWritesOnceInAWhile)
{
    BusOptions options;
    options.pacing = false;
    // Addresses 1 and 2 in turn every 100 ms, six registers from 3. The write is the third poll
    // and uses up the turn that address 1 would have had, so the fourth goes to 2 again.
    options.secondMaster = SecondMaster{{1, 2}, 100, 3, 6, SecondMaster::Write{2, 12, 321}, 3};
    MeterBus bus(options, kStart);
    bus.setLiveValues(false);

    const RequestFrame write = buildWriteRequest(2, 12, 321);
    const std::vector<std::uint8_t> writeBytes(write.begin(), write.end());
    // Read before the bus runs. The expected replies stay right because live values are off and
    // the write goes to register 12, outside 3 to 8.
    const auto registers = [&](int address) {
        return std::span<const std::uint16_t>(bus.meterAt(address)->registers()).subspan(3, 6);
    };
    // Each poll: the other master's request, then the answer; the third is the write and its echo.
    const std::vector<std::vector<std::vector<std::uint8_t>>> expected = {
        {rangeRequest(1, 3, 6), buildReadReply(1, registers(1))},
        {rangeRequest(2, 3, 6), buildReadReply(2, registers(2))},
        {writeBytes, writeBytes},
        {rangeRequest(2, 3, 6), buildReadReply(2, registers(2))},
    };
    for (std::size_t poll = 0; poll < expected.size(); ++poll) {
        SCOPED_TRACE(poll);
        // One millisecond early, to show the poll is not sent ahead of time; for the first poll
        // this lies before the bus's start, so nothing is checked.
        bus.advance(kStart + 100ms * static_cast<int>(poll) - 1ms);
        if (poll > 0) {
            EXPECT_TRUE(bus.takeTransmissions().empty()) << "polled before its time";
        }
        bus.advance(kStart + 100ms * static_cast<int>(poll));
        const std::vector<Transmission> sent = bus.takeTransmissions();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_FALSE(sent[0].isReply);
        EXPECT_EQ(sent[0].bytes, expected[poll][0]);
        // For the write, request and echo have the same bytes, and only isReply tells them apart.
        EXPECT_TRUE(sent[1].isReply);
        EXPECT_EQ(sent[1].bytes, expected[poll][1]);
    }
    EXPECT_EQ(bus.meterAt(2)->registers()[12], 321);
    EXPECT_EQ(bus.requestStats().answered(), 4u);
}

TEST(MeterBus, SecondMasterWaitsForTheLineToFallSilent)
{
    BusOptions options; // paced: a 35-register reply is on the line for 78 ms
    // The 10 ms period is far shorter than one exchange of about 8.3 + 3 + 78.1 = 89.4 ms, so the
    // next poll is overdue each time and only the busy line holds it back.
    options.secondMaster = SecondMaster{{1, 2, 3}, 10, 0, 35, std::nullopt, 10};
    MeterBus bus(options, kStart);
    const LineSchedule schedule = bus.lineSchedule();

    std::vector<Transmission> sent;
    for (auto t = kStart; t < kStart + 1s; t += 1ms) {
        bus.advance(t);
        for (Transmission& s : bus.takeTransmissions())
            sent.push_back(std::move(s));
    }
    // One second has room for about 11 exchanges, or 22 transmissions; 18 leaves slack for the
    // silences between.
    ASSERT_GE(sent.size(), 18u);
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(sent[i].isReply, sent[i + 1].isReply) << "request and reply do not take turns";
        EXPECT_GE(sent[i + 1].notBefore, schedule.end(sent[i].notBefore, sent[i].bytes.size())) << "overlap";
    }
    EXPECT_EQ(bus.requestStats().droppedBusy(), 0u);
}

} // namespace
