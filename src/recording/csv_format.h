#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recording/reading.h"

namespace meter::recording {

// The recorded file's format (docs/RECORDING.md): RFC 4180 CSV in UTF-8, one
// row per reading, and the same fields as one JSON object a line.

/// The named columns before the raw registers r00 ... r34.
inline constexpr std::array<std::string_view, 11> kCsvValueColumns = {
    "time", "unix_ms", "address", "voltage_V", "current_A", "power_W", "charge_Ah", "energy_Wh",
    "temperature1_C", "temperature2_C", "percent"};
inline constexpr int kCsvColumns = static_cast<int>(kCsvValueColumns.size()) + Reading::kRegisters;

/// The name of column `i` (0-based): a value column or "r00" ... "r34".
std::string csvColumnName(int i);

/// The header row, ending in CRLF.
std::string csvHeader();
/// One row, ending in CRLF. A value the reply gives no number for is an empty
/// field; every other value carries the decimals the meter reported.
std::string csvRow(const Reading& reading);
/// The same fields as one JSON object on one line, ending in "\n"; the time as
/// a string, an unknown value as null.
std::string jsonLine(const Reading& reading);

/// ISO 8601 local time with milliseconds and the UTC offset of that instant,
/// "2026-12-22T08:15:03.120+01:00".
std::string isoLocalTime(std::int64_t unixMs);

} // namespace meter::recording
