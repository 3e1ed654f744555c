#include "recording/csv_reader.h"

#include <algorithm>
#include <charconv>  // std::from_chars: locale-independent
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "recording/csv_format.h"
#include "recording/fd_stream_buffer.h"
#include "recording/input_file.h"

namespace meter::recording {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The fields of one line per RFC 4180; nullopt when it is well formed, else
// what is wrong (field: 1-based).
std::optional<CsvProblem> splitFields(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    fields.emplace_back();
    std::size_t i = 0;
    const auto problem = [&fields](CsvIssue issue) {
        CsvProblem p;
        p.issue = issue;
        p.field = static_cast<int>(fields.size());
        return p;
    };
    while (i < line.size()) {
        std::string& field = fields.back();
        if (line[i] == '"' && field.empty()) {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return problem(CsvIssue::QuoteNotClosed);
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
                return problem(CsvIssue::TextAfterQuote);
        } else if (line[i] == '"') {
            return problem(CsvIssue::QuoteInside);
        }
        if (i < line.size() && line[i] == ',') {
            fields.emplace_back();
            ++i;
            continue;
        }
        if (i < line.size())
            fields.back() += line[i++];
    }
    return std::nullopt;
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

std::string shortened(std::string_view t)
{
    constexpr std::size_t kShown = 40;
    std::string shown(t.substr(0, kShown));
    if (t.size() > kShown)
        shown += "...";
    return shown;
}

// What is wrong with the row's fields; nullopt when `reading` now holds them.
std::optional<CsvProblem> readingFrom(const std::vector<std::string>& fields, CsvLayout layout, Reading& reading)
{
    const std::vector<std::string>& names = csvColumns(layout);
    if (fields.size() != names.size()) {
        CsvProblem p;
        p.issue = CsvIssue::FieldCount;
        p.count = fields.size();
        p.limit = names.size();
        return p;
    }
    const auto bad = [&](int column, CsvIssue issue) {
        CsvProblem p;
        p.issue = issue;
        p.field = column + 1;
        p.column = names[static_cast<std::size_t>(column)];
        p.text = shortened(fields[static_cast<std::size_t>(column)]);
        return p;
    };
    // Format 2 puts its local time in front of format 1's columns.
    const int at = layout == CsvLayout::RepliesV1 ? 0 : 1;
    if (layout == CsvLayout::Rounds)
        return std::nullopt; // read by roundFrom
    if (!parseInt(fields[static_cast<std::size_t>(at + 1)], reading.unixMs))
        return bad(at + 1, CsvIssue::NotMilliseconds);
    if (!parseInt(fields[static_cast<std::size_t>(at + 2)], reading.address) || reading.address < 0 ||
        reading.address > 255)
        return bad(at + 2, CsvIssue::NotAddress);
    reading.steadyMs = reading.unixMs;
    registers::ScaledValue* values[] = {&reading.voltage,      &reading.current,      &reading.power,
                             &reading.charge,       &reading.energy,       &reading.temperature1,
                             &reading.temperature2, &reading.percent};
    for (int i = 0; i < 8; ++i)
        if (!parseScaled(fields[static_cast<std::size_t>(at + 3 + i)], *values[i]))
            return bad(at + 3 + i, CsvIssue::NotValue);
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

// The readings of one round row, meter by meter; nullopt when they are all read.
std::optional<CsvProblem> roundFrom(const std::vector<std::string>& fields, std::vector<Reading>& readings)
{
    const std::vector<std::string>& names = csvColumns(CsvLayout::Rounds);
    readings.clear();
    if (fields.size() != names.size()) {
        CsvProblem p;
        p.issue = CsvIssue::FieldCount;
        p.count = fields.size();
        p.limit = names.size();
        return p;
    }
    const auto bad = [&](std::size_t column, CsvIssue issue) {
        CsvProblem p;
        p.issue = issue;
        p.field = static_cast<int>(column) + 1;
        p.column = names[column];
        p.text = shortened(fields[column]);
        return p;
    };
    std::int64_t instant = 0;
    if (!parseInt(fields[2], instant))
        return bad(2, CsvIssue::NotMilliseconds);
    constexpr std::size_t kPerMeter = 9; // its instant and 8 values
    for (int m = 0; m < kCsvRoundMeters; ++m) {
        const std::size_t at = 3 + static_cast<std::size_t>(m) * kPerMeter;
        bool empty = true;
        for (std::size_t i = at; i < at + kPerMeter; ++i)
            empty = empty && fields[i].empty();
        if (empty)
            continue; // not read in this round
        Reading reading;
        reading.address = m + 1;
        if (!parseInt(fields[at], reading.unixMs))
            return bad(at, CsvIssue::NotMilliseconds);
        reading.steadyMs = reading.unixMs;
        registers::ScaledValue* values[] = {&reading.voltage,      &reading.current,      &reading.power,
                                 &reading.charge,       &reading.energy,       &reading.temperature1,
                                 &reading.temperature2, &reading.percent};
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

} // namespace

bool CsvReader::readLine(std::string& line, LineEnd& end, bool& tooLong)
{
    line.clear();
    tooLong = false;
    if (m_lastLine >= 0 && m_line >= m_lastLine)
        return false;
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
        if (line.size() < CsvReader::kMaxLine)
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

void CsvReader::error(CsvProblem problem)
{
    ++m_errorCount;
    problem.line = m_line;
    if (m_errors.size() < kMaxKeptErrors)
        m_errors.push_back(std::move(problem));
}

bool CsvReader::readHeader()
{
    m_started = true;
    std::string line;
    LineEnd end = LineEnd::Newline;
    bool tooLong = false;
    m_headerAccepted = false;
    const auto refuse = [this](CsvProblem problem) {
        problem.line = 1;
        m_errors.push_back(std::move(problem));
        m_errorCount = 1;
        return false;
    };
    if (!readLine(line, end, tooLong))
        return refuse({});
    if (std::string_view(line).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.erase(0, kByteOrderMark.size());
    CsvProblem problem;
    if (tooLong) {
        problem.issue = CsvIssue::HeaderTooLong;
        return refuse(problem);
    }
    std::vector<std::string> fields;
    if (const auto wrong = splitFields(line, fields)) {
        problem = *wrong;
        problem.detail = problem.issue;
        problem.issue = CsvIssue::HeaderMalformed;
        return refuse(problem);
    }
    std::string joined;
    for (const std::string& field : fields)
        joined += (joined.empty() ? "" : ",") + field;
    if ((m_layout = csvLayoutOf(joined))) {
        m_headerAccepted = true;
        return true;
    }
    // Named against the format it looks most like: the first one when it
    // starts as that did, else the newest.
    const CsvLayout like = !fields.empty() && fields[0] == "time" ? CsvLayout::RepliesV1 : CsvLayout::Replies;
    const std::vector<std::string>& names = csvColumns(like);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i >= fields.size()) {
            problem.issue = CsvIssue::HeaderShort;
            problem.count = fields.size();
            return refuse(problem);
        }
        if (fields[i] != names[i]) {
            problem.issue = CsvIssue::HeaderColumn;
            problem.field = static_cast<int>(i) + 1;
            problem.text = shortened(fields[i]);
            problem.expected = names[i];
            return refuse(problem);
        }
    }
    problem.issue = CsvIssue::HeaderLong;
    problem.count = fields.size();
    problem.limit = names.size();
    return refuse(problem);
}

std::optional<Reading> CsvReader::next()
{
    if (m_nextPending < m_pending.size())
        return m_pending[m_nextPending++];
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
            if (!line.empty()) {
                CsvProblem note;
                note.line = m_line;
                note.issue = CsvIssue::CutOff;
                m_notes.push_back(note);
            }
            break;
        }
        if (tooLong) {
            CsvProblem problem;
            problem.issue = CsvIssue::LineTooLong;
            error(problem);
            continue;
        }
        if (line.empty())
            continue;
        if (auto wrong = splitFields(line, fields)) {
            error(*wrong);
            continue;
        }
        if (*m_layout == CsvLayout::Rounds) {
            if (auto bad = roundFrom(fields, m_pending)) {
                error(*bad);
                continue;
            }
            if (m_pending.empty())
                continue;
            m_nextPending = 1;
            return m_pending.front();
        }
        Reading reading;
        if (auto bad = readingFrom(fields, *m_layout, reading)) {
            error(*bad);
            continue;
        }
        return reading;
    }
    m_finished = true;
    return std::nullopt;
}

std::string englishText(const CsvProblem& p)
{
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const auto notA = [&](const char* kind) { return p.column + ": " + quoted(p.text) + " is not " + kind; };
    switch (p.issue) {
    case CsvIssue::EmptyFile:
        return "the file is empty: no header";
    case CsvIssue::HeaderTooLong:
        return "not a recording of this program: the first line is too long";
    case CsvIssue::HeaderColumn:
        return "not a recording of this program: column " + std::to_string(p.field) + " is " + quoted(p.text) +
               ", expected " + quoted(p.expected);
    case CsvIssue::HeaderShort:
        return "not a recording of this program: the header ends after " + std::to_string(p.count) + " columns";
    case CsvIssue::HeaderLong:
        return "not a recording of this program: the header has " + std::to_string(p.count) + " columns, expected " +
               std::to_string(p.limit);
    case CsvIssue::HeaderMalformed: {
        CsvProblem inner = p;
        inner.issue = p.detail;
        return "not a recording of this program: " + englishText(inner);
    }
    case CsvIssue::FieldCount:
        return std::to_string(p.count) + " fields, a row has " + std::to_string(p.limit);
    case CsvIssue::NotMilliseconds:
        return notA("a whole number of milliseconds");
    case CsvIssue::NotAddress:
        return notA("an address from 0 to 255");
    case CsvIssue::NotValue:
        return notA("a number with at most 3 decimals and 13 digits");
    case CsvIssue::NotRegister:
        return notA("a register value from 0 to 65535");
    case CsvIssue::NotThisFormat:
        return p.column + ": " + quoted(p.text) + " is not the format of this file's header";
    case CsvIssue::QuoteNotClosed:
        return "a quote is not closed";
    case CsvIssue::TextAfterQuote:
        return "text follows a closing quote in field " + std::to_string(p.field);
    case CsvIssue::QuoteInside:
        return "a quote inside field " + std::to_string(p.field) + " that does not start with one";
    case CsvIssue::LineTooLong:
        return "the line is longer than a row can be";
    case CsvIssue::CutOff:
        return "the last line has no line end: a row cut off while it was written, left out";
    case CsvIssue::ReadFailed:
        return std::string("the file cannot be read further: ") + std::strerror(static_cast<int>(p.count));
    }
    return {};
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
    InputFile file = openInputFile(path);
    if (file.problem) {
        CsvContents contents;
        contents.fileProblem = file.problem;
        return contents;
    }
    FdStreamBuffer buffer(file.fd.get());
    std::istream in(&buffer);
    CsvContents contents = readCsv(in);
    if (buffer.errorNumber() != 0) {
        CsvProblem problem;
        problem.issue = CsvIssue::ReadFailed;
        problem.count = static_cast<std::uint64_t>(buffer.errorNumber());
        contents.errors.push_back(problem);
        ++contents.errorCount;
    }
    return contents;
}

} // namespace meter::recording
