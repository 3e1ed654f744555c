// A reading as InfluxDB line protocol: tags escaped, every field a float.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "logger/influx_line.h"
#include "logger/influx_stamps.h"
#include "recording/reading.h"

using namespace meter::logger;
using namespace meter::recording;
using namespace meter::registers;

namespace {

// Checks the text of a line and the stamp at its end, first apart and then together. influxLine()
// turns a reading and a nanosecond stamp into one line, and InfluxStamps makes that stamp from the
// port, the address and the reading's milliseconds. It remembers earlier stamps, so the order of
// calls on one object matters. This constant is sample()'s unixMs times 1,000,000.
constexpr std::int64_t kSampleNs = 1'700'000'000'123'000'000;

Reading sample()
{
    // The second number of each pair is the count of decimals printed: {12.5, 3} becomes 12.500
    // and {50, 0} becomes 50.
    Reading r;
    r.unixMs = 1'700'000'000'123;
    r.address = 2;
    r.voltage = {12.5, 3};
    r.current = {-0.25, 3};
    r.power = {-3.125, 3};
    r.charge = {50, 0};
    r.energy = {120, 0};
    r.temperature1 = {23.5, 1};
    r.temperature2 = {-4, 1};
    r.percent = {50, 0};
    return r;
}

TEST(InfluxLine, AReadingIsOneLineWithItsTagsFieldsAndNanoseconds)
{
    EXPECT_EQ(influxLine("/dev/ttyUSB0", sample(), kSampleNs),
              "meter,port=/dev/ttyUSB0,meter=2 voltage_V=12.500,current_A=-0.250,power_W=-3.125,charge_Ah=50,"
              "energy_Wh=120,temperature1_C=23.5,temperature2_C=-4.0,percent=50 1700000000123000000\n");
}

TEST(InfluxLine, TagsAreEscapedAndUnknownValuesLeftOut)
{
    struct Case {
        std::string port;
        std::string tag;
    };
    // Space, comma and equals sign separate the parts of a line, so inside a tag they need a
    // backslash. A line break would end the point early; it becomes an escaped space.
    const std::vector<Case> cases{
        {"/dev/ttyUSB0", "port=/dev/ttyUSB0,"},
        {"/dev/my port", "port=/dev/my\\ port,"},
        {"a,b=c", "port=a\\,b\\=c,"},
        {"line\nbreak", "port=line\\ break,"},
    };
    for (const Case& c : cases) {
        const std::string line = influxLine(c.port, sample(), kSampleNs);
        EXPECT_NE(line.find(c.tag), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        EXPECT_EQ(line.find("i,"), std::string::npos) << "no integer field";
    }

    Reading partial = sample();
    // Negative decimals mark a value as unknown, and its field is left out whatever the value
    // holds.
    partial.voltage.decimals = -1;
    const std::string line = influxLine("p", partial, kSampleNs);
    EXPECT_EQ(line.find("voltage_V"), std::string::npos) << line;
    // rfind() from position 0 tests the start of the line: with the first field gone, no stray
    // comma may stand before current_A.
    EXPECT_EQ(line.rfind("meter,port=p,meter=2 current_A=", 0), 0u) << line;

    Reading none = sample();
    for (ScaledValue* v : {&none.voltage, &none.current, &none.power, &none.charge, &none.energy, &none.temperature1,
                           &none.temperature2, &none.percent})
        v->decimals = -1;
    EXPECT_EQ(influxLine("p", none, kSampleNs), "") << "a point needs a field";
}

// InfluxDB keeps one point per series and instant: readings of a meter
// within one millisecond must not overwrite each other.
TEST(InfluxStamps, ReadingsOfOneMeterWithinAMillisecondStayDistinctAndInOrder)
{
    struct Step {
        const char* port;
        int address;
        std::int64_t unixMs;
        std::int64_t stampNs;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    constexpr std::int64_t ms = 1'700'000'000'123;
    constexpr std::int64_t ns = ms * 1'000'000;
    // A reading in the same millisecond as the one before it in its series gets the last stamp
    // plus one: ns, ns + 1, ns + 2. The next millisecond starts at ns + 1,000,000, well past
    // those. A clock 5000 ms back gives ns - 5,000,000,000 at once, and counting goes on from
    // there.
    const std::vector<Case> cases{
        {"one a millisecond: the milliseconds in nanoseconds",
         {{"a", 1, ms, ns}, {"a", 1, ms + 1, ns + 1'000'000}, {"a", 1, ms + 87, ns + 87'000'000}}},
        {"three in one millisecond, then the next",
         {{"a", 1, ms, ns}, {"a", 1, ms, ns + 1}, {"a", 1, ms, ns + 2}, {"a", 1, ms + 1, ns + 1'000'000}}},
        {"other meters and lines are series of their own",
         {{"a", 1, ms, ns}, {"a", 2, ms, ns}, {"b", 1, ms, ns}, {"a", 1, ms, ns + 1}, {"b", 1, ms, ns + 1}}},
        {"a clock set back is followed, not held",
         {{"a", 1, ms, ns}, {"a", 1, ms - 5000, ns - 5'000'000'000}, {"a", 1, ms - 5000, ns - 5'000'000'000 + 1}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, since stamps left from another case would shift the expected
        // ones.
        InfluxStamps stamps;
        for (const Step& s : c.steps)
            EXPECT_EQ(stamps.stampNs(s.port, s.address, s.unixMs), s.stampNs) << c.name;
    }
}

TEST(InfluxStamps, TwoReadingsInOneMillisecondGiveTwoPoints)
{
    InfluxStamps stamps;
    // A set, as equal stamps would collapse into one entry, just as the database would keep one
    // point.
    std::set<std::string> points;
    for (int i = 0; i < 2; ++i) {
        Reading r = sample();
        r.voltage.value += i;
        const std::string line = influxLine("/dev/ttyUSB0", r, stamps.stampNs("/dev/ttyUSB0", r.address, r.unixMs));
        points.insert(line.substr(line.rfind(' ') + 1)); // the series is the same: only the time tells them apart
    }
    EXPECT_EQ(points, (std::set<std::string>{"1700000000123000000\n", "1700000000123000001\n"}));
}

} // namespace
