// What a program listening to another master's bus makes of what it hears:
// the table's rows, the panels and the readings, fed from a listening
// traffic monitor as the console and meter-log feed it.

#include "operation/listen_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "../traffic/traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;
using meter::operation::ListenSession;
using meter::recording::Reading;
using meter::registers::PanelValues;

namespace {

// Milliseconds one byte takes on the simulated line. hear() moves the clock on by this much per
// byte, so an 8-byte request lasts about 8.3 ms.
constexpr double kByteMs = 1.0417;

// The high bytes of the first register and of the count are fixed at 0, so both must fit in one
// byte. The CRC goes on last because it covers the six bytes before it.
Bytes readRequest(int address, int first = 0, int count = kRegisterCount)
{
    Bytes frame{static_cast<std::uint8_t>(address), kReadHoldingRegisters, 0, static_cast<std::uint8_t>(first), 0,
                static_cast<std::uint8_t>(count)};
    appendCrc(frame);
    return frame;
}

/// The meter's 35 registers: 3 decimals for volts and amperes, and a
/// voltage, current, temperature, charge and energy of its own.
std::vector<std::uint16_t> registersOf(int address, int step = 0)
{
    // Registers not set below stay 0, and the power is among them: the watts the tests expect have
    // to come from voltage times current.
    std::vector<std::uint16_t> r(kRegisterCount, 0);
    r[0] = static_cast<std::uint16_t>(address);
    r[2] = 0x0303;
    // Address 1 at step 0 gives 13000, shown as 13.000V with three decimals. The address term
    // tells the meters apart; step moves voltage, current, charge and energy but not the
    // temperature.
    r[3] = static_cast<std::uint16_t>(12000 + 1000 * address + step);
    r[4] = static_cast<std::uint16_t>(1500 + step);
    r[5] = 235;
    r[7] = static_cast<std::uint16_t>(500 + step);
    r[8] = static_cast<std::uint16_t>(70 + step);
    return r;
}

// Takes the meter's whole register list and cuts out the part asked for, so first + count must not
// go past its end: subspan does not check.
Bytes readReply(int address, const std::vector<std::uint16_t>& registers, int first = 0,
                int count = kRegisterCount)
{
    return buildReadReply(address, std::span(registers).subspan(static_cast<std::size_t>(first),
                                                                 static_cast<std::size_t>(count)));
}

// One call of the row sink, with the values copied out of the span so that they can be compared
// after the callback has returned.
struct RowUpdate {
    int address, first;
    std::vector<std::uint16_t> values;
    bool operator==(const RowUpdate&) const = default;
};

/// A listening monitor, the session behind it, and what reached each sink.
struct Listening {
    TrafficLine line{[] {
        TrafficOptions options;
        options.listening = true;
        return options;
    }()};
    std::vector<RowUpdate> rows;
    std::map<int, PanelValues> panels;
    int panelCalls = 0;
    std::vector<Reading> readings;
    // The sinks capture this, so a Listening has to stay where it was constructed: in a copy they
    // would still write into the first object. The containers they fill are declared above the
    // session and so exist before it.
    ListenSession session{{
        [this](int address, int first, std::span<const std::uint16_t> values) {
            rows.push_back({address, first, {values.begin(), values.end()}});
        },
        [this](int address, const PanelValues& values) {
            panels[address] = values;
            ++panelCalls;
        },
        [this](const Reading& reading) { readings.push_back(reading); },
    }};
    double now = 0;

    Listening()
    {
        line.alsoTell([this](const TrafficFrame& f) { session.onFrame(f); });
        line.monitor().setExchangeListener([this](const Exchange& e) {
            // Both times come from the same simulated clock, cut to whole milliseconds; the first
            // only adds a fixed offset.
            session.onExchange(e, 1'800'000'000'000 + static_cast<std::int64_t>(now), static_cast<std::int64_t>(now));
        });
    }

    /// A frame on the line, paced, 20 ms after the last.
    void hear(const Bytes& bytes)
    {
        // The first frame, if 8 bytes long, starts at 20 ms and ends near 28.3, and the line is
        // then advanced to 38.3. That silence is shorter than the 20 ms gap, so the next frame,
        // from 48.3, begins after the time already reached.
        now += 20;
        line.rxPaced(bytes, now + kByteMs);
        now += kByteMs * static_cast<double>(bytes.size());
        line.advance(now + 10);
    }
    void exchange(const Bytes& request, const Bytes& reply)
    {
        hear(request);
        hear(reply);
    }
};

} // namespace

namespace meter::registers {
// Has to stand in the namespace of PanelValues, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const PanelValues& v, std::ostream* os)
{
    *os << v.voltage << " " << v.current << " " << v.power << " " << v.charge << " " << v.energy << " "
        << v.temperature;
}
} // namespace meter::registers

TEST(ListenSession, ThreeMetersPolledByAnotherMasterFillTheirPanelsAndReadings)
{
    Listening l;
    for (int address : {1, 2, 3})
        l.exchange(readRequest(address), readReply(address, registersOf(address)));

    // An ASSERT, because the loop below indexes the readings by position.
    ASSERT_EQ(l.readings.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const int address = i + 1;
        const Reading& r = l.readings[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.address, address);
        const std::vector<std::uint16_t> expected = registersOf(address);
        EXPECT_TRUE(std::equal(r.registers.begin(), r.registers.end(), expected.begin()));
        EXPECT_EQ(l.rows[static_cast<std::size_t>(i)], (RowUpdate{address, 0, expected}));
    }
    EXPECT_EQ(l.panels[1], (PanelValues{"13.000V", "1.500A", "19.500W", "50.0Ah", "00070Wh", "+23.5℃"}));
    EXPECT_EQ(l.panels[2].voltage, "14.000V");
    EXPECT_EQ(l.panels[3].voltage, "15.000V");
    EXPECT_EQ(l.session.requestsSeen(), 3u);
    EXPECT_EQ(l.session.lastAddress(), 3);
}

TEST(ListenSession, APartialReplyUpdatesWhatItCoversAndIsNoReading)
{
    const struct {
        const char* name;
        int first, count;
        PanelValues panel; // after a whole reading at step 0, then this part at step 7
    } cases[] = {
        {"registers 3 to 8", 3, 6, {"13.007V", "1.507A", "19.602W", "50.7Ah", "00077Wh", "+23.5℃"}},
        {"charge and energy", 7, 2, {"13.000V", "1.500A", "19.500W", "50.7Ah", "00077Wh", "+23.5℃"}},
        {"the current alone: the power follows", 4, 1, {"13.000V", "1.507A", "19.591W", "50.0Ah", "00070Wh", "+23.5℃"}},
    };
    for (const auto& c : cases) {
        Listening l;
        // The whole reading comes first, so that fields the partial reply does not cover have a
        // value to keep.
        l.exchange(readRequest(1), readReply(1, registersOf(1)));
        const std::vector<std::uint16_t> later = registersOf(1, 7);
        // For register 4 alone the current becomes 1.507A while the voltage stays 13.000V, so the
        // power is worked out anew from one new and one kept value: 13.000 x 1.507 = 19.591W.
        l.exchange(readRequest(1, c.first, c.count), readReply(1, later, c.first, c.count));
        EXPECT_EQ(l.readings.size(), 1u) << c.name;

        ASSERT_EQ(l.rows.size(), 2u) << c.name;
        EXPECT_EQ(l.rows[1], (RowUpdate{1, c.first, {later.begin() + c.first, later.begin() + c.first + c.count}}))
            << c.name;
        EXPECT_EQ(l.panels[1], c.panel) << c.name;
    }
}

TEST(ListenSession, AnEchoedWriteUpdatesItsRowAndNoPanel)
{
    Listening l;
    l.exchange(readRequest(2), readReply(2, registersOf(2)));
    const RequestFrame write = buildWriteRequest(2, 0x0C, 300);
    const Bytes writeBytes(write.begin(), write.end());
    // In Modbus a single-register write is answered by the same bytes, so the request serves as
    // its own reply. The second copy must be taken as the answer: two requests are counted below,
    // not three.
    l.exchange(writeBytes, writeBytes);
    ASSERT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.rows[1], (RowUpdate{2, 0x0C, {300}}));
    // The one call belongs to the read before the write.
    EXPECT_EQ(l.panelCalls, 1);
    EXPECT_EQ(l.readings.size(), 1u);
    EXPECT_EQ(l.session.requestsSeen(), 2u);
}

TEST(ListenSession, UnpairedFramesFillNothing)
{
    Listening l;
    l.hear(readReply(1, registersOf(1))); // its request went by before listening began
    l.hear(readRequest(2));               // never answered
    l.line.advance(l.now + 2000);
    // An exception reply from meter 3: function 0x03 with its high bit set, then the exception
    // code. It answers the request but carries no register values.
    Bytes refused{0x03, 0x83, 0x02};
    appendCrc(refused);
    l.exchange(readRequest(3), refused);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_TRUE(l.readings.empty());
    EXPECT_EQ(l.panelCalls, 0);
    // The requests to meters 2 and 3 count although neither brought values; the lone reply from
    // meter 1 does not.
    EXPECT_EQ(l.session.requestsSeen(), 2u);
    EXPECT_EQ(l.session.lastAddress(), 3);
}

TEST(ListenSession, AMeterWithoutAPanelStillFillsTheTableAndTheRecording)
{
    Listening l;
    // The row and the reading must not depend on the meter having a panel.
    l.exchange(readRequest(7), readReply(7, registersOf(7)));
    EXPECT_EQ(l.rows.size(), 1u);
    ASSERT_EQ(l.readings.size(), 1u);
    EXPECT_EQ(l.readings[0].address, 7);
    EXPECT_EQ(l.panelCalls, 0);
}
