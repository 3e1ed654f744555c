// LoggerApp: what the line's session watch found, and the session's end.
#include "logger/logger_app.h"

#include "logger/logger_texts.h"
#include "logger/standard_error.h"

namespace meter::logger {

void LoggerApp::handle(const session::SessionWatch::Outcome& outcome)
{
    for (const session::AlarmEvent& event : outcome.alarms) {
        say(alarmText(event));
        m_sink.alarmChanged(m_context, event.name, event.active);
        if (QString error; m_alarmCommand && !m_alarmCommand->run(event, &error))
            say(alarmCommandErrorText(QString::fromStdString(m_lineWatch.alarmCommand), error));
    }
    if (outcome.ended && !m_stopped)
        endSession();
}

void LoggerApp::endSession(int code)
{
    m_sessionTimer.stop();
    // The recording is whole and closed before the report that names it is written.
    m_sink.closeRecording(m_context);
    const auto written = m_watch.writeReport(m_lineWatch.recordingFile);
    const session::TestSession* session = m_watch.session();
    say(sessionEndText(QString::fromStdString(session->config().name), session->endReason(),
                       QString::fromStdString(written.paths.html), QString::fromStdString(written.paths.markdown)));
    if (written.error)
        say(reportErrorText(QString::fromStdString(*written.error)));
    fail(written.error ? 1 : code);
}

} // namespace meter::logger
