#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace meter::recording { struct Reading; }

namespace meter::logger {

/// A reading as one line of InfluxDB's line protocol, ending in '\n':
///   meter,port=/dev/ttyUSB0,meter=1 voltage_V=12.34,current_A=-0.5,… 1700000000123000000
/// The field keys are the recording's JSON keys; every field is a float
/// (never the integer form, so that a value that happens to be whole cannot
/// clash with the field's type in the database); a value the reply does not
/// give is left out. The time is `stampNs` (InfluxStamps), in nanoseconds,
/// InfluxDB's default precision.
std::string influxLine(std::string_view port, const recording::Reading& reading, std::int64_t stampNs);

/// A tag key or value with ',', '=' and ' ' escaped, as the line protocol asks.
std::string influxTag(std::string_view text);

} // namespace meter::logger
