/*
 * Passes what the pollers report about a serial line on to the outputs that are set: the line's
 * file, the broker, the metrics and InfluxDB. A null broker, metrics or InfluxDB pointer means
 * that output is off, so it is tested before use; the file pointer is used untested. A reading
 * goes to the file first, under m_fileMutex, and to the others after the lock is released, so they
 * do not hold up another line's file write. A failed file is remembered for the rest of the
 * object's life.
 */
#include "logger/logger_outputs.h"

#include "logger/influx_line.h"
#include "logger/influx_writer.h"
#include "logger/meter_metrics.h"
#include "logger/mqtt_publisher.h"
#include "logger/reading_output.h"
#include "recording/csv_format.h"
#include "recording/reading.h"

namespace meter::logger {

LoggerOutputs::LoggerOutputs(Targets targets, std::function<void(const std::string&, const std::string&)> onFileError)
    : m_targets(targets), m_onFileError(std::move(onFileError))
{
}

void LoggerOutputs::requestSent(const PortContext& line, int address)
{
    if (m_targets.metrics)
        m_targets.metrics->requestSent(line.port, address);
}

// False only when this line's file has failed and the broker, metrics and InfluxDB are all null;
// it then stays false for later readings of that line.
bool LoggerOutputs::readingTaken(const PortContext& line, const recording::Reading& reading,
                                 std::chrono::microseconds responseTime)
{
    bool kept = true;
    {
        ReadingOutput* file = fileOf(line);
        std::lock_guard lock(m_fileMutex);
        // A file in m_failedFiles is not tried again, which is why its error is told once. The
        // callback runs with m_fileMutex held, so it must not call readingTaken or closeRecording:
        // the mutex is not recursive.
        if (!m_failedFiles.count(file) && !file->write(reading, line.port)) {
            m_failedFiles.insert(file);
            if (m_onFileError)
                m_onFileError(file->name(), file->error());
        }
        // With nowhere else to go, a reading that cannot be written ends the run.
        kept = !m_failedFiles.count(file) || m_targets.mqtt || m_targets.metrics || m_targets.influx;
    }
    if (m_targets.mqtt) {
        std::string state = recording::jsonLine(reading);
        if (!state.empty() && state.back() == '\n')
            state.pop_back();
        m_targets.mqtt->publish({line.topics.stateTopic(reading.address), std::move(state), false});
    }
    if (m_targets.metrics)
        m_targets.metrics->readingTaken(line.port, reading, responseTime);
    if (m_targets.influx)
        m_targets.influx->add(
            influxLine(line.port, reading, m_influxStamps.stampNs(line.port, reading.address, reading.unixMs)));
    return kept;
}

void LoggerOutputs::readFailed(const PortContext& line, int address, Failure failure)
{
    if (m_targets.metrics)
        m_targets.metrics->readFailed(line.port, address, failure);
}

void LoggerOutputs::presenceChanged(const PortContext& line, int address, bool online)
{
    if (m_targets.mqtt)
        m_targets.mqtt->publishState({line.topics.availabilityTopic(address), online ? "online" : "offline", true});
    if (m_targets.metrics)
        m_targets.metrics->presenceChanged(line.port, address, online);
}

void LoggerOutputs::alarmChanged(const PortContext& line, const std::string& name, bool active)
{
    if (m_targets.mqtt)
        m_targets.mqtt->publish({line.topics.alarmTopic(name), active ? "ON" : "OFF", true});
}

void LoggerOutputs::powerPathTaken(const PortContext& line, const recording::PathValues& values,
                                   recording::PowerPathMeters meters)
{
    if (m_targets.mqtt)
        m_targets.mqtt->publish({line.topics.powerPathTopic(), LoggerTopics::powerPathState(values, meters), false});
}

void LoggerOutputs::closeRecording(const PortContext& line)
{
    // Takes the lock of readingTaken, so the file is not closed in the middle of another thread's
    // write.
    std::lock_guard lock(m_fileMutex);
    fileOf(line)->close();
}

ReadingOutput* LoggerOutputs::fileOf(const PortContext& line) const
{
    const auto own = m_targets.lineFiles.find(line.index);
    return own != m_targets.lineFiles.end() ? own->second : m_targets.lines;
}

} // namespace meter::logger
