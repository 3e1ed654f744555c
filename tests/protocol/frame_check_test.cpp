// The one frame check and the exception reply, against frames worked out by
// hand from the Modbus examples.

#include "protocol/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"

using namespace meter::protocol;

namespace {

// Takes two digits at a time, so "0183" gives 0x01, 0x83. An odd last digit is dropped, and an
// empty string gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(FrameCheck, AFrameIsWholeOnlyWhenItEndsInTheCrcOfWhatComesBefore)
{
    struct Case {
        const char* what;
        std::string hex;
        bool valid;
    };
    // The CRC goes low byte first. "ffff" is the trap: a Modbus CRC starts at 0xFFFF, so two such
    // bytes would match the start value over no data unless an empty body is refused.
    const Case cases[] = {
        {"exception to a read", "018302c0f1", true},
        {"exception to a read coils", "0a8102b053", true},
        {"a data bit flipped", "018202c0f1", false},
        {"the CRC's bytes swapped", "018302f1c0", false},
        {"empty", "", false},
        {"only a CRC", "ffff", false},
        {"two bytes", "0183", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(endsInValidCrc(fromHex(c.hex)), c.valid);
    }
}

TEST(ExceptionReply, IsTheFlaggedFunctionAndTheCodeWithTheCrc)
{
    EXPECT_EQ(buildExceptionReply(1, 0x03, 0x02), fromHex("018302c0f1"));
    EXPECT_EQ(buildExceptionReply(10, 0x01, 0x02), fromHex("0a8102b053"));

    // Five bytes: 02, 86 (0x06 with the top bit set), 04 and the CRC. The shape must fail for
    // another function and for four bytes.
    const std::vector<std::uint8_t> refusal = buildExceptionReply(2, 0x06, 0x04);
    EXPECT_TRUE(isExceptionShape(refusal, 0x06));
    EXPECT_FALSE(isExceptionShape(refusal, 0x03));
    EXPECT_FALSE(isExceptionShape(std::vector<std::uint8_t>(refusal.begin(), refusal.end() - 1), 0x06));
    // An echoed write without its CRC: six bytes, and function 06 lacks the exception bit.
    EXPECT_FALSE(isExceptionShape(fromHex("0106000c012c"), 0x06));
}

} // namespace
