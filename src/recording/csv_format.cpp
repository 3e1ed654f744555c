/*
 * Writes a reading as a CSV row or as a JSON line. Both take the measured values from valuesOf,
 * whose order must match the names in kCsvValueColumns, since values and names are paired by
 * position alone. The raw registers follow, named by csvColumnName in the header row and in the
 * JSON keys alike. Both formats begin with the local time from isoLocalTime, then the instant in
 * milliseconds and the address.
 */
#include "recording/csv_format.h"

#include <charconv>  // std::to_chars: locale-independent
#include <cstdio>
#include <ctime>  // localtime_r

namespace meter::recording {

namespace {

// Floor division, so that an instant before 1970 still has 0..999 milliseconds.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates toward zero, so a negative inexact quotient is lowered by one: -1 / 1000
    // gives 0, corrected to -1, which leaves 999 milliseconds.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void appendInt(std::string& out, std::int64_t n)
{
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator,
    // so result.ptr marks the end.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

// The values in column order; the time, the instant and the address come first.
std::array<const registers::ScaledValue*, 8> valuesOf(const Reading& r)
{
    // These point into `r`, so the array must not outlive the reading.
    return {&r.voltage, &r.current, &r.power, &r.charge, &r.energy, &r.temperature1, &r.temperature2, &r.percent};
}

} // namespace

std::string csvColumnName(int i)
{
    if (i >= 0 && i < static_cast<int>(kCsvValueColumns.size()))
        return std::string(kCsvValueColumns[static_cast<std::size_t>(i)]);
    // Column 11 is r00 and column 45 is r34; an index outside the table gives an empty name.
    const int d = i - static_cast<int>(kCsvValueColumns.size());
    if (d < 0 || d >= Reading::kRegisters)
        return {};
    return {'r', static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
}

std::string csvHeader()
{
    std::string out;
    for (int i = 0; i < kCsvColumns; ++i) {
        if (i > 0)
            out += ',';
        out += csvColumnName(i);
    }
    out += "\r\n";
    return out;
}

std::string csvRow(const Reading& reading)
{
    // No field can hold a comma, a quote or a line break, so none is quoted.
    std::string out = isoLocalTime(reading.unixMs);
    out.reserve(256);
    out += ',';
    appendInt(out, reading.unixMs);
    out += ',';
    appendInt(out, reading.address);
    for (const registers::ScaledValue* v : valuesOf(reading)) {
        out += ',';
        out += registers::formatScaled(*v);
    }
    for (std::uint16_t r : reading.registers) {
        out += ',';
        appendInt(out, r);
    }
    out += "\r\n";
    return out;
}

std::string jsonLine(const Reading& reading)
{
    std::string out = "{\"time\":\"";
    out.reserve(512);
    out += isoLocalTime(reading.unixMs);
    out += "\",\"unix_ms\":";
    appendInt(out, reading.unixMs);
    out += ",\"address\":";
    appendInt(out, reading.address);
    const auto values = valuesOf(reading);
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += ",\"";
        // The first three names belong to the fields already written above, so value 0 takes name
        // 3, voltage_V.
        out += kCsvValueColumns[3 + i];
        out += "\":";
        // JSON has no empty value, so an unknown one needs an explicit null to keep the line
        // parseable.
        out += values[i]->known() ? registers::formatScaled(*values[i]) : std::string("null");
    }
    for (int d = 0; d < Reading::kRegisters; ++d) {
        out += ",\"";
        out += csvColumnName(static_cast<int>(kCsvValueColumns.size()) + d);
        out += "\":";
        appendInt(out, reading.registers[static_cast<std::size_t>(d)]);
    }
    out += "}\n";
    return out;
}

std::string isoLocalTime(std::int64_t unixMs)
{
    const std::int64_t seconds = floorDiv(unixMs, 1000);
    const auto millis = static_cast<int>(unixMs - seconds * 1000);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time whose year does not fit in std::tm cannot be converted and gives an empty text.
    if (localtime_r(&t, &local) == nullptr)
        return {};
    const long offset = local.tm_gmtoff;
    // The sign is printed on its own, so hours and minutes come from the magnitude: -12600 seconds
    // becomes -03:30.
    const long magnitude = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                  offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return buffer;
}

} // namespace meter::recording
