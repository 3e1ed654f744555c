/*
 * Builds a line of text from a reading: port and address as tags, then each known value from a
 * fixed table as a field, then the time stamp. A reading without a known value gives an empty
 * string, which callers must expect.
 */
#include "logger/influx_line.h"

#include <array>
#include <charconv>

#include "recording/reading.h"

namespace meter::logger {

namespace {

// Pairs a field's key with a pointer to the member that holds its value, so one loop serves them
// all; table order is output order.
struct Field {
    const char* key;
    registers::ScaledValue recording::Reading::*value;
};

constexpr std::array<Field, 8> kFields{{
    {"voltage_V", &recording::Reading::voltage},
    {"current_A", &recording::Reading::current},
    {"power_W", &recording::Reading::power},
    {"charge_Ah", &recording::Reading::charge},
    {"energy_Wh", &recording::Reading::energy},
    {"temperature1_C", &recording::Reading::temperature1},
    {"temperature2_C", &recording::Reading::temperature2},
    {"percent", &recording::Reading::percent},
}};

} // namespace

std::string influxTag(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // A line break would end the line: it cannot be escaped, only replaced.
        if (c == '\n' || c == '\r')
            c = ' ';
        if (c == ',' || c == '=' || c == ' ')
            out += '\\';
        out += c;
    }
    return out;
}

std::string influxLine(std::string_view port, const recording::Reading& reading, std::int64_t stampNs)
{
    std::string line = "meter,port=" + influxTag(port) + ",meter=" + std::to_string(reading.address) + ' ';
    // Still true after the loop when no value was known, so it also decides whether there is a
    // line.
    bool first = true;
    for (const Field& f : kFields) {
        const registers::ScaledValue& v = reading.*f.value;
        if (!v.known())
            continue;
        if (!first)
            line += ',';
        first = false;
        line += f.key;
        line += '=';
        line += registers::formatScaled(v);
    }
    if (first)
        return {}; // no field at all: the line protocol has no point without one
    line += ' ';
    char buffer[24];
    // A 64-bit number takes at most 20 characters with its sign, so 24 always suffice.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, stampNs).ptr;
    line.append(buffer, end);
    line += '\n';
    return line;
}

} // namespace meter::logger
