// A reading as InfluxDB line protocol: tags escaped, every field a float.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/influx_line.h"
#include "recording/reading.h"

using namespace meter::logger;
using namespace meter::recording;
using namespace meter::registers;

namespace {

Reading sample()
{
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
    EXPECT_EQ(influxLine("/dev/ttyUSB0", sample()),
              "meter,port=/dev/ttyUSB0,meter=2 voltage_V=12.500,current_A=-0.250,power_W=-3.125,charge_Ah=50,"
              "energy_Wh=120,temperature1_C=23.5,temperature2_C=-4.0,percent=50 1700000000123000000\n");
}

TEST(InfluxLine, TagsAreEscapedAndUnknownValuesLeftOut)
{
    struct Case {
        std::string port;
        std::string tag;
    };
    const std::vector<Case> cases{
        {"/dev/ttyUSB0", "port=/dev/ttyUSB0,"},
        {"/dev/my port", "port=/dev/my\\ port,"},
        {"a,b=c", "port=a\\,b\\=c,"},
        {"line\nbreak", "port=line\\ break,"},
    };
    for (const Case& c : cases) {
        const std::string line = influxLine(c.port, sample());
        EXPECT_NE(line.find(c.tag), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        EXPECT_EQ(line.find("i,"), std::string::npos) << "no integer field";
    }

    Reading partial = sample();
    partial.voltage.decimals = -1;
    const std::string line = influxLine("p", partial);
    EXPECT_EQ(line.find("voltage_V"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("meter,port=p,meter=2 current_A=", 0), 0u) << line;

    Reading none = sample();
    for (ScaledValue* v : {&none.voltage, &none.current, &none.power, &none.charge, &none.energy, &none.temperature1,
                           &none.temperature2, &none.percent})
        v->decimals = -1;
    EXPECT_EQ(influxLine("p", none), "") << "a point needs a field";
}

} // namespace
