#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "recording/csv_format.h"
#include "recording/file_refusal.h"
#include "recording/reading.h"
#include "recording/round_pairing.h"
#include "recording/unique_fd.h"

namespace meter::recording {

/// Writes readings to a CSV file as they arrive, one row each, every row
/// handed to the operating system before append() returns: a crash of the
/// program loses at most the row being written. (A power cut can still lose
/// what the kernel has not yet put on the disk; a sync per row would cost a
/// disk round trip at every reading.)
///
/// A failed write stops the recording: the state becomes Failed with the
/// reason, the part of the row that did reach the file is cut off again where
/// the file still allows it, and the rows before it stay as they were.
class CsvRecorder {
public:
    enum class State { Idle, Recording, Failed };
    /// Append is the rule for every file the programs write (openOutputFile):
    /// a new or empty file is written, a recording of this program is
    /// continued in its own format, anything else is refused. Replace is for
    /// a file the operator confirmed replacing in a save dialog.
    enum class Mode { Replace, Append };

    CsvRecorder() = default;
    /// Stops: the round still open is written.
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    /// Opens or creates `path` (UTF-8) and writes the header of `layout`;
    /// false with error() set when it cannot. Stops a recording in progress
    /// first. A recording continued keeps its own layout, whatever is asked.
    bool start(const std::string& path, Mode mode = Mode::Append, CsvLayout layout = CsvLayout::Replies);
    /// One row, or in the Rounds layout one row per rotation round, written
    /// when the next round begins (see RoundPairing); false when not
    /// recording, or when this write failed (the recording is then stopped,
    /// state() Failed).
    bool append(const Reading& reading);
    /// Writes the round still open, closes the file; the state becomes Idle,
    /// or stays Failed.
    void stop();

    State state() const { return m_state; }
    bool recording() const { return m_state == State::Recording; }
    const std::string& path() const { return m_path; }
    /// Rows written since start(), not counting the header or earlier rows
    /// kept by Append; in the Rounds layout, rounds.
    std::uint64_t rowsWritten() const { return m_rows; }
    /// Whether start() continued an earlier recording.
    bool appended() const { return m_appended; }
    /// The format the rows are written in: an earlier recording's own.
    CsvLayout layout() const { return m_layout; }
    /// Why start() or the last append() failed, in English with the system's
    /// reason: "cannot write meter.csv: No space left on device".
    const std::string& error() const { return m_error; }
    /// The system error number behind error(), 0 when it has none.
    int errorNumber() const { return m_errno; }
    /// Why start() refused the path, when it did.
    const FileProblem& refusal() const { return m_refusal; }

private:
    bool fail(const char* what, int errorNumber);
    bool write(const std::string& text);
    bool continueFile();
    bool writeRound(const std::optional<RotationRound>& round);

    UniqueFd m_fd;
    State m_state = State::Idle;
    std::string m_path;
    std::string m_error;
    int m_errno = 0;
    FileProblem m_refusal;
    std::uint64_t m_rows = 0;
    bool m_appended = false;
    CsvLayout m_layout = CsvLayout::Replies;
    RoundPairing m_rounds;
    /// Bytes of whole rows in the file: where to cut a row that failed halfway.
    std::uint64_t m_goodBytes = 0;
};

} // namespace meter::recording
