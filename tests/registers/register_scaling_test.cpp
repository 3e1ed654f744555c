/*
 * Checks that the text in column 1 and the number used for calculation come from one scaling. A
 * case sends a reply through RegisterDecoder, reads the cell, then builds the same value with
 * registerValue from the raw register, the decimal word and the catalogue's decimals. The decode
 * has to come first, because it puts the reply's decimals into the catalogue. Further tests hold
 * the numeric and the text route to the decimals against each other and check how power is
 * rounded.
 */
#include "registers/register_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "reply_pieces.h"

using namespace meter::registers;

namespace {

// One register of one reply: the text the table shows in column 1 and the
// number the scaling gives, which must be that text's number.
struct ScalingCase {
    const char* what;
    // Register address and table row; the catalogue entry is one higher.
    int d;
    std::uint16_t value;
    // Goes into register 2 of the reply, so it sets the decimals when the register is 3, 4 or 30.
    std::uint16_t decimalWord;
    std::string column1;
    // Decimals of -1 mean that there is no number, as for a time in minutes and seconds or for
    // decimals the table cannot show.
    ScaledValue scaled;
};

TEST(RegisterScaling, TheTablesTextAndTheNumberComeFromOneScaling)
{
    // A zero keeps the sign its text shows: current 0 under 0x0313 is -0.000A and the number -0.0.
    // Zeroing at 37 gives 37 - 100 = -63 hundredths, so -0.63.
    const std::vector<ScalingCase> cases = {
        {"voltage, 3 decimals from the reply", 3, 12345, 0x0303, "12.345V", {12.345, 3}},
        {"voltage, 2 decimals from the reply", 3, 12345, 0x0203, "123.45V", {123.45, 2}},
        {"voltage with no decimals keeps column 0's padding", 3, 123, 0x0003, "00123V", {123.0, 0}},
        {"voltage decimals the table cannot show", 3, 123, 0x0403, "", {0.0, -1}},
        {"negative current", 4, 1234, 0x0313, "-1.234A", {-1.234, 3}},
        {"negative current of zero", 4, 0, 0x0313, "-0.000A", {-0.0, 3}},
        {"negative current with no decimals", 4, 1234, 0x0310, "-01234A", {-1234.0, 0}},
        {"temperature above zero", 5, 235, 0x0303, "+23.5℃", {23.5, 1}},
        {"temperature below zero", 5, 4096 + 235, 0x0303, "-23.5℃", {-23.5, 1}},
        {"temperature just below zero", 6, 4096, 0x0303, "-0.0℃", {-0.0, 1}},
        {"highest temperature above zero", 6, 4095, 0x0303, "+409.5℃", {409.5, 1}},
        {"charge", 7, 500, 0x0303, "50.0Ah", {50.0, 1}},
        {"energy counter, both bytes", 8, 65535, 0x0303, "65535Wh", {65535.0, 0}},
        {"percent", 11, 8765, 0x0303, "87.65%", {87.65, 2}},
        {"time in minutes and seconds has no number", 20, 125, 0x0303, "2分5秒", {0.0, -1}},
        {"shunt range", 24, 750, 0x0303, "75mV75.0A", {75.0, 1}},
        {"zeroing at its offset is no correction", 25, 100, 0x0303, "-0.00A", {-0.0, 2}},
        {"zeroing above the offset", 25, 150, 0x0303, "+0.50A", {0.5, 2}},
        {"zeroing below the offset", 25, 37, 0x0303, "-0.63A", {-0.63, 2}},
        {"zeroing at 0", 25, 0, 0x0303, "-1.00A", {-1.0, 2}},
        {"line-loss compensation", 26, 123, 0x0303, "1A+1.23mV", {1.23, 2}},
        {"second voltage, decimals from the high nibble", 30, 1234, 0x2303, "12.34V", {12.34, 2}},
        {"cycle counter", 34, 7, 0x0303, "00007次", {7.0, 0}},
    };
    for (const ScalingCase& c : cases) {
        RegisterCatalogue catalogue;
        catalogue.loadDefaults();
        MemoryTable table;
        RegisterDecoder decoder(catalogue, table);
        decoder.decodeReply(replyPieces(1, registersWith({{2, c.decimalWord}, {c.d, c.value}})));
        EXPECT_EQ(table.cellText(c.d, 1), c.column1) << c.what;

        // Splits the word into its high and low byte: 0x2303 becomes 0x23 and 0x03, and the nibble
        // 2 gives the second voltage its decimals.
        const DecimalWord word{c.decimalWord >> 8, c.decimalWord & 0xFF};
        // The decoder has written the reply's decimals into the catalogue.
        const RegisterValue value =
            registerValue(c.d, c.value, word, decimalsOfEntry(catalogue.decimalsOf(c.d + 1)));
        const ScaledValue scaled = value.scaled();
        EXPECT_EQ(scaled, c.scaled) << c.what;
        // -0.0 and 0.0 compare equal, so the check above cannot notice a lost minus sign.
        EXPECT_EQ(std::signbit(scaled.value), std::signbit(c.scaled.value)) << c.what;
        // Column 0 is passed in because a value without decimals reuses its padded digits, as in
        // 00123V.
        EXPECT_EQ(columnOneText(value, table.cellText(c.d, 0), catalogue.unitOf(c.d + 1), catalogue.minutesWord()),
                  c.column1)
            << c.what;
        // Without decimals the text is padded, -01234A for -1234, so the plain number need not
        // occur in it.
        if (scaled.known() && scaled.decimals > 0) {
            EXPECT_NE(c.column1.find(formatScaled(scaled)), std::string::npos) << c.what;
        }
    }
}

// The reading takes its decimals from the reply's number, the table from that
// number's text as the catalogue stores it: the two must agree on every number.
TEST(RegisterScaling, ReplyDecimalsReadAlikeAsNumberAndAsText)
{
    // Besides the usual 0 to 3 there are counts that are too large, negative or fractional: both
    // routes have to turn down the same ones.
    const std::vector<double> numbers = {0.0, -0.0, 1.0, 2.0, 3.0, 4.0, 15.0, 239.0, -1.0, -3.0, 2.5};
    for (double n : numbers)
        EXPECT_EQ(decimalsOfNumber(n), decimalsOfEntry(numberToText(n))) << numberToText(n);
    // The range goes well beyond a byte on both sides. The low values lie around 16, where the
    // current's sign begins: 15 is a plain count, 19 is 3 with a minus sign.
    for (int high = -32; high < 300; ++high) {
        for (int low : {-17, -1, 0, 3, 15, 16, 19, 255}) {
            for (int d : {3, 4, 30}) {
                const auto number = replyDecimals(d, {high, low});
                const auto text = replyDecimalsText(d, {high, low});
                // Both results are dereferenced next, so an empty one has to end the test here.
                ASSERT_TRUE(number && text);
                EXPECT_EQ(decimalsOfNumber(*number), decimalsOfEntry(*text)) << d << " " << high << " " << low;
            }
        }
    }
    // Register 5, a temperature, takes no decimals from the reply, so the result is empty.
    EXPECT_FALSE(replyDecimals(5, {3, 3}));
}

TEST(RegisterScaling, PowerIsTheFigureThePanelWrites)
{
    struct Case {
        double volts, amperes;
        std::string text;
    };
    // 12.345 times -1.234 is -15.23373 and becomes -15.234. A current of -0.0 keeps its minus sign
    // in the product.
    const std::vector<Case> cases = {
        {12.345, -1.234, "-15.234"}, {0.285, 1.0, "0.285"},   {2.675, 1.0, "2.675"},
        {12.3, -0.0, "-0.000"},      {65535.0, 65535.0, "4294836225.000"},
    };
    for (const Case& c : cases) {
        const ScaledValue power = powerOf({c.volts, 3}, {c.amperes, 3});
        EXPECT_EQ(formatScaled(power), c.text);
        // Exact equality is meant: the value has to be the rounded figure as read back from its
        // text, not the raw product with its further digits.
        EXPECT_EQ(power.value, textToNumber(c.text)) << c.text;
    }
}

} // namespace
