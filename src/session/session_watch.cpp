/*
 * Hands readings, presence changes and clock ticks to the alarms and the optional session, and
 * gathers their answers in one outcome. Readings go to both, presence to the alarms alone and
 * ticks to the session alone. The alarms go on after the session has ended, and a report can be
 * written only from then on.
 */
#include "session/session_watch.h"

namespace meter::session {

SessionWatch::SessionWatch(std::optional<SessionConfig> session, const std::vector<AlarmSpec>& alarms)
{
    if (session)
        m_session.emplace(std::move(*session));
    for (const AlarmSpec& spec : alarms)
        m_alarms.emplace_back(spec);
}

SessionWatch::Outcome SessionWatch::onReading(const recording::Reading& reading)
{
    Outcome outcome;
    // The alarms come first and do not depend on the session, so the reading that ends it can also
    // bring an alarm in the same outcome.
    for (LimitAlarm& alarm : m_alarms)
        if (auto event = alarm.onReading(reading))
            outcome.alarms.push_back(std::move(*event));
    // With an ended session passed over, the flag is true for one step only, and the caller acts
    // on the end once.
    if (m_session && !m_session->ended())
        outcome.ended = m_session->add(reading);
    return outcome;
}

SessionWatch::Outcome SessionWatch::onPresence(int address, operation::MeterPresence::Change change, std::int64_t unixMs)
{
    Outcome outcome;
    for (LimitAlarm& alarm : m_alarms)
        if (auto event = alarm.onPresence(address, change, unixMs))
            outcome.alarms.push_back(std::move(*event));
    return outcome;
}

SessionWatch::Outcome SessionWatch::followPresence(const operation::MeterPresence& presence, std::int64_t unixMs)
{
    using Change = operation::MeterPresence::Change;
    Outcome outcome;
    for (LimitAlarm& alarm : m_alarms) {
        const int address = alarm.spec().address;
        const Change now = presence.isOffline(address) ? Change::WentOffline : Change::CameOnline;
        if (auto event = alarm.onPresence(address, now, unixMs))
            outcome.alarms.push_back(std::move(*event));
    }
    return outcome;
}

SessionWatch::Outcome SessionWatch::tick(std::int64_t nowMs)
{
    Outcome outcome;
    if (m_session && !m_session->ended())
        outcome.ended = m_session->tick(nowMs);
    return outcome;
}

void SessionWatch::stop(std::int64_t nowMs, EndReason reason)
{
    if (m_session)
        m_session->stop(nowMs, reason);
}

SessionWatch::Written SessionWatch::writeReport(const std::string& recordingPath) const
{
    // The paths are filled in before the check, so they are present beside an error too; they do
    // not show that anything was written.
    Written written{reportPaths(recordingPath), std::nullopt};
    if (!m_session || !m_session->ended()) {
        written.error = "no session has ended";
        return written;
    }
    // The qualifier is needed because this method's own name hides the free function.
    written.error = session::writeReport(*m_session, {fileNameOf(recordingPath), 0}, written.paths);
    return written;
}

std::string fileNameOf(const std::string& path)
{
    // Without a slash the whole path is the name; a path ending in a slash gives an empty one.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace meter::session
