#include "recording/csv_reader.h"

#include <charconv>  // std::from_chars: locale-independent
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "recording/csv_format.h"

namespace meter::recording {

namespace {

// Our rows are about 300 bytes; a longer line is not one, and reading it whole
// would let a file without line ends fill the memory.
constexpr std::size_t kMaxLine = 4096;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The fields of one line per RFC 4180; an empty text when it is well formed,
// else what is wrong.
std::string splitFields(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    fields.emplace_back();
    std::size_t i = 0;
    while (i < line.size()) {
        std::string& field = fields.back();
        if (line[i] == '"' && field.empty()) {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return "a quote is not closed";
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != ',')
                return "text follows a closing quote in field " + std::to_string(fields.size());
        } else if (line[i] == '"') {
            return "a quote inside field " + std::to_string(fields.size()) + " that does not start with one";
        }
        if (i < line.size() && line[i] == ',') {
            fields.emplace_back();
            ++i;
            continue;
        }
        if (i < line.size())
            fields.back() += line[i++];
    }
    return {};
}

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
        out = {0.0, -1};
        return true;
    }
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
    out = {value, static_cast<int>(decimals)};
    return true;
}

std::string quoted(std::string_view t)
{
    constexpr std::size_t kShown = 40;
    std::string shown(t.substr(0, kShown));
    if (t.size() > kShown)
        shown += "...";
    return "'" + shown + "'";
}

// What is wrong with the row's fields; empty when `reading` now holds them.
std::string readingFrom(const std::vector<std::string>& fields, Reading& reading)
{
    if (static_cast<int>(fields.size()) != kCsvColumns)
        return std::to_string(fields.size()) + " fields, a row has " + std::to_string(kCsvColumns);
    const auto bad = [&](int column, const char* kind) {
        return csvColumnName(column) + ": " + quoted(fields[static_cast<std::size_t>(column)]) + " is not " + kind;
    };
    if (!parseInt(fields[1], reading.unixMs))
        return bad(1, "a whole number of milliseconds");
    if (!parseInt(fields[2], reading.address) || reading.address < 0 || reading.address > 255)
        return bad(2, "an address from 0 to 255");
    reading.steadyMs = reading.unixMs;
    registers::ScaledValue* values[] = {&reading.voltage,      &reading.current,      &reading.power,
                             &reading.charge,       &reading.energy,       &reading.temperature1,
                             &reading.temperature2, &reading.percent};
    for (int i = 0; i < 8; ++i)
        if (!parseScaled(fields[static_cast<std::size_t>(3 + i)], *values[i]))
            return bad(3 + i, "a number with at most 3 decimals and 13 digits");
    for (int d = 0; d < Reading::kRegisters; ++d) {
        const int column = static_cast<int>(kCsvValueColumns.size()) + d;
        if (!parseInt(fields[static_cast<std::size_t>(column)], reading.registers[static_cast<std::size_t>(d)]))
            return bad(column, "a register value from 0 to 65535");
    }
    return {};
}

} // namespace

bool CsvReader::readLine(std::string& line, LineEnd& end, bool& tooLong)
{
    line.clear();
    tooLong = false;
    std::streambuf* buffer = m_in.rdbuf();
    if (buffer == nullptr)
        return false;
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            end = LineEnd::EndOfFile;
            break;
        }
        any = true;
        if (c == '\n') {
            end = LineEnd::Newline;
            break;
        }
        if (line.size() < kMaxLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (!any)
        return false;
    ++m_line;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void CsvReader::error(std::string what)
{
    ++m_errorCount;
    if (m_errors.size() < kMaxKeptErrors)
        m_errors.push_back({m_line, std::move(what)});
}

bool CsvReader::readHeader()
{
    m_started = true;
    std::string line;
    LineEnd end = LineEnd::Newline;
    bool tooLong = false;
    m_headerAccepted = false;
    if (!readLine(line, end, tooLong)) {
        m_errors.push_back({1, "the file is empty: no header"});
        m_errorCount = 1;
        return false;
    }
    if (std::string_view(line).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.erase(0, kByteOrderMark.size());
    std::vector<std::string> fields;
    const std::string wrong = tooLong ? std::string("the first line is too long") : splitFields(line, fields);
    std::string what;
    if (!wrong.empty()) {
        what = wrong;
    } else {
        for (int i = 0; i < kCsvColumns && what.empty(); ++i) {
            if (i >= static_cast<int>(fields.size()))
                what = "the header ends after " + std::to_string(fields.size()) + " columns";
            else if (fields[static_cast<std::size_t>(i)] != csvColumnName(i))
                what = "column " + std::to_string(i + 1) + " is " + quoted(fields[static_cast<std::size_t>(i)]) +
                       ", expected '" + csvColumnName(i) + "'";
        }
        if (what.empty() && static_cast<int>(fields.size()) > kCsvColumns)
            what = "the header has " + std::to_string(fields.size()) + " columns, expected " +
                   std::to_string(kCsvColumns);
    }
    if (!what.empty()) {
        m_errors.push_back({1, "not a recording of this program: " + what});
        m_errorCount = 1;
        return false;
    }
    m_headerAccepted = true;
    return true;
}

std::optional<Reading> CsvReader::next()
{
    if (m_finished)
        return std::nullopt;
    if (!m_started && !readHeader()) {
        m_finished = true;
        return std::nullopt;
    }
    std::string line;
    std::vector<std::string> fields;
    LineEnd end = LineEnd::Newline;
    bool tooLong = false;
    while (readLine(line, end, tooLong)) {
        if (end == LineEnd::EndOfFile) {
            // The recorder ends every row with its line end: without one, the
            // row was cut off while being written, whatever it looks like now.
            if (!line.empty())
                m_notes.push_back({m_line, "the last line has no line end: a row cut off while it was written, "
                                           "left out"});
            break;
        }
        if (tooLong) {
            error("the line is longer than a row can be");
            continue;
        }
        if (line.empty())
            continue;
        const std::string wrong = splitFields(line, fields);
        if (!wrong.empty()) {
            error(wrong);
            continue;
        }
        Reading reading;
        const std::string bad = readingFrom(fields, reading);
        if (!bad.empty()) {
            error(bad);
            continue;
        }
        return reading;
    }
    m_finished = true;
    return std::nullopt;
}

CsvContents readCsv(std::istream& in)
{
    CsvContents contents;
    CsvReader reader(in);
    while (auto reading = reader.next())
        contents.readings.push_back(*reading);
    contents.headerAccepted = reader.headerAccepted();
    contents.errors = reader.errors();
    contents.errorCount = reader.errorCount();
    contents.notes = reader.notes();
    return contents;
}

CsvContents readCsvFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CsvContents contents;
        contents.errors.push_back({0, "cannot open the file: " + std::string(std::strerror(errno))});
        contents.errorCount = 1;
        return contents;
    }
    return readCsv(in);
}

} // namespace meter::recording
