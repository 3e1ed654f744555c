#include "registers/text_conversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace meter::registers;

namespace {

// "中" is E4 B8 AD: its last continuation byte is the lone byte some cases
// search for, to show that matches start only where a character starts.
constexpr const char* kZhong = "中";
constexpr const char* kLastByteOfZhong = "\xAD";

TEST(TextConversions, ToFixedTextRoundsHalvesAwayFromZero)
{
    struct Case {
        double x;
        int decimals;
        const char* text;
    };
    const std::vector<Case> cases = {
        // Stored just below a decimal half: the nudge rounds them up.
        {0.285, 2, "0.29"},
        {1.005, 2, "1.01"},
        {2.675, 2, "2.68"},
        {1.0005, 3, "1.001"},
        {2.4999999999995, 0, "3"},
        // Further below a half than the nudge reaches.
        {2.49999999, 0, "2"},
        {0.4999, 0, "0"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        // Too large for the nudge to register: an exact half still rounds up.
        {1048576.5, 0, "1048577"},
        {-1048576.5, 0, "-1048577"},
        {12.345 * 1.234, 3, "15.234"},
        {52.345 * -1.234, 3, "-64.594"},
        {1234 * -1.234, 3, "-1522.756"},
        {771, 0, "771"},
        {12345, 0, "12345"},
        {0, 0, "0"},
        {1.5, 2, "1.50"},
        {0, 2, "0.00"},
        {0, 3, "0.000"},
        {12.345, 3, "12.345"},
        {10 / 10.0, 1, "1.0"},
        {5 / 1000.0, 3, "0.005"},
        {12300 / 1000.0, 3, "12.300"},
        {65535 / 100.0, 2, "655.35"},
        // A negative value that rounds to zero keeps its sign.
        {-0.0004, 3, "-0.000"},
        {0.0 * -1.0, 3, "-0.000"},
        {-0.0, 0, "-0"},
        {-1.25, 1, "-1.3"},
        {100.0, 2, "100.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toFixedText(c.x, c.decimals), c.text) << c.x << " with " << c.decimals << " decimals";
}

TEST(TextConversions, ToFixedTextShowsEveryRegisterValueDigitForDigit)
{
    // What the table relies on: v / 10^n prints as v's digits with the point
    // set n places from the right, for every 16-bit v.
    for (int n = 1; n <= 3; ++n) {
        const double scale = n == 1 ? 10.0 : (n == 2 ? 100.0 : 1000.0);
        for (int v = 0; v <= 65535; ++v) {
            std::string digits = std::to_string(v);
            if (digits.size() <= static_cast<std::size_t>(n))
                digits.insert(0, static_cast<std::size_t>(n) + 1 - digits.size(), '0');
            digits.insert(digits.size() - static_cast<std::size_t>(n), 1, '.');
            const std::string shown = toFixedText(v / scale, n);
            if (shown != digits) {
                ADD_FAILURE() << v << " / " << scale << " shows " << shown << ", expected " << digits;
                return;
            }
        }
    }
}

TEST(TextConversions, NumberToTextIsThirteenSignificantDigits)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {4.0, "4"},
        {-3.0, "-3"},
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {0.5, "0.5"},
        {1234.5, "1234.5"},
        {1.0 / 3.0, "0.3333333333333"},
        {2.0 / 3.0, "0.6666666666667"},
        {0.1 + 0.2, "0.3"},
        {235.0, "235"},
        {4096.0 - 4096.0, "0"},
        {4100.0 - 4096.0, "4"},
        {65535.0, "65535"},
        {1234567890123.0, "1234567890123"},
    };
    for (const auto& [x, text] : cases)
        EXPECT_EQ(numberToText(x), text) << text;
}

TEST(TextConversions, IntegersToText)
{
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(255), "255");
    EXPECT_EQ(intToText(-1), "-1");
    EXPECT_EQ(intToText(INT_MIN), "-2147483648");

    const std::vector<std::pair<std::int32_t, const char*>> hex = {
        {0, "0"},           {9, "9"},
        {10, "A"},          {34, "22"},
        {255, "FF"},        {0xABCDEF, "ABCDEF"},
        {-1, "FFFFFFFF"},   {INT_MAX, "7FFFFFFF"},
        {INT_MIN, "80000000"},
    };
    for (const auto& [n, text] : hex)
        EXPECT_EQ(toHexText(n), text) << n;
}

TEST(TextConversions, TextToIntReadsLeadingDigitsAndWraps)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"12", 12},
        {"00012", 12},
        {"00123", 123},
        {" -7", -7},
        {"+5", 5},
        {"12.7", 12},
        {"12abc", 12},
        {"1e3", 1},
        {"0x1F", 0},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"+-5", 0},
        {" \t\n\v\f\r9", 9},
        {"１２", 12},
        {"－５", -5},
        {"＋５", 5},
        {"\xE3\x80\x80" "3", 3}, // ideographic space
        {"4294967297", 1},
        {"2147483648", INT_MIN},
        {"-2147483648", INT_MIN},
        {"99999999999", 1215752191},
        {"-4294967295", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(textToInt(text), value) << '\'' << text << '\'';
}

TEST(TextConversions, TextToNumberReadsTheLongestNumberPrefix)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"3", 3.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"2.", 2.0},
        {" -12.345", -12.345},
        {"+.5e1", 5.0},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1d3", 1000.0},
        {"1D3", 1000.0},
        {"1e-2", 0.01},
        {"1d+2", 100.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1ex", 1.0},
        {"1e3.5", 1000.0},
        {"1..2", 1.0},
        {"12.345V", 12.345},
        {"-1.234", -1.234},
        {"01234", 1234.0},
        {"１．５", 1.5},
        {"１ｅ３", 1000.0},
        {"\xE3\x80\x80" "7", 7.0},
        {"abc", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"-.e1", 0.0},
        {"", 0.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(textToNumber(text), value) << '\'' << text << '\'';

    EXPECT_TRUE(std::signbit(textToNumber("-0")));
    EXPECT_EQ(textToNumber("1e400"), HUGE_VAL);
    EXPECT_EQ(textToNumber("-1e400"), -HUGE_VAL);
    EXPECT_EQ(textToNumber("1e-400"), 0.0);
}

TEST(TextConversions, ParsersStopAtTheEndOfTheirText)
{
    // Views into longer texts: the digits beyond the view must not count.
    const std::string backing = "12345e5";
    const std::string_view all = backing;
    EXPECT_EQ(textToInt(all.substr(0, 2)), 12);
    EXPECT_DOUBLE_EQ(textToNumber(all.substr(0, 2)), 12.0);
    EXPECT_DOUBLE_EQ(textToNumber(all.substr(0, 6)), 12345.0); // "12345e": no exponent digits
    EXPECT_DOUBLE_EQ(textToNumber(all.substr(0, 7)), 1234500000.0);
}

TEST(TextConversions, FoldFullWidthFoldsTheListedCharactersOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"０１２３４５６７８９", "0123456789"},
        {"！", "!"},                  // U+FF01, first of the folded range
        {"｝", "}"},                  // U+FF5D, its last
        {"＋－．", "+-."},
        {"Ａｚ", "Az"},
        {"＄", "＄"},                 // U+FF04 stays
        {"～", "~"},
        {"￣", "~"},
        {"￥", "$"},
        {"\xE3\x80\x80", " "},        // ideographic space
        {"☆★", "**"},
        {"\xEF\xBC\x80", "\xEF\xBC\x80"}, // U+FF00, just below the range
        {"｟", "｟"},                 // U+FF5F, just above it
        {"℃分中", "℃分中"},
        {"😀", "😀"},
        {"12.5V", "12.5V"},
        {"", ""},
        // A sequence cut short by the end of the text is dropped ...
        {"1\xEF\xBC", "1"},
        {"1\xC3", "1"},
        // ... a broken one inside the text, or a stray byte, is kept.
        {"\xEF" "1", "\xEF" "1"},
        {"\x80" "1", "\x80" "1"},
        {"１\x80", "1\x80"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(foldFullWidth(text), folded) << '\'' << text << '\'';
}

TEST(TextConversions, SplitText)
{
    struct Case {
        std::string text, sep;
        std::vector<std::string> members;
    };
    const std::vector<Case> cases = {
        {"0//0//2", "//", {"0", "0", "2"}},
        {"//V//A", "//", {"", "V", "A"}},
        {"a////b", "//", {"a", "", "b"}},
        {"a//", "//", {"a"}},
        {"//", "//", {""}},
        {"///", "//", {"", "/"}},
        {"a/", "//", {"a/"}},
        {"", "//", {}},
        {"a,b", "//", {"a,b"}},
        {"1,3,70", ",", {"1", "3", "70"}},
        {"a,,b,", ",", {"a", "", "b"}},
        {"℃//秒//", "//", {"℃", "秒"}},
        {"1分0秒", "分", {"1", "0秒"}},
        // Matches start only where a character starts.
        {kZhong, kLastByteOfZhong, {kZhong}},
        {std::string(kZhong) + kLastByteOfZhong + kZhong, kLastByteOfZhong, {kZhong, kZhong}},
        // A broken lead byte does not swallow the separator after it.
        {"\xE4,,", ",", {"\xE4", ""}},
        // A sequence cut short by the end stops the scan: its bytes are not
        // searched, and stay in the last member.
        {"\xF0\xB8\xAD", "\xB8\xAD", {"\xF0\xB8\xAD"}},
        {"a,\xE4\xB8", ",", {"a", "\xE4\xB8"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitText(c.text, c.sep), c.members) << '\'' << c.text << "' at '" << c.sep << '\'';
}

TEST(TextConversions, ReplaceAll)
{
    struct Case {
        std::string text, search, replacement, result;
    };
    const std::vector<Case> cases = {
        {"12.345V", "V", "", "12.345"},
        {"-1.234A", "A", "", "-1.234"},
        {"vV", "V", "", "v"},
        {"VVV", "V", "", ""},
        {"", "V", "x", ""},
        {"abc", "", "x", "abc"},
        {"AAA", "AA", "b", "bA"},      // matches do not overlap
        {"aXa", "a", "aa", "aaXaa"},   // the replacement is not searched again
        {"1分0秒", "分", ":", "1:0秒"},
        {std::string(kZhong) + "A", "A", "", kZhong},
        // The last byte of "中" followed by 'A' is no match: it is not a character start.
        {std::string(kZhong) + "A", std::string(kLastByteOfZhong) + "A", "", std::string(kZhong) + "A"},
        {"\xE4" "A", "A", "", "\xE4"}, // a broken lead byte does not swallow 'A'
        // A sequence cut short by the end is dropped once the scan reaches it;
        // bytes fewer than the search text are copied as they are.
        {"12.3\xE4\xB8", "V", "", "12.3"},
        {"x\xE4", "VV", "", "x\xE4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceAll(c.text, c.search, c.replacement), c.result)
            << '\'' << c.text << "' '" << c.search << "' -> '" << c.replacement << '\'';
}

TEST(TextConversions, LengthConcatAndCompare)
{
    EXPECT_EQ(textLength("12345"), 5);
    EXPECT_EQ(textLength("分"), 3); // bytes, not characters
    EXPECT_EQ(textLength(""), 0);

    EXPECT_EQ(concatText(std::string("+"), std::string(""), std::string("23.5"), "℃"), "+23.5℃");

    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"0", "0", 0},
        {"1", "0", 1},
        {"0", "1", -1},
        {"", "0", -1},
        {"0", "", 1},
        {"", "", 0},
        {"0", "00", -1},
        {"\xE8", "a", 1}, // bytes compare unsigned
        {"联机", "联机", 0},
        {"联机", "断开", 1},
    };
    for (const auto& [a, b, result] : cases)
        EXPECT_EQ(compareText(a, b), result) << '\'' << a << "' vs '" << b << '\'';
}

TEST(TextConversions, WholeNumbersFromDoubles)
{
    const std::vector<std::pair<double, std::int32_t>> floors = {
        {2.9999999999995, 3},
        {2.9999999, 2},
        {15.9999999999999, 16},
        {3.0, 3},
        {0.0, 0},
        {300 / 256.0, 1},
        {65535 / 256.0, 255},
        {255 / 16.0, 15},
        {-0.5, -1},
        {-2.9999999999995, -3}, // no nudge below zero
        {4294967297.0, 1},      // keeps the low 32 bits
    };
    for (const auto& [x, value] : floors)
        EXPECT_EQ(floorToInt(x), value) << x;

    const std::vector<std::pair<double, std::int64_t>> truncs = {
        {1.5 * 1000, 1500},
        {2.9, 2},
        {-2.9, -2},
        {125 / 60.0, 2},
        {4294967297.0, 4294967297},
        {-0.5, 0},
    };
    for (const auto& [x, value] : truncs)
        EXPECT_EQ(truncToInt(x), value) << x;

    const std::vector<std::tuple<double, double, double>> remainders = {
        {300, 256, 44}, {125, 60, 5}, {8, 16, 8}, {-7, 3, -1}, {0, 60, 0}, {59, 60, 59}, {771, 16, 3},
    };
    for (const auto& [x, y, r] : remainders)
        EXPECT_EQ(remainderOf(x, y), r) << x << " by " << y;
}

} // namespace
