#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "recording/reading.h"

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
    /// A new file replaces what the path held; Append keeps the rows of an
    /// earlier recording of this program and adds to them.
    enum class Mode { Replace, Append };

    CsvRecorder() = default;
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    /// Opens or creates `path` (UTF-8) and writes the header; false with
    /// error() set when it cannot. Stops a recording in progress first.
    bool start(const std::string& path, Mode mode = Mode::Replace);
    /// One row; false when not recording, or when this write failed (the
    /// recording is then stopped, state() Failed).
    bool append(const Reading& reading);
    /// Closes the file; the state becomes Idle, or stays Failed.
    void stop();

    State state() const { return m_state; }
    bool recording() const { return m_state == State::Recording; }
    const std::string& path() const { return m_path; }
    /// Rows written since start(), not counting the header or earlier rows kept by Append.
    std::uint64_t rowsWritten() const { return m_rows; }
    /// Why start() or the last append() failed, in English with the system's
    /// reason: "cannot write meter.csv: No space left on device".
    const std::string& error() const { return m_error; }
    /// The system error number behind error(), 0 when it has none.
    int errorNumber() const { return m_errno; }

private:
    bool fail(const char* what, int errorNumber);
    bool write(const std::string& text);
    bool openForAppend();
    bool closeFile();

    std::FILE* m_file = nullptr;
    State m_state = State::Idle;
    std::string m_path;
    std::string m_error;
    int m_errno = 0;
    std::uint64_t m_rows = 0;
    /// Bytes of whole rows in the file: where to cut a row that failed halfway.
    std::uint64_t m_goodBytes = 0;
};

} // namespace meter::recording
