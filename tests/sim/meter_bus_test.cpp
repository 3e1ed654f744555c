/*
 * Checks the simulated meters, the bus that carries their frames, the paced output line and the
 * option parser, all inside the test process. The bus and the line are handed their time points as
 * arguments, so gaps, deadlines and one-second text lines are checked without waiting. A bus test
 * calls receive() with request bytes, then advance() where silence or elapsed seconds matter, and
 * collects the answers with takeTransmissions(). PacedLine is fed such transmissions directly and
 * asked which bytes are due. The parser tests are tables of argument lists with the exact error
 * text or the resulting options.
 */
#include "sim/meter_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "sim/paced_line.h"
#include "sim/sim_command_line.h"
#include "sim/simulated_meter.h"
#include "protocol/line_timing.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;
using TimePoint = MeterBus::TimePoint;

// The bus and line tests give and expect times as offsets from this point, so its own value does
// not matter.
const TimePoint kStart = TimePoint{} + 100s;

// A vector can grow or be cut, which the tests rely on to join two requests into one chunk or to
// split one in two.
std::vector<std::uint8_t> bytesOf(const RequestFrame& frame)
{
    return {frame.begin(), frame.end()};
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Without pacing the bytes of a request take no line time, but the silence gap still applies:
// ShortRequestEndsAfterTheSilenceGap expects the 9600 baud gap on this very bus.
BusOptions fastBus()
{
    BusOptions options;
    options.pacing = false;
    return options;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += a + ' ';
    return text;
}

TEST(SimulatedMeter, StartingValuesExerciseTheDecoder)
{
    struct Case {
        int profile;
        std::uint16_t decimals;
        double voltage, current;
    };
    // The decimals word of profile 2 differs from the others by 0x10 in its low byte, and that bit
    // goes with the negative current. A decoder that took 0x13 as a count of decimals would go
    // wrong on this meter, which is why one profile carries it.
    const std::vector<Case> cases = {{0, 0x0303, 12.0, 1.2}, {1, 0x0303, 11.95, 1.18}, {2, 0x0313, 11.9, -1.15}};
    for (const Case& c : cases) {
        const SimulatedMeter meter(c.profile + 1, c.profile);
        const auto& r = meter.registers();
        SCOPED_TRACE("profile " + std::to_string(c.profile));
        EXPECT_EQ(r[0x00], c.profile + 1);
        EXPECT_EQ(r[0x02], c.decimals);
        EXPECT_DOUBLE_EQ(meter.voltage(), c.voltage);
        EXPECT_DOUBLE_EQ(meter.current(), c.current);
        EXPECT_NEAR(meter.temperature(), 23.5, 0.2);
        EXPECT_EQ(r[0x1B], 2);
        // Register 0x07 counts tenths of an ampere-hour and 0x0B hundredths of a percent. With 500
        // in 0x07, that is 50.0 Ah, 0x0B must hold 5000, that is 50.00 %.
        EXPECT_EQ(r[0x0B], r[0x07] * 10); // percent (2 decimals) of the 100.0 Ah capacity
        EXPECT_GT(r[0x22], 0);
    }
}

TEST(SimulatedMeter, LiveValuesStayNearTheirNominalAndIntegrate)
{
    // An hour of ticks: 1.2 A for one hour takes 1.2 Ah out (48.8 Ah left),
    // 12 V x 1.2 A adds 14.4 Wh; the charging meter gains 1.15 Ah.
    SimulatedMeter discharging(1, 0);
    // Address 3 with profile 2 has a negative current, so its remaining charge has to rise while
    // that of the first meter falls.
    SimulatedMeter charging(3, 2);
    std::vector<std::uint16_t> voltages;
    for (int s = 0; s < 3600; ++s) {
        discharging.tick(1.0);
        charging.tick(1.0);
        voltages.push_back(discharging.registers()[0x03]);
        // The registers step by 0.001 here, so these limits allow five steps of voltage and three
        // of current, each with half a step to spare for floating point. They are asserted on each
        // tick, because a drift that came back by the end of the hour would escape a single check.
        ASSERT_NEAR(discharging.voltage(), 12.0, 0.0055);
        ASSERT_NEAR(discharging.current(), 1.2, 0.0035);
        ASSERT_NEAR(charging.current(), -1.15, 0.0035);
    }
    // The limits above would also hold for a voltage that never moved; unequal extremes show that
    // the noise is there.
    EXPECT_NE(*std::min_element(voltages.begin(), voltages.end()), *std::max_element(voltages.begin(), voltages.end()));
    // In register units, 500 less 12 tenths of an ampere-hour gives 488, and 120 Wh plus 14.4
    // gives 134.4. The percentage follows the charge at ten times its value, 4880, so its
    // tolerance is ten times as wide too.
    EXPECT_NEAR(discharging.registers()[0x07], 488, 1);
    EXPECT_NEAR(discharging.registers()[0x08], 134, 1);
    EXPECT_NEAR(discharging.registers()[0x0B], 4880, 10);
    EXPECT_NEAR(charging.registers()[0x07], 523.5, 1);
}

TEST(SimulatedMeter, WrittenLiveValueIsWhereTheNoiseStartsFrom)
{
    SimulatedMeter meter(1, 0);
    // The write must replace the value the noise is centred on, not just the register. If only the
    // register changed, the next tick would bring the voltage back to about 12 V and the last
    // check would fail.
    meter.setRegister(0x03, 5000); // 5.000 V
    EXPECT_EQ(meter.registers()[0x03], 5000);
    meter.tick(1.0);
    EXPECT_NEAR(meter.voltage(), 5.0, 0.0055);
}

TEST(SimulatedMeter, TextLineCarriesVoltageCurrentAndTemperature)
{
    // These meters have not ticked, so the text shows the exact starting values without noise.
    EXPECT_EQ(SimulatedMeter(1, 0).textLine(), "V=12.000V I=1.200A T=23.5C\r\n");
    EXPECT_EQ(SimulatedMeter(3, 2).textLine(), "V=11.900V I=-1.150A T=23.4C\r\n");
    SimulatedMeter cold(1, 0);
    // 4096 marks the temperature as negative and the rest counts tenths of a degree, so 4096 + 52
    // prints as -5.2. With 0x0202 both voltage and current have two decimals: 1234 prints as
    // 12.34, and the current register, still at 1200, now prints as 12.00 instead of 1.200.
    cold.setRegister(0x05, 4096 + 52);
    cold.setRegister(0x02, 0x0202);
    cold.setRegister(0x03, 1234);
    EXPECT_EQ(cold.textLine(), "V=12.34V I=12.00A T=-5.2C\r\n");
}

TEST(MeterBus, LineTimesAtNineThousandSixHundredBaud)
{
    // A character is 10 bits: 10 / 9600 s is 1,041,666.7 ns, cut to whole nanoseconds. The gap is
    // 3.5 characters of 11 bits, 38.5 / 9600 s or 4,010,416 ns. At 115200 baud the same sum would
    // give only about 334 us, and the fixed 1750 us applies instead.
    EXPECT_EQ(meter::protocol::characterTime(9600), 1'041'666ns);
    EXPECT_EQ(meter::protocol::frameGap(9600), 4'010'416ns);
    EXPECT_EQ(meter::protocol::frameGap(115200), 1750us);
}

TEST(MeterBus, ShortRequestEndsAfterTheSilenceGap)
{
    MeterBus bus(fastBus(), kStart);
    // The mode command has fewer than eight bytes, so nothing but silence can end it. Its frame
    // stays open until 4.010 ms after the last byte: at 4 ms it is neither counted nor carried
    // out, at 4.1 ms it has been, and all meters have gone from mode 2 to mode 1.
    bus.receive(bytesOf(modeCommand()), kStart);
    EXPECT_EQ(bus.nextDeadline(), kStart + meter::protocol::frameGap(9600));
    bus.advance(kStart + 4ms);
    EXPECT_EQ(bus.framesReceived(), 0u);
    EXPECT_EQ(bus.meterAt(1)->outputMode(), 2);
    bus.advance(kStart + 4100us);
    EXPECT_EQ(bus.framesReceived(), 1u);
    for (const SimulatedMeter& meter : bus.meters())
        EXPECT_EQ(meter.outputMode(), 1);
}

TEST(MeterBus, RequestSplitWithinTheGapIsOneFrame)
{
    struct Case {
        std::chrono::microseconds pause;
        std::uint64_t frames;
        bool answered;
    };
    // The gap at 9600 baud is about 4.01 ms, so 3.9 ms and 4.1 ms lie just on either side of it.
    // Past the gap the five and the three bytes count as two frames, and neither is a complete
    // request, hence no answer.
    const std::vector<Case> cases = {{0us, 1, true}, {3900us, 1, true}, {4100us, 2, false}, {20ms, 2, false}};
    const std::vector<std::uint8_t> request = bytesOf(buildReadRequest(2));
    for (const Case& c : cases) {
        SCOPED_TRACE("pause " + std::to_string(c.pause.count()) + " us");
        MeterBus bus(fastBus(), kStart);
        bus.receive(std::span(request).first(5), kStart);
        // There is no advance() between the two parts, so receive() itself has to notice from its
        // time argument that the gap has run out and close the old frame before it takes the new
        // bytes.
        bus.receive(std::span(request).subspan(5), kStart + c.pause);
        // Another 10 ms is longer than the gap, which closes a three-byte remainder so that it is
        // counted as well.
        bus.advance(kStart + c.pause + 10ms);
        EXPECT_EQ(bus.framesReceived(), c.frames);
        const std::vector<Transmission> out = bus.takeTransmissions();
        ASSERT_EQ(out.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            // Address, function and byte count, then 35 registers of two bytes, then two bytes of
            // CRC: 3 + 70 + 2 = 75.
            EXPECT_EQ(out[0].bytes.size(), 75u);
        }
    }
}

TEST(MeterBus, EightBytesEndARequestAtOnce)
{
    // Two requests in one chunk are two frames; a request's eighth byte ends
    // it without waiting for the gap.
    MeterBus bus(fastBus(), kStart);
    std::vector<std::uint8_t> two = bytesOf(buildReadRequest(1));
    const std::vector<std::uint8_t> second = bytesOf(buildReadRequest(3));
    two.insert(two.end(), second.begin(), second.end());
    bus.receive(two, kStart);
    // No advance() has been called, so both frames were ended by their length alone.
    EXPECT_EQ(bus.framesReceived(), 2u);
    const std::vector<Transmission> out = bus.takeTransmissions();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[0], 1);
    EXPECT_EQ(out[1].bytes[0], 3);
    EXPECT_EQ(out[0].notBefore, kStart);
}

TEST(MeterBus, PacedRequestTakesItsLineTimeBeforeTheTurnaround)
{
    BusOptions options;
    options.turnaroundMs = 3.0;
    MeterBus bus(options, kStart);
    bus.receive(bytesOf(buildReadRequest(1)), kStart);
    const std::vector<Transmission> out = bus.takeTransmissions();
    ASSERT_EQ(out.size(), 1u);
    // The request was handed over in one piece at kStart, yet the reply has to wait as if its
    // bytes had come in one by one: 8 x 1,041,666 ns plus the 3 ms turnaround, 11,333,328 ns after
    // kStart.
    EXPECT_EQ(out[0].notBefore, kStart + 8 * meter::protocol::characterTime(9600) + 3ms);
    EXPECT_TRUE(out[0].isReply);
}

TEST(MeterBus, TextModeMeterSendsALineEverySecondAndIgnoresRequests)
{
    BusOptions options = fastBus();
    options.addresses = {1, 2};
    MeterBus bus(options, kStart);
    bus.meterAt(2)->setRegister(SimulatedMeter::kOutputModeRegister, SimulatedMeter::kTextMode);
    bus.receive(bytesOf(buildReadRequest(2)), kStart);
    EXPECT_TRUE(bus.takeTransmissions().empty());
    EXPECT_EQ(bus.nextDeadline(), kStart + 1s);

    // Live values must be frozen before time moves on; otherwise the ticks of these two seconds
    // would add noise to the text, and the exact comparisons below would fail.
    bus.setLiveValues(false);
    // One call crosses two line times. Both lines must come out, each stamped with its own second
    // and not with the time of the call.
    bus.advance(kStart + 2s + 1ms);
    const std::vector<Transmission> out = bus.takeTransmissions();
    ASSERT_EQ(out.size(), 2u);
    for (const Transmission& t : out) {
        EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "V=11.950V I=1.180A T=23.6C\r\n");
        EXPECT_FALSE(t.isReply);
    }
    EXPECT_EQ(out[0].notBefore, kStart + 1s);
    EXPECT_EQ(out[1].notBefore, kStart + 2s);
    EXPECT_EQ(bus.meterAt(1)->registers(), SimulatedMeter(1, 0).registers()); // frozen
}

TEST(MeterBus, ForeignAddressAndRefusedWriteSwitches)
{
    MeterBus bus(fastBus(), kStart);
    // Requests here have eight bytes and so are complete at once, which lets all of them arrive at
    // kStart. What the bus answers is joined into one vector; no answer gives an empty one.
    const auto answerTo = [&bus](const RequestFrame& request) {
        bus.receive(bytesOf(request), kStart);
        std::vector<std::uint8_t> bytes;
        for (const Transmission& t : bus.takeTransmissions())
            bytes.insert(bytes.end(), t.bytes.begin(), t.bytes.end());
        return bytes;
    };
    const auto withCrc = [](std::vector<std::uint8_t> frame) {
        appendCrc(frame);
        return frame;
    };
    // This is a copy, taken before the first write, so it keeps the starting registers to compare
    // with.
    const auto registers = bus.meterAt(1)->registers();

    FaultOptions foreign;
    foreign.replyAddress = 4;
    bus.setFaults(foreign);
    // Only the address byte of the frame changes to 4. The register contents are the meter's own,
    // with register 0 still holding 1, and the request still has to be sent to address 1.
    EXPECT_EQ(answerTo(buildReadRequest(1)), buildReadReply(4, registers));
    const RequestFrame write = buildWriteRequest(1, 12, 300);
    EXPECT_EQ(answerTo(write), withCrc({0x04, 0x06, 0x00, 0x0C, 0x01, 0x2C}));
    EXPECT_EQ(bus.meterAt(1)->registers()[12], 300);

    // A new set of options replaces the old one as a whole, so the foreign address is gone and the
    // answers come from 1 again.
    FaultOptions refusing;
    refusing.refuseWrites = true;
    bus.setFaults(refusing);
    // A refusal carries the function code with its top bit set, 0x06 + 0x80 = 0x86, and the
    // exception code 4. The write to register 0 would have moved the meter to address 7, so the
    // checks after it make sure that neither register 12 nor the address changed.
    EXPECT_EQ(answerTo(buildWriteRequest(1, 0, 7)), withCrc({0x01, 0x86, 0x04}));
    EXPECT_EQ(answerTo(buildWriteRequest(1, 12, 5)), withCrc({0x01, 0x86, 0x04}));
    EXPECT_EQ(bus.meterAt(1)->registers()[12], 300);
    EXPECT_EQ(bus.meterAt(1)->address(), 1);
    // Reads are answered as ever.
    EXPECT_EQ(answerTo(buildReadRequest(1)).size(), 75u);
}

TEST(PacedLine, BytesAreDueAtTheBaudRateAndTransmissionsDoNotOverlap)
{
    const auto byte = meter::protocol::characterTime(9600);
    PacedLine line(byte, true);
    Transmission reply;
    reply.bytes.assign(75, 0x11);
    reply.notBefore = kStart;
    reply.isReply = true;
    Transmission next;
    next.bytes.assign(5, 0x22);
    next.notBefore = kStart + 10ms; // asked for while the first is still going out
    next.isReply = true;
    line.enqueue(reply);
    line.enqueue(next);

    // A byte is due when its whole character time has passed, not when it starts. The due() calls
    // take nothing away: the counts grow from 1 to 76 until consume() removes bytes. Number 76 is
    // the first byte of the second transmission, due one character after the 75th although that
    // one was allowed from 10 ms on.
    EXPECT_EQ(line.nextDeadline(), kStart + byte);
    EXPECT_TRUE(line.due(kStart + byte - 1ns).empty());
    EXPECT_EQ(line.due(kStart + byte).size(), 1u);
    EXPECT_EQ(line.due(kStart + 37 * byte).size(), 37u);
    EXPECT_EQ(line.due(kStart + 75 * byte).size(), 75u);
    EXPECT_EQ(line.due(kStart + 76 * byte).size(), 76u);

    const PacedLine::Written first = line.consume(75, kStart + 75 * byte);
    EXPECT_EQ(first.repliesCompleted, 1u);
    EXPECT_EQ(line.due(kStart + 80 * byte).size(), 5u);
    // A write may take only part of what was due. A reply counts as completed with its last byte,
    // so four of five bytes complete nothing and the fifth does.
    EXPECT_EQ(line.consume(4, kStart + 80 * byte).repliesCompleted, 0u);
    EXPECT_EQ(line.consume(1, kStart + 80 * byte).repliesCompleted, 1u);
    EXPECT_TRUE(line.empty());
}

TEST(PacedLine, HangUpStopsWhatFollowsIt)
{
    PacedLine line(meter::protocol::characterTime(9600), false);
    Transmission last;
    last.bytes = {1, 2, 3};
    last.notBefore = kStart;
    last.isReply = true;
    last.hangUpAfter = true;
    Transmission after = last;
    after.hangUpAfter = false;
    line.enqueue(last);
    line.enqueue(after);
    // Without pacing everything is due at once, yet only three of the six queued bytes are
    // offered: nothing behind a transmission that hangs up may reach the line.
    EXPECT_EQ(line.due(kStart).size(), 3u);
    const PacedLine::Written w = line.consume(3, kStart);
    EXPECT_TRUE(w.hangUp);
    EXPECT_EQ(w.repliesCompleted, 1u);
}

TEST(SimCommandLine, OptionsAndMistakes)
{
    struct Case {
        std::vector<std::string> args;
        std::string error; // empty: accepted
        std::vector<int> addresses;
        bool pacing;
        FaultOptions faults;
    };
    // The values in the last braces go to the fields in the order drop, corrupt, garbage bytes,
    // garbage every, stop, hang up, reply address, refuse writes. Rows worth knowing: --garbage
    // alone means before every reply, so its interval becomes 1; --meters=2 keeps the first two of
    // three addresses; and 0 is accepted for --reply-address though --addresses refuses it.
    const std::vector<Case> cases = {
        {{}, "", {1, 2, 3}, true, {}},
        {{"--meters", "1"}, "", {1}, true, {}},
        {{"--addresses=4,9", "--no-pacing"}, "", {4, 9}, false, {}},
        {{"--addresses", "4,9,12", "--meters=2"}, "", {4, 9}, true, {}},
        {{"--drop-every", "3", "--corrupt-every", "5", "--stop-after", "7", "--hangup-after", "9"},
         "", {1, 2, 3}, true, {3, 5, 0, 0, 7, 9}},
        {{"--garbage", "4"}, "", {1, 2, 3}, true, {0, 0, 4, 1, 0, 0}},
        {{"--garbage", "4", "--garbage-every", "2"}, "", {1, 2, 3}, true, {0, 0, 4, 2, 0, 0}},
        {{"--reply-address", "4", "--refuse-writes"}, "", {1, 2, 3}, true, {0, 0, 0, 0, 0, 0, 4, true}},
        {{"--reply-address=0"}, "", {1, 2, 3}, true, {0, 0, 0, 0, 0, 0, 0, false}},
        {{"--refuse-writes=1"}, "--refuse-writes takes no value", {}, true, {}},
        {{"--garbage-every", "2"}, "--garbage-every needs --garbage", {}, true, {}},
        {{"--meters", "4"}, "--meters takes a number from 1 to 3, not '4'", {}, true, {}},
        {{"--addresses", "1", "--meters", "2"}, "--meters 2 needs as many addresses, --addresses gives 1", {}, true, {}},
        {{"--addresses", "1,0"}, "--addresses takes one to three addresses from 1 to 247 separated by commas, not '1,0'",
         {}, true, {}},
        {{"--addresses", "1,2,3,4"},
         "--addresses takes one to three addresses from 1 to 247 separated by commas, not '1,2,3,4'", {}, true, {}},
        {{"--drop-every", "x"}, "--drop-every takes a number from 1 to 1000000, not 'x'", {}, true, {}},
        {{"--drop-every"}, "--drop-every needs a value", {}, true, {}},
        {{"--no-pacing=1"}, "--no-pacing takes no value", {}, true, {}},
        {{"--frobnicate"}, "unknown option '--frobnicate'", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const SimCommandLine parsed = parseSimCommandLine(c.args);
        EXPECT_EQ(parsed.error, c.error);
        // For a rejected command line only the message is compared; the other columns of such a
        // row are fillers.
        if (!c.error.empty())
            continue;
        EXPECT_EQ(parsed.bus.addresses, c.addresses);
        EXPECT_EQ(parsed.bus.pacing, c.pacing);
        const FaultOptions& f = parsed.bus.faults;
        EXPECT_EQ(f.dropEvery, c.faults.dropEvery);
        EXPECT_EQ(f.corruptEvery, c.faults.corruptEvery);
        EXPECT_EQ(f.garbageBytes, c.faults.garbageBytes);
        EXPECT_EQ(f.garbageEvery, c.faults.garbageEvery);
        EXPECT_EQ(f.stopAfter, c.faults.stopAfter);
        EXPECT_EQ(f.hangUpAfter, c.faults.hangUpAfter);
        EXPECT_EQ(f.replyAddress, c.faults.replyAddress);
        EXPECT_EQ(f.refuseWrites, c.faults.refuseWrites);
    }

    const SimCommandLine other = parseSimCommandLine({"--text-mode", "--link", "meter-line", "--baud", "19200"});
    EXPECT_TRUE(other.textMode);
    EXPECT_EQ(other.linkPath, "meter-line");
    EXPECT_EQ(other.bus.baud, 19200);
    EXPECT_TRUE(parseSimCommandLine({"-h"}).help);
}

TEST(SimCommandLine, ClientListenerAndValueOptions)
{
    using Check = std::function<bool(const SimCommandLine&)>;
    struct Case {
        std::vector<std::string> args;
        std::string error; // empty: accepted, and `check` holds
        Check check;
    };
    // Some limits depend on other values: 30:6 is refused because registers 30 to 35 would run
    // past 34, and a discharge for address 4 because the default meters are 1 to 3. Rows with an
    // error leave the check empty.
    const std::vector<Case> cases = {
        {{"--vary", "--chunk", "62:16", "--min-request-gap=5"}, "",
         [](const SimCommandLine& c) {
             return c.bus.vary && c.bus.chunkBytes == 62 && c.bus.chunkMs == 16 && c.bus.minRequestGapMs == 5;
         }},
        {{"--request-log", "requests.log", "--tcp", "0", "--rtu-over-tcp", "1502", "--bind", "::1"}, "",
         [](const SimCommandLine& c) {
             return c.requestLog == "requests.log" && c.tcpPort == 0 && c.rtuOverTcpPort == 1502 && c.bindAddress == "::1";
         }},
        {{"--tcp", "1502"}, "", [](const SimCommandLine& c) { return c.bindAddress == "127.0.0.1"; }},
        {{"--discharge", "2:1.5:13.2:11.5:600"}, "",
         [](const SimCommandLine& c) {
             return c.bus.discharges.size() == 1 && c.bus.discharges[0].address == 2 &&
                    c.bus.discharges[0].amps == 1.5 && c.bus.discharges[0].startVolts == 13.2 &&
                    c.bus.discharges[0].endVolts == 11.5 && c.bus.discharges[0].seconds == 600;
         }},
        {{"--master-poll", "1,2,3", "--every", "250", "--master-range", "3:6", "--master-write", "2:12:321"}, "",
         [](const SimCommandLine& c) {
             // The second master exists only when --master-poll was given, so it is tested before
             // its fields are read, and the write inside it likewise.
             const auto& m = c.bus.secondMaster;
             return m && m->addresses == std::vector<int>{1, 2, 3} && m->everyMs == 250 && m->start == 3 &&
                    m->count == 6 && m->write && m->write->address == 2 && m->write->reg == 12 && m->write->value == 321;
         }},
        {{"--master-poll", "2"}, "",
         [](const SimCommandLine& c) { return c.bus.secondMaster && c.bus.secondMaster->everyMs == 1000 && !c.bus.secondMaster->write; }},
        {{"--chunk", "16"}, "--chunk takes BYTES:MS (1 to 4096 bytes, 0 to 1000 ms), not '16'", {}},
        {{"--chunk", "0:16"}, "--chunk takes BYTES:MS (1 to 4096 bytes, 0 to 1000 ms), not '0:16'", {}},
        {{"--discharge", "4:1:13:11:60"}, "--discharge names address 4, which no meter has", {}},
        {{"--discharge", "1:1:13:11"},
         "--discharge takes ADDRESS:AMPS:START_V:END_V:SECONDS (an address 1 to 247, amperes and volts 0 or more, "
         "seconds above 0), not '1:1:13:11'",
         {}},
        {{"--every", "100"}, "--every, --master-range and --master-write need --master-poll", {}},
        {{"--master-poll", "1", "--master-range", "30:6"},
         "--master-range takes START:COUNT within registers 0 to 34, not '30:6'", {}},
        {{"--master-poll", "1", "--master-write", "1:35:1"},
         "--master-write takes ADDRESS:REGISTER:VALUE (1 to 247, 0 to 34, 0 to 65535), not '1:35:1'", {}},
        {{"--bind", "0.0.0.0"}, "--bind needs --tcp or --rtu-over-tcp", {}},
        {{"--tcp", "1502", "--rtu-over-tcp", "1502"}, "--tcp and --rtu-over-tcp need different ports", {}},
        {{"--tcp", "70000"}, "--tcp takes a number from 0 to 65535, not '70000'", {}},
        {{"--request-log"}, "--request-log needs a value", {}},
        {{"--vary=yes"}, "--vary takes no value", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const SimCommandLine parsed = parseSimCommandLine(c.args);
        EXPECT_EQ(parsed.error, c.error);
        // Calling an empty std::function throws, so the check runs only for rows that expect
        // success and got it. An unexpected error has already failed the comparison above.
        if (c.error.empty() && parsed.error.empty()) {
            EXPECT_TRUE(c.check(parsed));
        }
    }
    // Every option the parser takes is in the help, and the help is made from the same table.
    for (const char* option : {"--vary", "--chunk", "--min-request-gap", "--discharge", "--request-log", "--tcp",
                               "--rtu-over-tcp", "--bind", "--master-poll", "--every", "--master-range",
                               "--master-write"})
        EXPECT_NE(simUsage().find(option), std::string::npos) << option;
}

} // namespace
