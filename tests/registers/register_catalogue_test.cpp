/*
 * Pins down the built-in register texts and the way a RegisterCatalogue hands them out. One test
 * splits the raw lists; the others ask a catalogue, which answers with empty texts until
 * loadDefaults or loadCatalogue has filled it. Entries count from 1, so register address 0 is
 * entry 1 and the loops print b - 1 as the address. The language test holds a switched catalogue
 * against an untouched one, to tell the words that change from the numbers that have to survive.
 */
#include "registers/register_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "registers/catalogue_texts.h"

using namespace meter::registers;

namespace {

// The lists are read by one shared index, so a text with one part too many or too few pairs units,
// remarks and limits of different registers. Empty parts count too: several units are empty and
// still have to take up a place among the 35.
TEST(RegisterCatalogue, EveryDesignTimeTextHoldsThirtyFiveEntries)
{
    for (const char* text : {kDecimalsText, kUnitsText, kMaximaText, kRemarksText, kUnitsTextEnglish, kRemarksTextEnglish})
        EXPECT_EQ(splitText(text, "//").size(), 35u) << text;
}

TEST(RegisterCatalogue, DefaultsInRegisterOrder)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();

    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b) {
        // Each remark names its own register: a lost or doubled separator
        // shifts every remark after it.
        char address[16];
        // Two ideographs of three bytes and seven ASCII characters make 13 bytes, 14 with the
        // terminator, so 16 are enough. Entry 27 expects 001AH.
        std::snprintf(address, sizeof address, "地址:%04XH ", b - 1);
        // rfind from position 0 can match at the very start or not at all, which makes this a
        // starts-with test.
        EXPECT_EQ(catalogue.remarkOf(b).rfind(address, 0), 0u) << "remark " << b << ": " << catalogue.remarkOf(b);
        // A slash left inside a remark points to a separator that was cut in the wrong place, such
        // as three slashes in a row.
        EXPECT_EQ(catalogue.remarkOf(b).find('/'), std::string::npos) << "remark " << b;

        const std::string& decimals = catalogue.decimalsOf(b);
        // Four decimals would already leave column 1 of the table empty, as the decoder tests
        // show, so no default may go beyond 3.
        EXPECT_TRUE(decimals == "0" || decimals == "1" || decimals == "2" || decimals == "3") << "decimals " << b;
        const std::string& maximum = catalogue.maximumOf(b);
        EXPECT_FALSE(maximum.empty()) << "maximum " << b;
        // The round trip holds only for plain decimal spelling: a padded "050" would not come back
        // as it was.
        EXPECT_EQ(intToText(textToInt(maximum)), maximum) << "maximum " << b;
    }

    // Units and maxima name no register, unlike the remarks, so fixed entries from both ends and
    // the middle have to reveal a list that has 35 parts in shifted places.
    EXPECT_EQ(catalogue.unitOf(1), "");
    EXPECT_EQ(catalogue.unitOf(2), "");
    EXPECT_EQ(catalogue.unitOf(3), "");
    EXPECT_EQ(catalogue.unitOf(4), "V");
    EXPECT_EQ(catalogue.unitOf(6), "℃");
    EXPECT_EQ(catalogue.unitOf(21), "秒");
    EXPECT_EQ(catalogue.unitOf(24), "");
    EXPECT_EQ(catalogue.unitOf(27), "mV");
    EXPECT_EQ(catalogue.unitOf(35), "次");
    EXPECT_EQ(catalogue.maximumOf(1), "50");
    EXPECT_EQ(catalogue.maximumOf(26), "200");
    EXPECT_EQ(catalogue.maximumOf(28), "5");
    EXPECT_EQ(catalogue.maximumOf(35), "65535");
    EXPECT_EQ(catalogue.decimalsOf(4), "2");
    EXPECT_EQ(catalogue.decimalsOf(31), "1");
    EXPECT_EQ(catalogue.remarkOf(3), "地址:0002H 高位：电压小数位 低位：电流正负及小数位");
    EXPECT_EQ(catalogue.remarkOf(27), "地址:001AH 线损补偿参数1A补偿***.**mV 2位小数");
    EXPECT_EQ(catalogue.remarkOf(35).rfind("地址:0022H", 0), 0u);
}

TEST(RegisterCatalogue, IndexesOutsideTheListsGiveEmptyTexts)
{
    RegisterCatalogue catalogue;
    EXPECT_EQ(catalogue.remarkOf(1), ""); // nothing loaded yet
    catalogue.loadDefaults();
    // 0 is a valid register address but no entry number; 36 is the first number past the end.
    for (int b : {0, -1, 36, 1000}) {
        EXPECT_EQ(catalogue.decimalsOf(b), "") << b;
        EXPECT_EQ(catalogue.unitOf(b), "") << b;
        EXPECT_EQ(catalogue.remarkOf(b), "") << b;
        EXPECT_EQ(catalogue.maximumOf(b), "") << b;
    }
}

TEST(RegisterCatalogue, SetDecimalsReplacesOneEntry)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    catalogue.setDecimals(4, "3");
    // The text is stored as given, with no limit on its value: 239 is what the decoder writes for
    // a current byte of 0xFF.
    catalogue.setDecimals(5, "239");
    catalogue.setDecimals(0, "9");
    // A write past the end must not lengthen the list; entry 36 still reads empty below.
    catalogue.setDecimals(36, "9");
    EXPECT_EQ(catalogue.decimalsOf(3), "0");
    EXPECT_EQ(catalogue.decimalsOf(4), "3");
    EXPECT_EQ(catalogue.decimalsOf(5), "239");
    EXPECT_EQ(catalogue.decimalsOf(6), "1");
    EXPECT_EQ(catalogue.decimalsOf(36), "");
}

TEST(RegisterCatalogue, LoadCatalogueReplacesAllFourLists)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    // The unit list opens with a separator, so its first entry is empty and "A" is the second.
    // Entry 3 had a default remark and reads empty afterwards: the short lists replace the long
    // ones instead of lying over them.
    catalogue.loadCatalogue("1//2", "//A", "first//second", "9//8");
    EXPECT_EQ(catalogue.decimalsOf(2), "2");
    EXPECT_EQ(catalogue.unitOf(1), "");
    EXPECT_EQ(catalogue.unitOf(2), "A");
    EXPECT_EQ(catalogue.remarkOf(1), "first");
    EXPECT_EQ(catalogue.maximumOf(2), "8");
    EXPECT_EQ(catalogue.remarkOf(3), "");
}

// The loop variable is unsigned because a signed char would make these bytes negative and the
// range test would never match. Continuation bytes lie between 0x80 and 0xBF, so they cannot be
// mistaken for a lead byte in the range.
bool holdsChinese(const std::string& text)
{
    // Every CJK ideograph and full-width punctuation mark starts with one of
    // these UTF-8 lead bytes (U+3000 to U+FFFF); ℃ (U+2103) does not.
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xEF)
            return true;
    return false;
}

TEST(RegisterCatalogue, EnglishReplacesTheWordsAndKeepsTheNumbers)
{
    RegisterCatalogue chinese;
    chinese.loadDefaults();
    RegisterCatalogue english;
    english.loadDefaults();
    english.setDecimals(4, "3"); // as a reply leaves it
    english.setLanguage(TextLanguage::English);
    EXPECT_EQ(english.language(), TextLanguage::English);

    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b) {
        char address[16];
        std::snprintf(address, sizeof address, "Addr:%04XH ", b - 1);
        const std::string& remark = english.remarkOf(b);
        EXPECT_EQ(remark.rfind(address, 0), 0u) << "remark " << b << ": " << remark;
        EXPECT_FALSE(holdsChinese(remark)) << "remark " << b << ": " << remark;
        EXPECT_EQ(remark.find('/'), std::string::npos) << "remark " << b;
        EXPECT_FALSE(holdsChinese(english.unitOf(b))) << "unit " << b;
        // A unit that is a symbol stays the same symbol.
        if (!holdsChinese(chinese.unitOf(b))) {
            EXPECT_EQ(english.unitOf(b), chinese.unitOf(b)) << "unit " << b;
        }
        EXPECT_EQ(english.maximumOf(b), chinese.maximumOf(b)) << "maximum " << b;
        // Entry 4 was set to "3" above while the untouched catalogue still has "2", so it is
        // checked by itself after the loop.
        if (b != 4) {
            EXPECT_EQ(english.decimalsOf(b), chinese.decimalsOf(b)) << "decimals " << b;
        }
    }
    EXPECT_EQ(english.decimalsOf(4), "3"); // a language change is no reload
    EXPECT_EQ(english.unitOf(21), "s");
    EXPECT_EQ(english.minutesWord(), "min");
    EXPECT_EQ(chinese.minutesWord(), "分");

    // And back: the Chinese texts byte for byte.
    english.setLanguage(TextLanguage::Chinese);
    // The other catalogue never left Chinese and serves as the reference for the way back.
    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b) {
        EXPECT_EQ(english.remarkOf(b), chinese.remarkOf(b)) << "remark " << b;
        EXPECT_EQ(english.unitOf(b), chinese.unitOf(b)) << "unit " << b;
    }
    EXPECT_EQ(english.minutesWord(), "分");
}

} // namespace
