#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operation/meter_presence.h"
#include "session/limit_alarm.h"
#include "session/report_files.h"
#include "session/test_session.h"

namespace meter::session {

/// What a program follows beside its recording: a test session, if one was
/// asked for, and the alarms. Both programs hand it every reading and every
/// change of a meter's presence, and act on what comes back (close the
/// recording, say the alarm); the rules are in TestSession and LimitAlarm.
class SessionWatch {
public:
    struct Outcome {
        std::vector<AlarmEvent> alarms;
        /// The session ended at this step.
        bool ended = false;
    };

    SessionWatch(std::optional<SessionConfig> session, const std::vector<AlarmSpec>& alarms);

    Outcome onReading(const recording::Reading& reading);
    Outcome onPresence(int address, operation::MeterPresence::Change change, std::int64_t unixMs);
    /// Every not-answering alarm brought to what `presence` says now, where
    /// no change was reported: a meter already offline when the watch starts
    /// raises its alarm at once, and one that a new connection gave its
    /// chances again clears it, as its panel does.
    Outcome followPresence(const operation::MeterPresence& presence, std::int64_t unixMs);
    /// The wall clock now, for the time conditions.
    Outcome tick(std::int64_t nowMs);
    /// The operator or the program closing ends the session.
    void stop(std::int64_t nowMs, EndReason reason);

    const TestSession* session() const { return m_session ? &*m_session : nullptr; }
    const std::vector<LimitAlarm>& alarms() const { return m_alarms; }
    bool ended() const { return m_session && m_session->ended(); }

    /// The report beside `recordingPath`, once the session has ended; the
    /// paths written, or why not.
    struct Written {
        ReportPaths paths;
        std::optional<std::string> error;
    };
    Written writeReport(const std::string& recordingPath) const;

private:
    std::optional<TestSession> m_session;
    std::vector<LimitAlarm> m_alarms;
};

/// The file name of a path, without its folders: what a report names.
std::string fileNameOf(const std::string& path);

} // namespace meter::session
