#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "recording/csv_format.h"
#include "recording/csv_problem.h"
#include "recording/file_refusal.h"
#include "recording/reading.h"

namespace meter::recording {

/// Reads a file that CsvRecorder wrote (or a spreadsheet saved again) back
/// into readings, one at a time, so that a day's file need not sit in memory.
///
/// Read: every format this program has written, a UTF-8 byte order mark, CRLF
/// or LF line ends, quoted fields, empty lines. Refused: a header that is not
/// ours (nothing is read then). Skipped, each an error naming its line: a row
/// with the wrong number of fields, a field that is not a number of its
/// column, a quote left open or followed by more text, a line longer than any
/// row of ours. A last line with no line end is a row cut off while it was
/// written: it is left out with a note.
///
/// The steady clock of a read reading is its wall clock, unix_ms; the time
/// columns are for people and are not read.
class CsvReader {
public:
    /// Errors beyond this many are counted, not kept.
    static constexpr std::size_t kMaxKeptErrors = 100;
    /// Our rows are about 300 bytes; a longer line is not one, and reading it
    /// whole would let a file without line ends fill the memory.
    static constexpr std::size_t kMaxLine = 4096;

    explicit CsvReader(std::istream& in) : m_in(in) {}

    /// The next reading, or none at the end of the file or when its header
    /// is refused.
    std::optional<Reading> next();

    /// False once the header has been refused.
    bool headerAccepted() const { return m_headerAccepted; }
    /// The file's layout, once its header has been accepted.
    std::optional<CsvLayout> layout() const { return m_layout; }
    const std::vector<CsvProblem>& errors() const { return m_errors; }
    std::uint64_t errorCount() const { return m_errorCount; }
    const std::vector<CsvProblem>& notes() const { return m_notes; }
    /// Lines read so far, the header included.
    int lines() const { return m_line; }
    /// Stops at the end of this line: what has been read of a file that grows.
    void stopAfterLine(int line) { m_lastLine = line; }

private:
    enum class LineEnd { Newline, EndOfFile };
    bool readLine(std::string& line, LineEnd& end, bool& tooLong);
    bool readHeader();
    void error(CsvProblem problem);

    std::istream& m_in;
    int m_line = 0;
    int m_lastLine = -1;
    bool m_started = false;
    bool m_headerAccepted = true;
    bool m_finished = false;
    std::optional<CsvLayout> m_layout;
    std::vector<CsvProblem> m_errors;
    std::uint64_t m_errorCount = 0;
    std::vector<CsvProblem> m_notes;
    /// The readings of a round row still to be handed out.
    std::vector<Reading> m_pending;
    std::size_t m_nextPending = 0;
};

/// Everything a recorded file holds, read with CsvReader.
struct CsvContents {
    std::vector<Reading> readings;
    bool headerAccepted = false;
    std::vector<CsvProblem> errors;
    std::uint64_t errorCount = 0;
    std::vector<CsvProblem> notes;
    /// Why the file was not opened; nothing was read then.
    FileProblem fileProblem;
};

CsvContents readCsv(std::istream& in);
/// As readCsv, for a path from anywhere: only a regular file is read, and
/// nothing blocks on the way (see openInputFile).
CsvContents readCsvFile(const std::string& path);

} // namespace meter::recording
