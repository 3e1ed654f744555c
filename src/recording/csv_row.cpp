/*
 * Converts the split fields of one CSV row into readings, or into a problem that names the first
 * bad column. Both entry points compare the field count with the layout's columns first, since all
 * later indexing depends on it. One reads a single reply with its registers, the other a round
 * with a block of columns per meter. They share strict number parsers that must consume the whole
 * field, and valuesOf, which ties the eight values to their column order.
 */
#include "recording/csv_row.h"

#include <algorithm>
#include <array>
#include <charconv>  // std::from_chars: locale-independent
#include <system_error>

#include "recording/csv_fields.h"

namespace meter::recording {

namespace {

// The range check comes from the type of `out`: from_chars fails on a number that does not fit.
// For registers this is the only range check, so their element type sets the limit. "12x" is
// refused because parsing stops before the end, but `out` then already holds 12.
template <typename Int>
bool parseInt(std::string_view t, Int& out)
{
    if (t.empty() || t[0] == '+')
        return false;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), out);
    return result.ec == std::errc() && result.ptr == t.data() + t.size();
}

constexpr std::size_t kMaxDecimals = 3;
constexpr std::size_t kMaxDigits = 13;

// "-12.345": an optional minus, digits, an optional point with digits after
// it; the decimals are the digits after the point. Empty is an unknown value.
bool parseScaled(std::string_view t, registers::ScaledValue& out)
{
    if (t.empty()) {
        // Decimals of -1 mark the value as unknown, which keeps it apart from a measured 0.
        out = {0.0, -1};
        return true;
    }
    // Checks the form by hand first, because from_chars would also take "1e3", "inf" or ".5". For
    // "-12.345" the integer digits are at 1 to 2 and decimals becomes 3; "12." and ".5" are
    // refused.
    std::size_t i = t[0] == '-' ? 1 : 0;
    const std::size_t intBegin = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    const std::size_t intEnd = i;
    if (intEnd == intBegin)
        return false;
    std::size_t decimals = 0;
    if (i < t.size() && t[i] == '.') {
        const std::size_t fracBegin = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        decimals = i - fracBegin;
        if (decimals == 0)
            return false;
    }
    // Leading zeros do not count as digits: "007.5" has 2. "1234567890.123" has 10 + 3 = 13 and
    // passes; one more integer digit is refused.
    std::size_t significant = intBegin;
    while (significant < intEnd && t[significant] == '0')
        ++significant;
    // More would not be one of ours, and would not write back as it was read.
    if (i != t.size() || decimals > kMaxDecimals || (intEnd - significant) + decimals > kMaxDigits)
        return false;
    double value = 0.0;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
    if (result.ec != std::errc() || result.ptr != t.data() + t.size())
        return false;
    // The decimals are kept beside the value, so "5.00" becomes 5.0 with 2 decimals and differs
    // from "5".
    out = {value, static_cast<int>(decimals)};
    return true;
}

CsvProblem fieldCountProblem(std::size_t count, std::size_t limit)
{
    CsvProblem p;
    p.issue = CsvIssue::FieldCount;
    p.count = count;
    p.limit = limit;
    return p;
}

/// `issue` with the column's field, name and text.
CsvProblem columnProblem(const std::vector<std::string>& fields, const std::vector<std::string>& names,
                         std::size_t column, CsvIssue issue)
{
    CsvProblem p;
    p.issue = issue;
    p.field = static_cast<int>(column) + 1;
    p.column = names[column];
    p.text = shownCsvText(fields[column]);
    return p;
}

/// The eight values of a reading, in the order of their columns.
std::array<registers::ScaledValue*, 8> valuesOf(Reading& reading)
{
    return {&reading.voltage,      &reading.current,      &reading.power,        &reading.charge,
            &reading.energy,       &reading.temperature1, &reading.temperature2, &reading.percent};
}

} // namespace

// Fills `reading` as it goes, so after a problem it may be partly written and has to be discarded,
// as CsvReader::next() does.
std::optional<CsvProblem> readingFromCsvRow(const std::vector<std::string>& fields, CsvLayout layout, Reading& reading)
{
    const std::vector<std::string>& names = csvColumns(layout);
    if (fields.size() != names.size())
        return fieldCountProblem(fields.size(), names.size());
    const auto bad = [&](int column, CsvIssue issue) {
        return columnProblem(fields, names, static_cast<std::size_t>(column), issue);
    };
    // Format 2 puts its local time in front of format 1's columns.
    const int at = layout == CsvLayout::RepliesV1 ? 0 : 1;
    if (layout == CsvLayout::Rounds)
        return std::nullopt; // read by roundFromCsvRow
    if (!parseInt(fields[static_cast<std::size_t>(at + 1)], reading.unixMs))
        return bad(at + 1, CsvIssue::NotMilliseconds);
    if (!parseInt(fields[static_cast<std::size_t>(at + 2)], reading.address) || reading.address < 0 ||
        reading.address > 255)
        return bad(at + 2, CsvIssue::NotAddress);
    reading.steadyMs = reading.unixMs;
    const std::array<registers::ScaledValue*, 8> values = valuesOf(reading);
    for (int i = 0; i < 8; ++i)
        if (!parseScaled(fields[static_cast<std::size_t>(at + 3 + i)], *values[i]))
            return bad(at + 3 + i, CsvIssue::NotValue);
    // The registers follow the columns in kCsvValueColumns, so the fixed offsets used above must
    // stay in step with that list.
    const int firstRegister = at + static_cast<int>(kCsvValueColumns.size());
    for (int d = 0; d < Reading::kRegisters; ++d) {
        const int column = firstRegister + d;
        if (!parseInt(fields[static_cast<std::size_t>(column)], reading.registers[static_cast<std::size_t>(d)]))
            return bad(column, CsvIssue::NotRegister);
    }
    // A row of another format in the middle of a file would be read wrongly.
    if (layout != CsvLayout::RepliesV1 && fields.back() != std::to_string(csvFormatVersion(layout)))
        return bad(static_cast<int>(names.size()) - 1, CsvIssue::NotThisFormat);
    return std::nullopt;
}

std::optional<CsvProblem> roundFromCsvRow(const std::vector<std::string>& fields, std::vector<Reading>& readings)
{
    const std::vector<std::string>& names = csvColumns(CsvLayout::Rounds);
    readings.clear();
    if (fields.size() != names.size())
        return fieldCountProblem(fields.size(), names.size());
    const auto bad = [&](std::size_t column, CsvIssue issue) { return columnProblem(fields, names, column, issue); };
    // Checked for its form but not kept: each reading takes the instant from its own meter's
    // block.
    std::int64_t instant = 0;
    if (!parseInt(fields[2], instant))
        return bad(2, CsvIssue::NotMilliseconds);
    constexpr std::size_t kPerMeter = 9; // its instant and 8 values
    for (int m = 0; m < kCsvRoundMeters; ++m) {
        // Meter 1 has columns 3 to 11, meter 2 columns 12 to 20, and so on; the address comes from
        // this position, not from a field.
        const std::size_t at = 3 + static_cast<std::size_t>(m) * kPerMeter;
        bool empty = true;
        for (std::size_t i = at; i < at + kPerMeter; ++i)
            empty = empty && fields[i].empty();
        // Only a block with all nine fields empty is skipped. A value without an instant is an
        // error, while an instant without values gives a reading whose values are unknown.
        if (empty)
            continue; // not read in this round
        Reading reading;
        reading.address = m + 1;
        if (!parseInt(fields[at], reading.unixMs))
            return bad(at, CsvIssue::NotMilliseconds);
        reading.steadyMs = reading.unixMs;
        const std::array<registers::ScaledValue*, 8> values = valuesOf(reading);
        for (std::size_t i = 0; i < 8; ++i)
            if (!parseScaled(fields[at + 1 + i], *values[i]))
                return bad(at + 1 + i, CsvIssue::NotValue);
        readings.push_back(reading);
    }
    if (fields.back() != std::to_string(csvFormatVersion(CsvLayout::Rounds)))
        return bad(names.size() - 1, CsvIssue::NotThisFormat);
    // In the order they were read.
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.unixMs < b.unixMs; });
    return std::nullopt;
}

} // namespace meter::recording
