#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/csv_recorder.h"
#include "recording/file_refusal.h"
#include "recording/reading.h"
#include "recording/recording_loader.h"

namespace meter::recording {

/// The readings of a recorded file within [fromMs, toMs], as RecordingLoader
/// hands them over in time order.
class RangeCollector : public ReadingSink {
public:
    RangeCollector(std::int64_t fromMs, std::int64_t toMs) : m_fromMs(fromMs), m_toMs(toMs) {}
    void add(const Reading& reading) override;
    void restart() override { m_readings.clear(); }
    std::vector<Reading> take() { return std::move(m_readings); }

private:
    std::int64_t m_fromMs;
    std::int64_t m_toMs;
    std::vector<Reading> m_readings;
};

/// How writing a range out went.
struct RangeExport {
    bool written = false;
    std::uint64_t rows = 0;
    /// The file was refused by the rule for files the programs write.
    FileProblem refusal;
    /// Why writing failed otherwise, in English with the system's reason.
    std::string error;
    /// The system error number behind `error`, 0 when it has none.
    int errorNumber = 0;
};

/// Writes `readings` to `path` as a recording, one row each, through
/// CsvRecorder (and so through the rule for every file the programs write:
/// Append continues a recording of ours, refuses any other file with
/// contents; Replace is for a file the operator confirmed replacing).
RangeExport writeRecording(const std::vector<Reading>& readings, const std::string& path, CsvRecorder::Mode mode);

} // namespace meter::recording
