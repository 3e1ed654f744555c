#pragma once

// meter-log's pieces, one line each:
//  - SerialLink (console/serial_link.h): the port on its reader thread;
//  - ReplyAssembler (protocol/): received bytes into checked 75-byte replies;
//  - PollScheduler (poll_scheduler.h): which meter to read when;
//  - ReadingOutput (reading_output.h): each reading as a CSV or JSON line;
//  - MqttPublisher (mqtt_publisher.h): each reading to the broker, on its own thread.
// LoggerApp owns the link, the assembler and the scheduler and wires them to
// the output and the publisher; the logic lives in them.

#include <chrono>
#include <memory>
#include <vector>

#include <QObject>
#include <QTimer>

#include "backoff.h"
#include "console/port_resolver.h"
#include "console/serial_link.h"
#include "logger_options.h"
#include "logger_topics.h"
#include "poll_scheduler.h"
#include "protocol/reply_assembler.h"
#include "protocol/request_frame.h"

class MqttPublisher;
class ReadingOutput;
struct Reading;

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
    void onFrame(const std::array<std::uint8_t, ReplyAssembler::kFrameLength>& frame);
    void onDeviceLost();
    void onRejectedFrame(ReplyAssembler::Verdict verdict, std::uint8_t address);
    /// The first bytes of an answer, looked at for an exception.
    void noteAnswerByte(std::uint8_t byte);
    void reportChanges();
    void endOnce();
    void fail(int code);

    const LoggerOptions m_options;
    ReadingOutput& m_output;
    MqttPublisher* m_publisher;
    LoggerTopics m_topics;
    PortResolver m_resolver;
    SerialLink m_link;
    ReplyAssembler m_assembler;
    PollScheduler m_scheduler;
    RequestFrame m_request{};
    std::vector<std::uint8_t> m_answerStart;
    QTimer m_pollTimer;
    QTimer m_reopenTimer;
    Backoff m_reopenBackoff{std::chrono::seconds(1), std::chrono::seconds(30)};
    int m_reopenAttempt = 0;
    bool m_stopped = false;
    bool m_outputFailed = false;
};
