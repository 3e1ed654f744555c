#include "registers/register_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "registers/catalogue_texts.h"

namespace {

TEST(RegisterCatalogue, EveryDesignTimeTextHoldsThirtyFiveEntries)
{
    for (const char* text : {kDecimalsText, kUnitsText, kMaximaText, kRemarksText})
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
        std::snprintf(address, sizeof address, "地址:%04XH ", b - 1);
        EXPECT_EQ(catalogue.remarkOf(b).rfind(address, 0), 0u) << "remark " << b << ": " << catalogue.remarkOf(b);
        EXPECT_EQ(catalogue.remarkOf(b).find('/'), std::string::npos) << "remark " << b;

        const std::string& decimals = catalogue.decimalsOf(b);
        EXPECT_TRUE(decimals == "0" || decimals == "1" || decimals == "2" || decimals == "3") << "decimals " << b;
        const std::string& maximum = catalogue.maximumOf(b);
        EXPECT_FALSE(maximum.empty()) << "maximum " << b;
        EXPECT_EQ(intToText(textToInt(maximum)), maximum) << "maximum " << b;
    }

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
    catalogue.setDecimals(5, "239");
    catalogue.setDecimals(0, "9");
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
    catalogue.loadCatalogue("1//2", "//A", "first//second", "9//8");
    EXPECT_EQ(catalogue.decimalsOf(2), "2");
    EXPECT_EQ(catalogue.unitOf(1), "");
    EXPECT_EQ(catalogue.unitOf(2), "A");
    EXPECT_EQ(catalogue.remarkOf(1), "first");
    EXPECT_EQ(catalogue.maximumOf(2), "8");
    EXPECT_EQ(catalogue.remarkOf(3), "");
}

} // namespace
