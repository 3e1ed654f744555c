/*
 * Checks the exact text that csvHeader, csvRow, jsonLine and isoLocalTime produce. The readings
 * come from a built frame or are filled in by hand, and the row is split by fieldsOf so that
 * columns can be compared one by one. The time field is local time, so tests that print it first
 * fix the zone with TimeZone. Zone and global locale belong to the whole process, which is why
 * both are put back afterwards.
 */
#include "recording/csv_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "recording/reading_from_frame.h"

using namespace meter::recording;

namespace {

// Sets TZ for the test's lifetime and puts the previous one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // Copied into a string before setenv, which may overwrite or free the text getenv points
        // to.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ now; localtime_r, unlike localtime, need not look
        // at it again.
        tzset();
    }
    ~TimeZone()
    {
        // A TZ that was unset must be unset again: an empty value is a setting of its own.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, perhaps in the middle of another test.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

constexpr std::int64_t kWinterMorning = 1797923703120; // 2026-12-22 07:15:03.120 UTC

TEST(CsvFormat, HeaderNamesEveryColumnInOrder)
{
    std::string expected = "time,unix_ms,address,voltage_V,current_A,power_W,charge_Ah,energy_Wh,temperature1_C,"
                           "temperature2_C,percent";
    for (int d = 0; d < 35; ++d)
        expected += (d < 10 ? ",r0" : ",r") + std::to_string(d);
    EXPECT_EQ(csvHeader(), expected + "\r\n");
    EXPECT_EQ(kCsvColumns, 46);
}

TEST(CsvFormat, LocalTimeCarriesMillisecondsAndTheOffsetOfThatInstant)
{
    struct Case {
        const char* zone;
        std::int64_t unixMs;
        const char* text;
    };
    // The sign in a POSIX zone is the reverse of the printed offset: IST-5:30 is +05:30. The two
    // CET rows differ by summer time, so the offset has to come from the instant and not from
    // today. At -1 ms the division must round down: second -1 and 999 ms, not second 0 and -1 ms.
    const std::vector<Case> cases = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWinterMorning, "2026-12-22T08:15:03.120+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1782900000005, "2026-07-01T12:00:00.005+02:00"},
        {"EST5EDT,M3.2.0,M11.1.0", kWinterMorning, "2026-12-22T02:15:03.120-05:00"},
        {"IST-5:30", kWinterMorning, "2026-12-22T12:45:03.120+05:30"},
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const Case& c : cases) {
        TimeZone zone(c.zone);
        EXPECT_EQ(isoLocalTime(c.unixMs), c.text) << c.zone << " " << c.unixMs;
    }
}

TEST(CsvFormat, RowHoldsTheValuesWithTheirDecimalsAndTheRawRegisters)
{
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Reading r = readingFromFrame(frameOf(2, liveWords(2)), kWinterMorning, 7);
    const std::string row = csvRow(r);
    // The substr below needs two characters; a shorter row would wrap size() - 2 around.
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    const auto fields = fieldsOf(row);
    ASSERT_EQ(fields.size(), 46u);
    const std::vector<std::string> values(fields.begin(), fields.begin() + 11);
    EXPECT_EQ(values, (std::vector<std::string>{"2026-12-22T08:15:03.120+01:00", "1797923703120", "2", "12.345",
                                                "-1.234", "-15.234", "50.0", "567", "23.5", "-23.5", "87.65"}));
    // Eleven named columns come first, so r00 is field 11 and r34 is field 45, the last.
    for (int d = 0; d < 35; ++d)
        EXPECT_EQ(fields[static_cast<std::size_t>(11 + d)], std::to_string(r.registers[static_cast<std::size_t>(d)]))
            << d;
}

TEST(CsvFormat, UnknownValuesAreEmptyFieldsAndJsonNulls)
{
    TimeZone zone("UTC0");
    Reading r;
    r.unixMs = 5;
    r.address = 3;
    // The second number is the count of decimals, and -1 marks the value as unknown: the 0.0 must
    // not be printed.
    r.voltage = {0.0, -1};
    r.current = {-0.0, 3}; // a negative current of 0 keeps its sign, as the table shows it
    const auto fields = fieldsOf(csvRow(r));
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(fields[4], "-0.000");
    EXPECT_EQ(fields[5], "0");
    const std::string json = jsonLine(r);
    EXPECT_NE(json.find("\"voltage_V\":null,\"current_A\":-0.000,"), std::string::npos) << json;
}

TEST(CsvFormat, JsonLineHasTheSameNamesAndNumbers)
{
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Reading r = readingFromFrame(frameOf(1, liveWords(1)), kWinterMorning, 0);
    std::string expected = "{\"time\":\"2026-12-22T08:15:03.120+01:00\",\"unix_ms\":1797923703120,\"address\":1,"
                           "\"voltage_V\":12.345,\"current_A\":-1.234,\"power_W\":-15.234,\"charge_Ah\":50.0,"
                           "\"energy_Wh\":567,\"temperature1_C\":23.5,\"temperature2_C\":-23.5,\"percent\":87.65";
    for (int d = 0; d < 35; ++d)
        expected += std::string(",\"r") + (d < 10 ? "0" : "") + std::to_string(d) +
                    "\":" + std::to_string(r.registers[static_cast<std::size_t>(d)]);
    EXPECT_EQ(jsonLine(r), expected + "}\n");
}

// A locale whose decimal point is ',' and which groups thousands, as a German
// one would: nothing in the row may follow it.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a number that followed this locale would turn 1797923703120 into
    // 1.797.923.703.120.
    std::string do_grouping() const override { return "\3"; }
};

TEST(CsvFormat, DecimalPointIsADotUnderAnyLocale)
{
    TimeZone zone("UTC0");
    const Reading r = readingFromFrame(frameOf(1, liveWords(1)), kWinterMorning, 0);
    const std::string before = csvRow(r) + jsonLine(r);
    // The locale owns the facet and deletes it with its last copy.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string under = csvRow(r) + jsonLine(r);
    // Put back before the check, so that a failure message is not printed with the comma locale.
    std::locale::global(old);
    EXPECT_EQ(under, before);
}

} // namespace
