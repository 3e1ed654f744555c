#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/csv_reader.h"
#include "session/test_session.h"

namespace meter::session {

struct ReplayResult {
    TestSession session;
    /// False when the file could not be opened or is not a recording of ours.
    bool read = false;
    std::vector<recording::CsvProblem> errors;
    std::uint64_t errorCount = 0;
};

/// Runs a session over a recorded file, reading it row by row: the same
/// readings give the same totals and the same end as the live session did.
/// A file that ends before a stop condition ends the session at its last
/// reading, as the end of the recording.
ReplayResult replayRecording(const std::string& path, const SessionConfig& config);

} // namespace meter::session
