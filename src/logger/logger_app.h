#pragma once

// meter-log's pieces, one line each:
//  - link::SerialLink (console/serial_link.h): the port on its reader thread;
//  - protocol::ReplyAssembler (protocol/): received bytes into checked 75-byte replies;
//  - PollScheduler (poll_scheduler.h): which meter to read when;
//  - RoundPairing (recording/round_pairing.h): the power path's efficiency and
//    loss once a rotation round, handed to the sink beside the readings;
//  - MeterPresence (operation/): which meter is offline, by the one rule;
//  - with --listen, a TrafficMonitor (traffic/) in place of the assembler and
//    the scheduler: another master's exchanges, paired, their whole replies logged;
//  - ReadingSink (reading_sink.h): where readings and failures go; LoggerOutputs
//    (logger_outputs.h) hands them to the file, MQTT, the metrics and InfluxDB;
// LoggerApp polls one line: it owns the link, the assembler, the scheduler
// and the presence and wires them to the sink; the logic lives in them. With
// several lines each has its LoggerApp on a thread of its own.
//  - SessionWatch (session/): the line's test session and alarms, fed every reading
//    and every change of a meter's presence;
//  - AlarmCommand (alarm_command.h): the program run at each alarm change.
// LoggerApp polls one line: it owns the link, the assembler, the scheduler,
// the presence and the watch and wires them to the sink; the logic lives in
// them. With several lines each has its LoggerApp on a thread of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <span>
#include <vector>

#include <QObject>
#include <QTimer>

#include "link/port_resolver.h"
#include "link/serial_link.h"
#include "logger/alarm_command.h"
#include "operation/backoff.h"
#include "logger/logger_options.h"
#include "logger/logger_topics.h"
#include "logger/poll_scheduler.h"
#include "operation/meter_presence.h"
#include "protocol/reply_assembler.h"
#include "recording/round_pairing.h"
#include "protocol/request_frame.h"
#include "logger/reading_sink.h"
#include "session/session_watch.h"

namespace meter::traffic {
class TrafficMonitor;
struct Exchange;
}

namespace meter::logger {

/// A line's test session and alarms (none by default).
struct LineWatch {
    std::optional<session::SessionConfig> session;
    std::vector<session::AlarmSpec> alarms;
    std::string alarmCommand;  ///< empty: none
    std::string recordingFile; ///< the session's report goes beside it
};

class LoggerApp : public QObject {
    Q_OBJECT
public:
    /// `sink` outlives the app; `linkSetup` is the program's, settled at start-up.
    LoggerApp(const LoggerPort& port, bool once, PortContext context, ReadingSink& sink, const link::LinkSetup& linkSetup,
              LineWatch watch = {}, QObject* parent = nullptr);
    ~LoggerApp() override;

    /// Opens the port and starts polling. With --once a port that cannot be
    /// opened ends the run; otherwise it is tried again with a backoff.
    void start();
    /// Stops polling and closes the port; what was written stays. Then finished(0).
    void stop();

signals:
    /// The run is over (--once, or a failure it cannot go on after); the program exits with `code`.
    void finished(int code);

private:
    void poll();
    void armTimer();
    void openPort();
    /// The next attempt after the backoff's wait, told on standard error.
    void scheduleReopen();
    void onFrame(const std::array<std::uint8_t, protocol::ReplyAssembler::kFrameLength>& frame);
    /// A reading joins its rotation round; a round that holds the power path goes to the sink.
    void notePowerPath(const recording::Reading& reading);
    void onOverheard(const traffic::Exchange& exchange);
    void onDeviceLost();
    void onRejectedFrame(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address);
    /// The bytes of one read: to the assembler, the first ones looked at for an exception.
    void onReceived(std::span<const std::uint8_t> bytes);
    /// The first bytes of an answer, looked at for an exception.
    void noteAnswerByte(std::uint8_t byte);
    void reportChanges();
    void endOnce();
    void fail(int code);
    /// A read ended without a reading: the presence rule and the sink hear of it.
    void readMissed(int address, ReadingSink::Failure failure);
    /// The sink told of a change; the watch's offline alarms see every step.
    session::SessionWatch::Outcome presenceChange(int address, meter::operation::MeterPresence::Change change,
                                                  std::int64_t unixMs);
    /// What the session and the alarms made of a step: alarms said, handed to
    /// the sink and to the command; a session that ended ends the run.
    void handle(const session::SessionWatch::Outcome& outcome);
    /// The recording closed and the report written beside it; then
    /// finished(code), or 1 when the report could not be written.
    void endSession(int code = 0);

    const LoggerPort m_port;
    const bool m_once;
    const PortContext m_context;
    ReadingSink& m_sink;
    meter::operation::MeterPresence m_presence;
    PollScheduler::Clock::time_point m_sentAt{};
    link::PortResolver m_resolver;
    link::SerialLink m_link;
    protocol::ReplyAssembler m_assembler;
    PollScheduler m_scheduler;
    meter::recording::RoundPairing m_rounds;
    protocol::RequestFrame m_request{};
    std::vector<std::uint8_t> m_answerStart;
    QTimer m_pollTimer;
    QTimer m_reopenTimer;
    operation::Backoff m_reopenBackoff = operation::Backoff::forReopening();
    int m_reopenAttempt = 0;
    bool m_stopped = false;
    std::unique_ptr<traffic::TrafficMonitor> m_monitor; ///< listening only
    QTimer m_listenTimer;
    std::set<int> m_heard;
    const LineWatch m_lineWatch;
    session::SessionWatch m_watch;
    std::optional<AlarmCommand> m_alarmCommand;
    /// Time conditions (a duration, a silent meter) come due between readings too.
    QTimer m_sessionTimer;
};

} // namespace meter::logger
