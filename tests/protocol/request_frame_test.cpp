#include "protocol/request_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "protocol/crc16.h"

using namespace meter::protocol;

namespace {

std::string hex(const RequestFrame& frame)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : frame) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(RequestFrame, ReadRequestsForKnownAddresses)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "01 03 00 00 00 23 04 13"},
        {2, "02 03 00 00 00 23 04 20"},
        {3, "03 03 00 00 00 23 05 F1"},
        {50, "32 03 00 00 00 23 01 D0"},
    };
    for (const auto& [address, frame] : cases)
        EXPECT_EQ(hex(buildReadRequest(address)), frame) << "address " << address;
}

TEST(RequestFrame, WriteRequests)
{
    struct Case {
        int address, reg, value;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {1, 0x0C, 300, "01 06 00 0C 01 2C 49 84"},
        {2, 0x1B, 2, "02 06 00 1B 00 02 78 3F"},
        {1, 0, 0, "01 06 00 00 00 00 89 CA"},
        {1, 0, 50, "01 06 00 00 00 32 08 1F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(buildWriteRequest(c.address, c.reg, c.value)), c.frame) << c.frame;

    const RequestFrame full = buildWriteRequest(1, 2, 65535);
    EXPECT_EQ(full[4], 0xFF);
    EXPECT_EQ(full[5], 0xFF);
}

TEST(RequestFrame, OutOfRangeFieldsKeepTheirLowBits)
{
    EXPECT_EQ(buildReadRequest(257), buildReadRequest(1));
    EXPECT_EQ(buildWriteRequest(1, 12, 65536 + 300), buildWriteRequest(1, 12, 300));
}

TEST(RequestFrame, ModeCommandIsFourAsciiBytes)
{
    EXPECT_EQ(modeCommand(), std::string("QMQR"));
    EXPECT_EQ(modeCommand().size(), 4u);
}

TEST(RequestFrame, ExpectedReplyLengths)
{
    const RequestFrame read = buildReadRequest(1);
    EXPECT_EQ(expectedReplyLength(read), 75u); // the console's own read: 35 registers
    EXPECT_EQ(expectedReplyLength(buildWriteRequest(2, 27, 2)), 8u);

    RequestFrame one = read;
    one[5] = 1;
    EXPECT_EQ(expectedReplyLength(one), 7u);
    RequestFrame most = read;
    most[4] = 0;
    most[5] = 125;
    EXPECT_EQ(expectedReplyLength(most), 255u);

    // Nothing a slave answers with a regular reply: no length to expect.
    RequestFrame none = read;
    none[5] = 0;
    EXPECT_EQ(expectedReplyLength(none), 0u);
    RequestFrame tooMany = read;
    tooMany[5] = 126;
    EXPECT_EQ(expectedReplyLength(tooMany), 0u);
    RequestFrame otherFunction = read;
    otherFunction[1] = 0x04;
    EXPECT_EQ(expectedReplyLength(otherFunction), 0u);
    const std::string mode = modeCommand();
    EXPECT_EQ(expectedReplyLength({reinterpret_cast<const std::uint8_t*>(mode.data()), mode.size()}), 0u);
    EXPECT_EQ(expectedReplyLength(std::span<const std::uint8_t>(read.data(), 7)), 0u);
}

TEST(Crc16, EmptyAndKnownSequences)
{
    EXPECT_EQ(crc16({}), -1);
    const std::vector<std::uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(check), 0x4B37); // the CRC-16/MODBUS check value
    const std::vector<std::uint8_t> one = {0x00};
    EXPECT_EQ(crc16(one), 0x40BF);
    std::vector<std::uint8_t> everyValue(256);
    std::iota(everyValue.begin(), everyValue.end(), std::uint8_t{0});
    EXPECT_EQ(crc16(everyValue), 0xDE6C);
    EXPECT_EQ(crc16(std::vector<std::uint8_t>(256, 0xFF)), 0x30FF);
}

TEST(Crc16, EveryByteValueAgreesWithTheBitwiseDefinition)
{
    // The polynomial applied one bit at a time, as the standard defines it:
    // a wrong entry anywhere in a faster method shows in one of these.
    const auto bitwise = [](std::span<const std::uint8_t> bytes) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
        }
        return int{crc};
    };
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const std::array<std::uint8_t, 3> bytes{0x01, static_cast<std::uint8_t>(value), 0x5A};
        EXPECT_EQ(crc16(std::span(bytes).first(2)), bitwise(std::span(bytes).first(2)));
        EXPECT_EQ(crc16(bytes), bitwise(bytes));
    }
}

} // namespace

TEST(RequestFrame, WriteMultipleRequestAndItsLengths)
{
    // Registers 0x000C and 0x000D of meter 2 set to 300 and 100, as another
    // master on the bus would write them.
    const std::array<std::uint16_t, 2> values{300, 100};
    const std::vector<std::uint8_t> write = buildWriteMultipleRequest(2, 0x0C, values);
    const std::vector<std::uint8_t> head{0x02, 0x10, 0x00, 0x0C, 0x00, 0x02, 0x04, 0x01, 0x2C, 0x00, 0x64};
    ASSERT_EQ(write.size(), 13u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), write.begin()));
    EXPECT_EQ(crc16(std::span(write).first(11)), write[11] | write[12] << 8);
    EXPECT_EQ(expectedReplyLength(write), 8u);
    EXPECT_EQ(requestLength(write), 13u);

    // A byte count that disagrees with the count, or a frame cut short: no
    // answer of known length.
    std::vector<std::uint8_t> badCount = write;
    badCount[6] = 6;
    EXPECT_EQ(expectedReplyLength(badCount), 0u);
    EXPECT_EQ(expectedReplyLength(std::span(write).first(12)), 0u);

    const struct {
        std::vector<std::uint8_t> head;
        std::size_t length;
    } cases[] = {
        {{0x01}, 0},                                  // too short to tell
        {{0x01, 0x03}, 8},                            // read holding registers
        {{0x01, 0x06, 0x00}, 8},                      // write one register
        {{0x01, 0x04}, 8},                            // read input registers
        {{0x01, 0x10, 0x00, 0x0C, 0x00, 0x02}, 0},    // the byte count not yet in
        {{0x01, 0x10, 0x00, 0x0C, 0x00, 0x02, 4}, 13}, // 9 + 4
        {{0x01, 0x0F, 0x00, 0x00, 0x00, 0x0A, 2}, 11}, // coils: 9 + 2
        {{0x01, 0x2B, 0x0E}, 0},                      // no header says how long
        {{0x01, 0x83, 0x02}, 0},                      // an exception is no request
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestLength(c.head), c.length) << testing::PrintToString(c.head);
}
