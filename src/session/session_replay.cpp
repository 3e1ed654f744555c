/*
 * Runs a recorded file through a test session, reading by reading, as if the meters were answering
 * now. The result carries the session together with what the reader found wrong in the file.
 */
#include "session/session_replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace meter::session {

ReplayResult replayRecording(const std::string& path, const SessionConfig& config)
{
    ReplayResult result{TestSession(config), false, {}, 0};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.errors.push_back({0, "cannot open " + path + ": " + std::strerror(errno)});
        result.errorCount = 1;
        return result;
    }
    recording::CsvReader reader(in);
    std::int64_t lastMs = 0;
    while (const auto reading = reader.next()) {
        lastMs = reading->unixMs;
        // Once the session reports its end, the rest of the file is not read.
        if (result.session.add(*reading))
            break;
    }
    // Asked after the loop, because the reader gathers these while next() goes through the file.
    result.read = reader.headerAccepted();
    result.errors = reader.errors();
    result.errorCount = reader.errorCount();
    if (!result.read && reader.errors().empty())
        result.errors.push_back({1, "not a recording of this program"});
    result.session.stop(result.session.state() == TestSession::State::Running ? result.session.endMs() : lastMs,
                        EndReason::EndOfRecording);
    return result;
}

} // namespace meter::session
