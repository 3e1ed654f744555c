#include "recording/csv_format.h"

#include <algorithm>
#include <charconv>  // std::to_chars: locale-independent
#include <cstdio>
#include <ctime>  // localtime_r

namespace meter::recording {

namespace {

// Floor division, so that an instant before 1970 still has 0..999 milliseconds.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void appendInt(std::string& out, std::int64_t n)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

// The values in column order; the time, the instant and the address come first.
std::array<const registers::ScaledValue*, 8> valuesOf(const Reading& r)
{
    return {&r.voltage, &r.current, &r.power, &r.charge, &r.energy, &r.temperature1, &r.temperature2, &r.percent};
}

} // namespace

namespace {

std::vector<std::string> columnsOf(CsvLayout layout)
{
    std::vector<std::string> names;
    if (layout != CsvLayout::RepliesV1)
        names.emplace_back("local_time");
    if (layout == CsvLayout::Rounds) {
        names.emplace_back("time");
        names.emplace_back("unix_ms");
        for (int m = 1; m <= kCsvRoundMeters; ++m) {
            const std::string prefix = "m" + std::to_string(m) + "_";
            names.push_back(prefix + "unix_ms");
            for (std::size_t i = 3; i < kCsvValueColumns.size(); ++i)
                names.push_back(prefix + std::string(kCsvValueColumns[i]));
        }
    } else {
        for (std::string_view name : kCsvValueColumns)
            names.emplace_back(name);
        for (int d = 0; d < Reading::kRegisters; ++d)
            names.push_back({'r', static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)});
    }
    if (layout != CsvLayout::RepliesV1)
        names.emplace_back("format");
    return names;
}

constexpr std::array<CsvLayout, 3> kLayouts = {CsvLayout::RepliesV1, CsvLayout::Replies, CsvLayout::Rounds};

} // namespace

int csvFormatVersion(CsvLayout layout)
{
    return layout == CsvLayout::RepliesV1 ? 1 : 2;
}

const std::vector<std::string>& csvColumns(CsvLayout layout)
{
    static const std::vector<std::string> v1 = columnsOf(CsvLayout::RepliesV1);
    static const std::vector<std::string> replies = columnsOf(CsvLayout::Replies);
    static const std::vector<std::string> rounds = columnsOf(CsvLayout::Rounds);
    switch (layout) {
    case CsvLayout::RepliesV1:
        return v1;
    case CsvLayout::Replies:
        break;
    case CsvLayout::Rounds:
        return rounds;
    }
    return replies;
}

int csvColumnIndex(CsvLayout layout, std::string_view name)
{
    const auto& names = csvColumns(layout);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

std::optional<CsvLayout> csvLayoutOf(std::string_view headerLine)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (headerLine.starts_with(kByteOrderMark))
        headerLine.remove_prefix(kByteOrderMark.size());
    for (CsvLayout layout : kLayouts) {
        std::string header = csvHeader(layout);
        header.resize(header.size() - 2);
        if (headerLine == header)
            return layout;
    }
    return std::nullopt;
}

bool isCsvHeader(std::string_view firstLine)
{
    return csvLayoutOf(firstLine).has_value();
}

std::string csvHeader(CsvLayout layout)
{
    std::string out;
    for (const std::string& name : csvColumns(layout)) {
        if (!out.empty())
            out += ',';
        out += name;
    }
    out += "\r\n";
    return out;
}

std::string csvRow(const Reading& reading, CsvLayout layout)
{
    if (layout == CsvLayout::Rounds)
        return csvRoundRow(meter::recording::RotationRound{{reading}});
    // No field can hold a comma, a quote or a line break, so none is quoted.
    std::string out;
    out.reserve(300);
    if (layout == CsvLayout::Replies) {
        out += spreadsheetLocalTime(reading.unixMs);
        out += ',';
    }
    out += isoLocalTime(reading.unixMs);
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
    if (layout == CsvLayout::Replies) {
        out += ',';
        appendInt(out, csvFormatVersion(layout));
    }
    out += "\r\n";
    return out;
}

std::string csvRoundRow(const meter::recording::RotationRound& round)
{
    std::int64_t instant = 0;
    for (const Reading& r : round.readings)
        instant = std::max(instant, r.unixMs);
    std::string out = spreadsheetLocalTime(instant);
    out.reserve(400);
    out += ',';
    out += isoLocalTime(instant);
    out += ',';
    appendInt(out, instant);
    for (int m = 1; m <= kCsvRoundMeters; ++m) {
        const Reading* r = round.reading(m);
        out += ',';
        if (r != nullptr)
            appendInt(out, r->unixMs);
        for (std::size_t i = 0; i < 8; ++i) {
            out += ',';
            if (r != nullptr)
                out += formatScaled(*valuesOf(*r)[i]);
        }
    }
    out += ',';
    appendInt(out, csvFormatVersion(CsvLayout::Rounds));
    out += "\r\n";
    return out;
}

std::string jsonLine(const Reading& reading)
{
    std::string out = "{\"local_time\":\"";
    out.reserve(560);
    out += spreadsheetLocalTime(reading.unixMs);
    out += "\",\"time\":\"";
    out += isoLocalTime(reading.unixMs);
    out += "\",\"unix_ms\":";
    appendInt(out, reading.unixMs);
    out += ",\"address\":";
    appendInt(out, reading.address);
    const auto values = valuesOf(reading);
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += ",\"";
        out += kCsvValueColumns[3 + i];
        out += "\":";
        out += values[i]->known() ? registers::formatScaled(*values[i]) : std::string("null");
    }
    for (int d = 0; d < Reading::kRegisters; ++d) {
        out += ",\"";
        out += csvColumns(CsvLayout::RepliesV1)[kCsvValueColumns.size() + static_cast<std::size_t>(d)];
        out += "\":";
        appendInt(out, reading.registers[static_cast<std::size_t>(d)]);
    }
    out += ",\"format\":";
    appendInt(out, csvFormatVersion(CsvLayout::Replies));
    out += "}\n";
    return out;
}

bool isJsonLinesFile(std::string_view firstLine)
{
    // Either format's lines: the first had the ISO time first.
    return (firstLine.starts_with("{\"local_time\":\"") || firstLine.starts_with("{\"time\":\"")) &&
           firstLine.ends_with("}");
}

namespace {

bool localTimeOf(std::int64_t unixMs, std::tm& local, int& millis)
{
    const std::int64_t seconds = floorDiv(unixMs, 1000);
    millis = static_cast<int>(unixMs - seconds * 1000);
    const auto t = static_cast<std::time_t>(seconds);
    return localtime_r(&t, &local) != nullptr;
}

} // namespace

std::string spreadsheetLocalTime(std::int64_t unixMs)
{
    std::tm local{};
    int millis = 0;
    if (!localTimeOf(unixMs, local, millis))
        return {};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buffer;
}

std::string isoLocalTime(std::int64_t unixMs)
{
    std::tm local{};
    int millis = 0;
    if (!localTimeOf(unixMs, local, millis))
        return {};
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                  offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return buffer;
}

} // namespace meter::recording
