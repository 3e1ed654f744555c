#pragma once

#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>

#include "logger/influx_stamps.h"
#include "logger/reading_sink.h"

namespace meter::logger {

class InfluxWriter;
class MeterMetrics;
class MqttPublisher;
class ReadingOutput;

/// Every output a reading goes to: the lines (a file or standard output),
/// the broker (state and per-meter availability), the metrics and InfluxDB.
/// The lines' pollers call it from their threads; the file is written under
/// a lock, the others are safe from any thread themselves.
class LoggerOutputs : public ReadingSink {
public:
    struct Targets {
        ReadingOutput* lines = nullptr;   ///< never null
        /// A line's own file, by the line's index; the others write to `lines`.
        std::map<std::size_t, ReadingOutput*> lineFiles;
        MqttPublisher* mqtt = nullptr;
        MeterMetrics* metrics = nullptr;
        InfluxWriter* influx = nullptr;
    };
    /// `onFileError(file, reason)` is told once when the file cannot be written any more.
    LoggerOutputs(Targets targets, std::function<void(const std::string&, const std::string&)> onFileError);

    void requestSent(const PortContext& line, int address) override;
    bool readingTaken(const PortContext& line, const recording::Reading& reading,
                      std::chrono::microseconds responseTime) override;
    void readFailed(const PortContext& line, int address, Failure failure) override;
    void presenceChanged(const PortContext& line, int address, bool online) override;
    void alarmChanged(const PortContext& line, const std::string& name, bool active) override;
    void closeRecording(const PortContext& line) override;
    void powerPathTaken(const PortContext& line, const recording::PathValues& values,
                        recording::PowerPathMeters meters) override;

private:
    ReadingOutput* fileOf(const PortContext& line) const;

    const Targets m_targets;
    const std::function<void(const std::string&, const std::string&)> m_onFileError;
    std::mutex m_fileMutex;
    std::set<const ReadingOutput*> m_failedFiles; // guarded by m_fileMutex
    InfluxStamps m_influxStamps;
};

} // namespace meter::logger
