// A bus that another master polls, heard from a tap: every byte is received,
// requests and replies alike. The monitor cuts them into frames, pairs each
// request with the reply that follows, and tells which register values a
// pair carries.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/overheard.h"
#include "traffic/trace_line.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

using meter::traffic::isWholeReading;
using meter::traffic::RegisterValue;
using meter::traffic::registerValuesOf;

constexpr double kByteMs = 1.0417;

// Built by hand because the cases need ranges other than the whole meter. The high bytes of the
// first register and of the count are fixed at 0, so both arguments must stay below 256.
Bytes readRequest(int address, int first = 0, int count = kRegisterCount)
{
    Bytes frame{static_cast<std::uint8_t>(address), kReadHoldingRegisters, 0, static_cast<std::uint8_t>(first), 0,
                static_cast<std::uint8_t>(count)};
    // The CRC covers the bytes before it, so it goes on last and brings the frame to 8 bytes.
    appendCrc(frame);
    return frame;
}

/// Register d of meter `address` holds 100 × address + d.
std::uint16_t valueOf(int address, int reg)
{
    return static_cast<std::uint16_t>(100 * address + reg);
}

// A read reply carries values but not their register numbers, so `first` only chooses the values
// here; a listener has to take the numbers from the request. Registers past the meter's last one
// get values too, as the case of 10 registers from 30 needs.
Bytes readReply(int address, int first = 0, int count = kRegisterCount)
{
    std::vector<std::uint16_t> r;
    for (int d = first; d < first + count; ++d)
        r.push_back(valueOf(address, d));
    return buildReadReply(address, r);
}

// The normal answer to a single write repeats the request byte for byte, so the cases use this for
// both the write and its echo.
Bytes writeRequest(int address, int reg, int value)
{
    const RequestFrame frame = buildWriteRequest(address, reg, value);
    return Bytes(frame.begin(), frame.end());
}

// A refusal sets the top bit of the function code: a refused 0x06 comes back as 0x86, followed by
// the reason code and the CRC.
Bytes exceptionReply(int address, std::uint8_t function, std::uint8_t code)
{
    Bytes frame{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(function | 0x80), code};
    appendCrc(frame);
    return frame;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

/// What is on the line: frames one after the other, each paced at the baud
/// rate from its start, or read in one go.
struct Burst {
    Bytes bytes;
    // When the first byte starts on the wire, not when it is read: a read is stamped at the end of
    // its last byte.
    double startMs;
    bool oneRead = false;
};

// Plays the bursts to a listening monitor within the constructor, so a test finds the frames and
// exchanges complete. The listeners hold pointers into this object, so it must stay where it was
// built and not be copied.
struct Heard {
    TrafficLine line{[] {
        TrafficOptions options;
        options.listening = true;
        return options;
    }()};
    std::vector<Exchange> exchanges;

    explicit Heard(const std::vector<Burst>& bursts)
    {
        // Set before the first burst, as exchanges are reported while the bytes are fed.
        line.monitor().setExchangeListener([this](const Exchange& e) { exchanges.push_back(e); });
        for (const Burst& b : bursts) {
            // One read is stamped when all its bytes would have crossed at the baud rate: 83 bytes
            // from 0 ms are read at 86.5 ms.
            if (b.oneRead)
                line.rx(b.bytes, b.startMs + kByteMs * static_cast<double>(b.bytes.size()));
            else
                line.rxPaced(b.bytes, b.startMs + kByteMs);
        }
        // Far beyond the last burst and the time-out after it, so the last frame is closed by
        // silence and a request still waiting is logged as NoReply.
        line.advance(10'000);
    }
};

std::string names(const std::vector<TrafficFrame>& frames)
{
    std::string text;
    for (const TrafficFrame& f : frames)
        text += "[" + describeVerdict(f) + "] ";
    return text;
}

using V = Verdict;

} // namespace

TEST(TrafficListening, RequestsAndRepliesWhoeverSentThem)
{
    const Bytes write16 = buildWriteMultipleRequest(2, 0x0C, std::array<std::uint16_t, 2>{300, 100});
    // The answer to a multiple write is the request's address, function, first register and count,
    // without the values, under a CRC of its own.
    Bytes answer16(write16.begin(), write16.begin() + 6);
    appendCrc(answer16);
    const Bytes request1 = readRequest(1);
    const Bytes reply1 = readReply(1);
    // A write seen twice shows why timing and content both matter. The same bytes 20 ms later are
    // the echo; 1500 ms later the first has timed out, so they are a new request. An echo of 301
    // to a write of 300 does not match either, and counts as a second request, leaving both
    // unanswered.
    const struct {
        const char* name;
        std::vector<Burst> bursts;
        std::vector<Verdict> verdicts;
        // Refused and unanswered requests add nothing here: an exception is logged as a frame but
        // makes no exchange.
        std::vector<int> exchangedWith; // the address of each exchange, in order
    } cases[] = {
        {"meters 1, 2 and 3 read in turn",
         {{readRequest(1), 0}, {readReply(1), 20}, {readRequest(2), 200}, {readReply(2), 220},
          {readRequest(3), 400}, {readReply(3), 420}},
         {V::ReadRequest, V::ReplyOk, V::ReadRequest, V::ReplyOk, V::ReadRequest, V::ReplyOk},
         {1, 2, 3}},
        {"a request and its reply in one late read", {{concat({readRequest(1), readReply(1)}), 0, true}},
         {V::ReadRequest, V::ReplyOk}, {1}},
        // A line faster than its baud rate: no silence shows between the reads.
        {"exchanges back to back, read as they come",
         {{concat({readRequest(1), readReply(1)}), 0, true}, {concat({readRequest(2), readReply(2)}), 40, true},
          {concat({readRequest(3), readReply(3)}), 80, true}},
         {V::ReadRequest, V::ReplyOk, V::ReadRequest, V::ReplyOk, V::ReadRequest, V::ReplyOk}, {1, 2, 3}},
        {"a reply with no request seen", {{readReply(1), 0}}, {V::Unsolicited}, {}},
        {"a reply with no request seen, then an exchange", {{readReply(1), 0}, {readRequest(2), 200},
                                                           {readReply(2), 220}},
         {V::Unsolicited, V::ReadRequest, V::ReplyOk}, {2}},
        {"a request with no reply, then the next", {{readRequest(1), 0}, {readRequest(2), 300}, {readReply(2), 320}},
         {V::ReadRequest, V::NoReply, V::ReadRequest, V::ReplyOk}, {2}},
        {"a request with no reply at all", {{readRequest(1), 0}}, {V::ReadRequest, V::NoReply}, {}},
        {"registers 3 to 8 only", {{readRequest(1, 3, 6), 0}, {readReply(1, 3, 6), 20}},
         {V::ReadRequest, V::ReplyOk}, {1}},
        {"a write and its echo", {{writeRequest(1, 0x0C, 300), 0}, {writeRequest(1, 0x0C, 300), 20}},
         {V::WriteRequest, V::ReplyOk}, {1}},
        {"the same write twice, a time-out apart", {{writeRequest(1, 0x0C, 300), 0},
                                                    {writeRequest(1, 0x0C, 300), 1500}},
         {V::WriteRequest, V::NoReply, V::WriteRequest, V::NoReply}, {}},
        {"a write of two registers and its answer", {{write16, 0}, {answer16, 20}},
         {V::WriteMultipleRequest, V::ReplyOk}, {2}},
        {"a write refused", {{writeRequest(1, 0x30, 1), 0}, {exceptionReply(1, 0x06, 0x02), 20}},
         {V::WriteRequest, V::Exception}, {}},
        {"an echo that differs from the write", {{writeRequest(1, 0x0C, 300), 0}, {writeRequest(1, 0x0C, 301), 20}},
         {V::WriteRequest, V::NoReply, V::WriteRequest, V::NoReply}, {}},
        {"noise, a request and its reply in one burst",
         {{concat({Bytes{0xFF, 0x00, 0x55}, readRequest(1), readReply(1)}), 0, true}},
         {V::StrayBytes, V::ReadRequest, V::ReplyOk}, {1}},
        {"a reply in pieces 16 ms apart",
         {{readRequest(1), 0}, {Bytes(reply1.begin(), reply1.begin() + 30), 20, true},
          {Bytes(reply1.begin() + 30, reply1.end()), 70, true}},
         {V::ReadRequest, V::ReplyOk}, {1}},
        {"a request in two pieces", {{Bytes(request1.begin(), request1.begin() + 3), 0, true},
                                    {Bytes(request1.begin() + 3, request1.end()), 20, true},
                                    {readReply(1), 40}},
         {V::ReadRequest, V::ReplyOk}, {1}},
    };
    for (const auto& c : cases) {
        Heard heard(c.bursts);
        EXPECT_EQ(heard.line.verdicts(), c.verdicts) << c.name << ": " << names(heard.line.frames());
        std::vector<int> exchangedWith;
        for (const Exchange& e : heard.exchanges) {
            exchangedWith.push_back(e.reply.address);
            // Both frames start with the address byte, so a request paired with another meter's
            // reply would show here.
            EXPECT_EQ(e.request[0], e.reply.bytes[0]) << c.name;
        }
        EXPECT_EQ(exchangedWith, c.exchangedWith) << c.name;
        // The tap sends nothing, so even the requests count as received.
        for (const TrafficFrame& f : heard.line.frames())
            EXPECT_EQ(f.direction, LineChunk::Direction::Rx) << c.name;
    }
}

TEST(TrafficListening, OverheardRequestsAreCountedAndTimed)
{
    // Meter 3 is never answered; its NoReply comes from the long advance at the end of Heard.
    Heard heard({{readRequest(1), 0}, {readReply(1), 20}, {readRequest(3), 200}});
    const SlaveCounters& total = heard.line.monitor().counters().total();
    EXPECT_EQ(total.requests, 2u);
    EXPECT_EQ(total.repliesOk, 1u);
    EXPECT_EQ(total.noReplies, 1u);
    EXPECT_EQ(heard.line.monitor().counters().perAddress().at(3).noReplies, 1u);
    // From the request's last byte to the reply's first: 20 ms less the
    // request's own 8 bytes.
    const TrafficFrame& reply = heard.line.frames()[1];
    // The time is optional, so it is checked before it is read.
    ASSERT_TRUE(reply.responseTime);
    // 20 - 8.33 gives 11.67 ms.
    EXPECT_NEAR(TrafficLine::ms(*reply.responseTime), 20 - 8 * kByteMs, 0.01);
    EXPECT_EQ(describeVerdict(heard.line.frames()[0]), "read request, slave 1, first register 0x0000, count 35");
}

TEST(TrafficListening, TheRegistersAnExchangeTells)
{
    const auto values = [](int address, int first, int count) {
        std::vector<RegisterValue> v;
        for (int d = first; d < first + count; ++d)
            v.push_back({d, valueOf(address, d)});
        return v;
    };
    const Bytes write16 = buildWriteMultipleRequest(2, 0x0C, std::array<std::uint16_t, 2>{300, 100});
    Bytes answer16(write16.begin(), write16.begin() + 6);
    appendCrc(answer16);
    // Function 0x04 has the same layout as a holding register read, so only the function code can
    // keep its two values out of the result.
    Bytes readInputs{0x01, 0x04, 0x00, 0x00, 0x00, 0x02};
    appendCrc(readInputs);
    Bytes inputsReply{0x01, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02};
    appendCrc(inputsReply);
    const struct {
        const char* name;
        Bytes request, reply;
        std::vector<RegisterValue> registers;
        // True only when the pair carries all 35 registers; a correct part of them is not a whole
        // reading.
        bool whole;
    } cases[] = {
        {"all 35", readRequest(3), readReply(3), values(3, 0, 35), true},
        {"registers 3 to 8", readRequest(1, 3, 6), readReply(1, 3, 6), values(1, 3, 6), false},
        {"one register", readRequest(1, 4, 1), readReply(1, 4, 1), values(1, 4, 1), false},
        {"past the meter's last register", readRequest(1, 30, 10), readReply(1, 30, 10), values(1, 30, 5), false},
        {"only past it", readRequest(1, 40, 2), readReply(1, 40, 2), {}, false},
        {"one register written", writeRequest(1, 0x0C, 300), writeRequest(1, 0x0C, 300), {{0x0C, 300}}, false},
        {"two registers written", write16, answer16, {{0x0C, 300}, {0x0D, 100}}, false},
        {"input registers are not the meter's", readInputs, inputsReply, {}, false},
    };
    for (const auto& c : cases) {
        Heard heard({{c.request, 0}, {c.reply, 30}});
        // Stops the test here unless there is exactly one exchange, because the checks below index
        // the first. The input register pair must also be an exchange, though it yields no values.
        ASSERT_EQ(heard.exchanges.size(), 1u) << c.name << ": " << names(heard.line.frames());
        // For 10 registers from 30 only 30 to 34 are kept, and for 2 from 40 none.
        EXPECT_EQ(registerValuesOf(heard.exchanges[0]), c.registers) << c.name;
        EXPECT_EQ(isWholeReading(heard.exchanges[0]), c.whole) << c.name;
    }
}

TEST(TrafficListening, ATrafficLineSaysWhatTheOtherMasterWrote)
{
    const Bytes write16 = buildWriteMultipleRequest(2, 0x0C, std::array<std::uint16_t, 2>{300, 100});
    Bytes answer16(write16.begin(), write16.begin() + 6);
    appendCrc(answer16);
    Heard heard({{write16, 0}, {answer16, 30}});
    ASSERT_EQ(heard.line.frames().size(), 2u);
    EXPECT_EQ(describeVerdict(heard.line.frames()[0]), "write request, slave 2, 2 registers from 0x000C");
    // The answer holds no values, only the first register and the count, so that is all its text
    // can tell.
    EXPECT_EQ(describeVerdict(heard.line.frames()[1]), "reply OK, slave 2, 2 registers from 0x000C written");
}

TEST(TrafficListening, AWholeFrameWithTheNextBehindItIsLoggedAtOnce)
{
    // On a line that never falls silent between frames, each frame is logged
    // as the next begins, not once the line at last goes quiet.
    TrafficOptions options;
    options.listening = true;
    // Heard is no use here: its final long advance would close every frame and hide when each was
    // logged.
    TrafficLine line(options);
    double at = 0;
    for (int address : {1, 2, 3}) {
        // A request and its reply need 86.5 ms at the baud rate, so reads 40 ms apart leave no
        // silence between them.
        at += 40;
        line.rx(concat({readRequest(address), readReply(address)}), at);
    }
    // The third reply is complete, but nothing has come behind it yet, so it is still held.
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{V::ReadRequest, V::ReplyOk, V::ReadRequest, V::ReplyOk,
                                                     V::ReadRequest}));
    // 10 ms is more than the silence gap of about 4 ms, which closes the held reply as the sixth
    // frame.
    line.advance(at + 10);
    EXPECT_EQ(line.verdicts().size(), 6u);
}
