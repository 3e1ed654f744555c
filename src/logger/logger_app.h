#pragma once

// meter-log's pieces, one line each:
//  - link::SerialLink (console/serial_link.h): the port on its reader thread;
//  - protocol::ReplyAssembler (protocol/): received bytes into checked 75-byte replies;
//  - PollScheduler (poll_scheduler.h): which meter to read when;
//  - MeterPresence (operation/): which meter is offline, by the one rule;
//  - with --listen, a TrafficMonitor (traffic/) in place of the assembler and
//    the scheduler: another master's exchanges, paired, their whole replies logged;
//  - ReadingSink (reading_sink.h): where readings and failures go; LoggerOutputs
//    (logger_outputs.h) hands them to the file, MQTT, the metrics and InfluxDB.
// LoggerApp polls one line: it owns the link, the assembler, the scheduler
// and the presence and wires them to the sink; the logic lives in them. With
// several lines each has its LoggerApp on a thread of its own.

#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include <QObject>
#include <QTimer>

#include "logger/backoff.h"
#include "link/port_resolver.h"
#include "link/serial_link.h"
#include "logger/logger_options.h"
#include "logger/logger_topics.h"
#include "logger/poll_scheduler.h"
#include "protocol/reply_assembler.h"
#include "protocol/request_frame.h"

#include "operation/meter_presence.h"
#include "logger/reading_sink.h"

namespace meter::traffic {
class TrafficMonitor;
struct Exchange;
}

namespace meter::logger {

class LoggerApp : public QObject {
    Q_OBJECT
public:
    /// `sink` outlives the app.
    LoggerApp(const LoggerPort& port, bool once, PortContext context, ReadingSink& sink, QObject* parent = nullptr);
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
    void onOverheard(const traffic::Exchange& exchange);
    void onDeviceLost();
    void onRejectedFrame(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address);
    /// The first bytes of an answer, looked at for an exception.
    void noteAnswerByte(std::uint8_t byte);
    void reportChanges();
    void endOnce();
    void fail(int code);
    /// A read ended without a reading: the presence rule and the sink hear of it.
    void readMissed(int address, ReadingSink::Failure failure);
    void presenceChange(int address, meter::operation::MeterPresence::Change change);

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
    protocol::RequestFrame m_request{};
    std::vector<std::uint8_t> m_answerStart;
    QTimer m_pollTimer;
    QTimer m_reopenTimer;
    Backoff m_reopenBackoff{std::chrono::seconds(1), std::chrono::seconds(30)};
    int m_reopenAttempt = 0;
    bool m_stopped = false;
    std::unique_ptr<traffic::TrafficMonitor> m_monitor; ///< listening only
    QTimer m_listenTimer;
    std::set<int> m_heard;
};

} // namespace meter::logger
