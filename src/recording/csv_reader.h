#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "recording/reading.h"

namespace meter::recording {

/// Something found at one line of a recorded file: 1-based line number.
struct CsvProblem {
    int line = 0;
    std::string what;
    bool operator==(const CsvProblem&) const = default;
};

/// Reads a file that CsvRecorder wrote (or a spreadsheet saved again) back
/// into readings, one at a time, so that a day's file need not sit in memory.
///
/// Read: a UTF-8 byte order mark, CRLF or LF line ends, quoted fields, empty
/// lines. Refused: a header that is not ours (nothing is read then). Skipped,
/// each an error naming its line: a row with the wrong number of fields, a
/// field that is not a number of its column, a quote left open or followed by
/// more text, a line longer than any row of ours. A last line with no line end
/// is a row cut off while it was written: it is left out with a note.
///
/// The steady clock of a read reading is its wall clock, unix_ms; the time
/// column is for people and is not read.
class CsvReader {
public:
    /// Errors beyond this many are counted, not kept.
    static constexpr std::size_t kMaxKeptErrors = 100;

    explicit CsvReader(std::istream& in) : m_in(in) {}

    /// The next reading, or none at the end of the file or when its header
    /// is refused.
    std::optional<Reading> next();

    /// False once the header has been refused.
    bool headerAccepted() const { return m_headerAccepted; }
    const std::vector<CsvProblem>& errors() const { return m_errors; }
    std::uint64_t errorCount() const { return m_errorCount; }
    const std::vector<CsvProblem>& notes() const { return m_notes; }
    /// Lines read so far, the header included.
    int lines() const { return m_line; }

private:
    enum class LineEnd { Newline, EndOfFile };
    bool readLine(std::string& line, LineEnd& end, bool& tooLong);
    bool readHeader();
    void error(std::string what);

    std::istream& m_in;
    int m_line = 0;
    bool m_started = false;
    bool m_headerAccepted = true;
    bool m_finished = false;
    std::vector<CsvProblem> m_errors;
    std::uint64_t m_errorCount = 0;
    std::vector<CsvProblem> m_notes;
};

/// Everything a recorded file holds, read with CsvReader.
struct CsvContents {
    std::vector<Reading> readings;
    bool headerAccepted = false;
    std::vector<CsvProblem> errors;
    std::uint64_t errorCount = 0;
    std::vector<CsvProblem> notes;
};

CsvContents readCsv(std::istream& in);
/// As readCsv; a file that cannot be opened gives an error at line 0.
CsvContents readCsvFile(const std::string& path);

} // namespace meter::recording
