// Each verdict from a realistic frame: requests as the console builds them,
// replies as a meter sends them, with valid CRCs unless the case spoils one.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/frame_classifier.h"
#include "traffic/trace_line.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

// Checks the traffic classifier from two sides: whole exchanges played on a TrafficLine, and
// single transmissions handed straight to classifyTransmission. A table gives the request, the
// reply and the wanted frames; the first test plays each row on a line of its own, with times
// given as plain milliseconds, and compares verdict, address and fields together. The small
// builders ahead of the table return new byte strings, so a frame made once can be spoiled or
// extended for several rows.
Bytes bytesOf(const RequestFrame& frame)
{
    return Bytes(frame.begin(), frame.end());
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// For frames written by hand; the protocol builders' frames carry their CRC already. The frame is
// taken by value, so the two bytes go on a copy: 01 83 02 comes back five bytes long.
Bytes withCrc(Bytes frame)
{
    appendCrc(frame);
    return frame;
}

/// A meter's 35 registers, as the simulated meter 1 starts.
Bytes readReply(int address)
{
    // The registers not set below stay 0. With 35 registers the reply is address, function and
    // byte count, 70 data bytes and two of CRC: 75 in all.
    std::array<std::uint16_t, kRegisterCount> r{};
    r[0] = static_cast<std::uint16_t>(address);
    r[2] = 0x0303;
    r[3] = 12000;
    r[4] = 1200;
    r[5] = 235;
    r[27] = 2;
    return buildReadReply(address, r);
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Inverts the last two bytes, so both are wrong whatever they were. The frame must have at least
// two bytes, or the index wraps round.
Bytes spoilCrc(Bytes frame)
{
    frame[frame.size() - 2] ^= 0xFF;
    frame[frame.size() - 1] ^= 0xFF;
    return frame;
}

// The part of a TrafficFrame that the tests compare. The defaulted comparison takes in the fields
// a row does not name: {CrcError, 1} also demands that the others keep their defaults.
struct Expected {
    Verdict verdict;
    int address;
    FrameFields fields{};

    bool operator==(const Expected&) const = default;
};

// An empty request means that nothing is sent, an empty reply that nothing comes back. An empty
// `received` means that no received frame may be logged at all.
struct Case {
    const char* name;
    std::optional<Bytes> request; // sent at 0 ms
    std::optional<Bytes> reply;   // read in one go at 20 ms
    std::vector<Expected> received;
};

std::vector<Case> cases()
{
    const Bytes read1 = bytesOf(buildReadRequest(1));
    const Bytes write1 = bytesOf(buildWriteRequest(1, 0x0C, 300));
    const Bytes good = readReply(1);
    const Bytes text = bytesOf("V=12.000V I=1.200A T=23.5C\r\n");
    // In a good reply byteCount is the data alone, 70; in a short one it is what arrived, 40 of
    // 75. For a wrong address the frame stays with the meter that was asked, and answeredBy names
    // the one that spoke. Address -1 stands where the bytes give no meter.
    return {
        {"reply OK to a read", read1, good, {{Verdict::ReplyOk, 1, {.byteCount = 70}}}},
        {"reply OK to a write: its echo", write1, write1, {{Verdict::ReplyOk, 1, {.firstRegister = 0x0C, .value = 300}}}},
        {"exception 02", read1, withCrc({0x01, 0x83, 0x02}), {{Verdict::Exception, 1, {.exceptionCode = 2}}}},
        {"exception to a write", write1, withCrc({0x01, 0x86, 0x03}), {{Verdict::Exception, 1, {.exceptionCode = 3}}}},
        {"CRC error", read1, spoilCrc(good), {{Verdict::CrcError, 1}}},
        {"CRC error in an exception", read1, spoilCrc(withCrc({0x01, 0x83, 0x02})), {{Verdict::CrcError, 1}}},
        {"wrong function", read1, withCrc(Bytes{0x01, 0x04, 0x02, 0x00, 0x01}), {{Verdict::WrongFunction, 1, {.function = 0x04}}}},
        {"wrong byte count", read1, buildReadReply(1, std::array<std::uint16_t, 10>{}),
         {{Verdict::WrongFunction, 1, {.function = 0x03}}}},
        {"echo that differs from the write", write1, bytesOf(buildWriteRequest(1, 0x0C, 301)),
         {{Verdict::WrongFunction, 1, {.function = 0x06}}}},
        {"wrong address", read1, readReply(4), {{Verdict::WrongAddress, 1, {.answeredBy = 4}}}},
        {"wrong address: a broadcast reply", read1, readReply(0), {{Verdict::WrongAddress, 1, {.answeredBy = 0}}}},
        {"short reply", read1, Bytes(good.begin(), good.begin() + 40), {{Verdict::ShortReply, 1, {.byteCount = 40, .expectedBytes = 75}}}},
        {"short reply of one byte", read1, Bytes{0x01}, {{Verdict::ShortReply, 1, {.byteCount = 1, .expectedBytes = 75}}}},
        {"no reply", read1, std::nullopt, {{Verdict::NoReply, 1, {.waitedMs = 1000}}}},
        {"bytes with no request outstanding", std::nullopt, good, {{Verdict::Unsolicited, 1}}},
        {"noise with no request outstanding", std::nullopt, Bytes{0xFF, 0x00, 0xFE}, {{Verdict::Unsolicited, -1}}},
        {"text line", std::nullopt, text, {{Verdict::TextLine, -1}}},
        {"text line instead of a reply", read1, text, {{Verdict::TextLine, -1}, {Verdict::NoReply, 1, {.waitedMs = 1000}}}},
        {"garbage before a good reply", read1, concat({0xFF, 0xFF, 0xFF}, good),
         {{Verdict::StrayBytes, 1, {.byteCount = 3}}, {Verdict::ReplyOk, 1, {.byteCount = 70}}}},
        {"garbage before an exception", read1, concat({0x00, 0xFF}, withCrc({0x01, 0x83, 0x02})),
         {{Verdict::StrayBytes, 1, {.byteCount = 2}}, {Verdict::Exception, 1, {.exceptionCode = 2}}}},
        {"after the mode command nothing is awaited", bytesOf(modeCommand()), good, {{Verdict::Unsolicited, 1}}},
        {"after a broadcast nothing is awaited", bytesOf(buildWriteRequest(0, 0x0C, 300)), std::nullopt, {}},
    };
}

// Leaves out the transmissions. A NoReply has to carry direction Rx as well, though no bytes came,
// or the "no reply" row would find nothing here.
std::vector<Expected> receivedOf(const std::vector<TrafficFrame>& frames)
{
    std::vector<Expected> out;
    for (const TrafficFrame& f : frames)
        if (f.direction == LineChunk::Direction::Rx)
            out.push_back({f.verdict, f.address, f.fields});
    return out;
}

// describeVerdict takes a whole TrafficFrame, so the three compared parts are put into a blank
// one.
std::string describe(const std::vector<Expected>& frames)
{
    std::string text;
    for (const Expected& e : frames) {
        TrafficFrame f;
        f.verdict = e.verdict;
        f.address = e.address;
        f.fields = e.fields;
        text += "[" + describeVerdict(f) + "] ";
    }
    return text;
}

} // namespace

TEST(TrafficVerdict, EachVerdictFromARealisticFrame)
{
    for (const Case& c : cases()) {
        // A new line for each row, so that no request left outstanding reaches the next.
        TrafficLine line;
        if (c.request)
            line.tx(*c.request, 0);
        if (c.reply)
            line.rx(*c.reply, 20);
        // Far past the 1000 ms wait for a reply: the last bytes are ended as a frame and a missing
        // answer is logged before the frames are read.
        line.advance(5000);
        const std::vector<Expected> received = receivedOf(line.frames());
        EXPECT_TRUE(received == c.received) << c.name << ": got " << describe(received) << "wanted "
                                            << describe(c.received);
    }
}

// No line and no clock here: a transmission is judged by its bytes alone. The three-byte piece
// gives address -1 although it starts with 01, while the unknown function 0x10 with a good CRC
// still gives address 1.
TEST(TrafficVerdict, Transmissions)
{
    const struct {
        Bytes bytes;
        Expected expected;
    } cases[] = {
        {bytesOf(buildReadRequest(1)), {Verdict::ReadRequest, 1, {.firstRegister = 0, .registerCount = 35}}},
        {bytesOf(buildReadRequest(3)), {Verdict::ReadRequest, 3, {.firstRegister = 0, .registerCount = 35}}},
        {bytesOf(buildWriteRequest(2, 0x1B, 2)), {Verdict::WriteRequest, 2, {.firstRegister = 0x1B, .value = 2}}},
        {bytesOf(buildWriteRequest(1, 0, 50)), {Verdict::WriteRequest, 1, {.firstRegister = 0, .value = 50}}},
        {bytesOf(modeCommand()), {Verdict::ModeCommand, -1}},
        {withCrc({0x01, 0x10, 0x00, 0x00}), {Verdict::OtherRequest, 1, {.function = 0x10}}},
        {Bytes{0x01, 0x03, 0x00}, {Verdict::OtherRequest, -1}},
    };
    for (const auto& c : cases) {
        const Classification got = classifyTransmission(c.bytes);
        // The inner parentheses are needed: the preprocessor would split the macro's argument at
        // the commas between the braces.
        EXPECT_TRUE((Expected{got.verdict, got.address, got.fields} == c.expected))
            << formatHex(c.bytes) << ": " << describe({{got.verdict, got.address, got.fields}});
    }
}

TEST(TrafficVerdict, ALateReplyToAnEarlierRequestIsTheWrongAddress)
{
    // Meter 1 answers after the console has given up on it and asked meter 3.
    TrafficLine line;
    line.tx(bytesOf(buildReadRequest(1)), 0);
    // Sent just as the first wait of 1000 ms runs out, so the NoReply for meter 1 is logged ahead
    // of this request.
    line.tx(bytesOf(buildReadRequest(3)), 1000);
    line.rxPaced(readReply(1), 1010);
    // Meter 1's late reply has already ended the wait for meter 3, so meter 3's own good reply
    // finds nothing outstanding and counts as unsolicited.
    line.rxPaced(readReply(3), 1100);
    line.advance(2000);
    EXPECT_EQ(line.verdicts(), (std::vector<Verdict>{Verdict::ReadRequest, Verdict::NoReply, Verdict::ReadRequest,
                                                     Verdict::WrongAddress, Verdict::Unsolicited}));
}

TEST(TrafficVerdict, ExceptionNames)
{
    EXPECT_EQ(exceptionName(1), "illegal function");
    EXPECT_EQ(exceptionName(2), "illegal data address");
    EXPECT_EQ(exceptionName(3), "illegal data value");
    EXPECT_EQ(exceptionName(4), "slave device failure");
    EXPECT_EQ(exceptionName(0x0B), "gateway target device failed to respond");
    // A code without a name gives an empty text, both between the named ones (0x07) and beyond
    // them (0x80).
    EXPECT_TRUE(exceptionName(0x07).empty());
    EXPECT_TRUE(exceptionName(0x80).empty());
}
