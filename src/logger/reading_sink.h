#pragma once

#include <chrono>
#include <string>

#include "logger/logger_topics.h"
#include "recording/round_pairing.h"

namespace meter::recording { struct Reading; }

namespace meter::logger {

/// One polled line as the outputs know it: its place among the lines, the
/// port as given (the metrics' and InfluxDB's `port` label) and its topics.
struct PortContext {
    std::size_t index = 0;
    std::string port;
    LoggerTopics topics;
};

/// What a line's poller reports; the outputs (files, MQTT, metrics,
/// InfluxDB) take it from there. Called from each line's own thread, so an
/// implementation guards what the lines share.
class ReadingSink {
public:
    /// Why a read gave no reading.
    enum class Failure { NoReply, BadCrc, OtherAddress, Malformed, Exception };

    virtual ~ReadingSink() = default;
    virtual void requestSent(const PortContext& line, int address) = 0;
    /// A good reading, `responseTime` after its request (negative: an
    /// overheard reply, not timed). False when it could not be kept anywhere,
    /// which ends the run.
    virtual bool readingTaken(const PortContext& line, const recording::Reading& reading,
                              std::chrono::microseconds responseTime) = 0;
    virtual void readFailed(const PortContext& line, int address, Failure failure) = 0;
    /// The meter went offline or came back, by the one offline rule.
    virtual void presenceChanged(const PortContext& line, int address, bool online) = 0;
    /// An alarm of the line's was raised or cleared (also its first state, cleared, at the start).
    virtual void alarmChanged(const PortContext& line, const std::string& name, bool active) = 0;
    /// A rotation round of the line held the power path: its efficiency and loss.
    virtual void powerPathTaken(const PortContext& line, const recording::PathValues& values,
                                recording::PowerPathMeters meters) = 0;
    /// The line's session ended: its recording is closed before the report that names it is written.
    virtual void closeRecording(const PortContext& line) = 0;
};

} // namespace meter::logger
