#pragma once

// meter-log's pieces, one line each:
//  - SerialLink (console/serial_link.h): the port on its reader thread;
//  - ReplyAssembler (protocol/): received bytes into checked 75-byte replies;
//  - PollScheduler (poll_scheduler.h): which meter to read when;
//  - ReadingOutput (reading_output.h): each reading as a CSV or JSON line;
//  - MqttPublisher (mqtt_publisher.h): each reading to the broker, on its own thread;
//  - RoundPairing (recording/round_pairing.h): the power path's efficiency and
//    loss once a rotation round, published beside the readings.
// LoggerApp owns the link, the assembler and the scheduler and wires them to
// the output and the publisher; the logic lives in them.

#include <chrono>
#include <memory>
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
#include "recording/round_pairing.h"

namespace meter::recording { struct Reading; }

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
    void onDeviceLost();
    void onRejectedFrame(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address);
    void reportChanges();
    void endOnce();
    void fail(int code);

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
    Backoff m_reopenBackoff{std::chrono::seconds(1), std::chrono::seconds(30)};
    int m_reopenAttempt = 0;
    bool m_stopped = false;
    bool m_outputFailed = false;
};

} // namespace meter::logger
