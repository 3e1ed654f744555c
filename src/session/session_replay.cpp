#include "session/session_replay.h"

#include <istream>

#include "recording/fd_stream_buffer.h"
#include "recording/input_file.h"

namespace meter::session {

ReplayResult replayRecording(const std::string& path, const SessionConfig& config)
{
    ReplayResult result{TestSession(config), false, {}, 0, {}};
    // Any path: only a regular file is read, and nothing blocks on the way.
    recording::InputFile file = recording::openInputFile(path);
    if (file.problem) {
        result.fileProblem = file.problem;
        return result;
    }
    recording::FdStreamBuffer buffer(file.fd.get());
    std::istream in(&buffer);
    recording::CsvReader reader(in);
    std::int64_t lastMs = 0;
    while (const auto reading = reader.next()) {
        lastMs = reading->unixMs;
        if (result.session.add(*reading))
            break;
    }
    result.read = reader.headerAccepted();
    result.errors = reader.errors();
    result.errorCount = reader.errorCount();
    result.session.stop(result.session.state() == TestSession::State::Running ? result.session.endMs() : lastMs,
                        EndReason::EndOfRecording);
    return result;
}

} // namespace meter::session
