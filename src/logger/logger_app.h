#pragma once

// meter-log's pieces, one line each:
//  - SerialLink (console/serial_link.h): the port on its reader thread;
//  - ReplyAssembler (protocol/): received bytes into checked 75-byte replies;
//  - PollScheduler (poll_scheduler.h): which meter to read when;
//  - ReadingOutput (reading_output.h): each reading as a CSV or JSON line;
//  - MqttPublisher (mqtt_publisher.h): each reading to the broker, on its own thread;
//  - RoundPairing (recording/round_pairing.h): the power path's efficiency and
//    loss once a rotation round, published beside the readings;
//  - with --listen, a TrafficMonitor (traffic/) in place of the assembler and
//    the scheduler: another master's exchanges, paired, their whole replies logged.
//  - SessionWatch (session/): the test session and the alarms, fed every reading;
//  - MeterPresence (operation/): which meter is offline, for the offline alarms;
//  - AlarmCommand (alarm_command.h): the program run at each alarm change.
// LoggerApp owns the link, the assembler and the scheduler and wires them to
// the output and the publisher; the logic lives in them.

#include <chrono>
#include <memory>
#include <set>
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
#include "session/session_watch.h"

namespace meter::recording { struct Reading; }
namespace meter::traffic {
class TrafficMonitor;
struct Exchange;
}

namespace meter::logger {

class MqttPublisher;
class ReadingOutput;

class LoggerApp : public QObject {
    Q_OBJECT
public:
    /// `publisher` may be null (no MQTT); both outlive the app.
    LoggerApp(const LoggerOptions& options, ReadingOutput& output, MqttPublisher* publisher,
              QObject* parent = nullptr);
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
    /// To the output and the broker; false when the run ends for it.
    bool emitReading(const recording::Reading& reading);
    void onOverheard(const traffic::Exchange& exchange);
    void onDeviceLost();
    void onRejectedFrame(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address);
    void reportChanges();
    void endOnce();
    void fail(int code);
    /// What the session and the alarms made of a step: alarms said, published
    /// and handed to the command; a session that ended ends the run.
    void handle(const session::SessionWatch::Outcome& outcome);
    void noteMissed(std::optional<int> address);
    /// The recording closed and the report written beside it; then
    /// finished(code), or 1 when the report could not be written.
    void endSession(int code = 0);

    const LoggerOptions m_options;
    ReadingOutput& m_output;
    MqttPublisher* m_publisher;
    LoggerTopics m_topics;
    link::PortResolver m_resolver;
    link::SerialLink m_link;
    protocol::ReplyAssembler m_assembler;
    PollScheduler m_scheduler;
    meter::recording::RoundPairing m_rounds;
    QTimer m_pollTimer;
    QTimer m_reopenTimer;
    operation::Backoff m_reopenBackoff = operation::Backoff::forReopening();
    int m_reopenAttempt = 0;
    bool m_stopped = false;
    std::unique_ptr<traffic::TrafficMonitor> m_monitor; ///< listening only
    QTimer m_listenTimer;
    std::set<int> m_heard;
    bool m_outputFailed = false;
    session::SessionWatch m_watch;
    operation::MeterPresence m_presence;
    std::optional<AlarmCommand> m_alarmCommand;
    /// Time conditions (a duration, a silent meter) come due between readings too.
    QTimer m_sessionTimer;
};

} // namespace meter::logger
