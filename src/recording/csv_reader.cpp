/*
 * Pulls readings out of a recorded CSV stream, one per call of next(). The first call checks the
 * header and fixes the layout; after that each line is split into fields and handed to the row
 * parser for that layout. A bad row becomes an error and reading goes on, while a refused header
 * ends it. A round row can yield several readings, which wait in m_pending for the following
 * calls. readCsv and readCsvFile run this loop to the end and collect the results.
 */
#include "recording/csv_reader.h"

#include <string_view>
#include <utility>

#include "recording/csv_fields.h"
#include "recording/csv_format.h"
#include "recording/csv_row.h"
#include "recording/fd_stream_buffer.h"
#include "recording/input_file.h"

namespace meter::recording {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

// Reads byte by byte from the stream buffer, so the istream's own state flags are not updated.
// Returns false when no byte was left or the line limit is reached; a last line without a newline
// still returns true, with `end` set to EndOfFile.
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
        // Kept as int: a byte 0xFF comes back as 255 and so stays distinct from eof.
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
        // The rest of an overlong line is consumed but dropped, so the next call starts at the
        // next line and not in the middle of this one. A carriage return counts towards the limit,
        // as it is removed only afterwards.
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

// Relies on readLine having already counted the bad line in m_line. After 250 bad rows
// errorCount() is 250 while errors() holds the first 100.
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
    // A default CsvProblem already has the issue EmptyFile.
    if (!readLine(line, end, tooLong))
        return refuse({});
    // Must go before the split, or the mark would become part of the first column's name and no
    // layout would match.
    if (std::string_view(line).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.erase(0, kByteOrderMark.size());
    CsvProblem problem;
    if (tooLong) {
        problem.issue = CsvIssue::HeaderTooLong;
        return refuse(problem);
    }
    std::vector<std::string> fields;
    if (const auto wrong = splitCsvFields(line, fields)) {
        problem = *wrong;
        // The quote issue moves to detail before issue is overwritten; the other way round it
        // would be lost.
        problem.detail = problem.issue;
        problem.issue = CsvIssue::HeaderMalformed;
        return refuse(problem);
    }
    std::string joined;
    for (const std::string& field : fields)
        joined += (joined.empty() ? "" : ",") + field;
    // next() dereferences m_layout without a test, which holds because it goes on to the rows only
    // after this branch returned true.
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
            problem.text = shownCsvText(fields[i]);
            problem.expected = names[i];
            return refuse(problem);
        }
    }
    // Every expected name was found in its place, so the surplus columns are what is left to
    // report.
    problem.issue = CsvIssue::HeaderLong;
    problem.count = fields.size();
    problem.limit = names.size();
    return refuse(problem);
}

std::optional<Reading> CsvReader::next()
{
    // Comes before any reading, since the next round row clears m_pending. For a row with three
    // readings, the first call returns index 0 and sets m_nextPending to 1; the next two calls
    // return 1 and 2, and the one after reads a new line.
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
        // Tested before tooLong and the split, so an unfinished last line gives a note and not an
        // error, even if it is overlong or malformed.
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
        if (auto wrong = splitCsvFields(line, fields)) {
            error(*wrong);
            continue;
        }
        if (*m_layout == CsvLayout::Rounds) {
            if (auto bad = roundFromCsvRow(fields, m_pending)) {
                error(*bad);
                continue;
            }
            // A round in which no meter was read is a valid row without readings, so it is passed
            // over without an error.
            if (m_pending.empty())
                continue;
            m_nextPending = 1;
            return m_pending.front();
        }
        Reading reading;
        if (auto bad = readingFromCsvRow(fields, *m_layout, reading)) {
            error(*bad);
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
    InputFile file = openInputFile(path);
    if (file.problem) {
        CsvContents contents;
        contents.fileProblem = file.problem;
        return contents;
    }
    // The buffer works on a descriptor that `file` holds, so `file` is declared first and
    // destroyed last.
    FdStreamBuffer buffer(file.fd.get());
    std::istream in(&buffer);
    CsvContents contents = readCsv(in);
    // A stream buffer signals a failed read as end of input, which the reader takes for the end of
    // the file; the error number tells the two apart. The readings before the failure are kept.
    // This error is added beyond kMaxKeptErrors if need be, and its line stays 0.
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
