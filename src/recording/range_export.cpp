#include "recording/range_export.h"

namespace meter::recording {

void ReadingLog::add(const Reading& reading)
{
    if (m_capacity == 0)
        return;
    if (m_readings.size() == m_capacity) {
        m_readings.pop_front();
        m_dropped = true;
    }
    m_readings.push_back(reading);
}

std::vector<Reading> ReadingLog::inRange(std::int64_t fromMs, std::int64_t toMs) const
{
    std::vector<Reading> found;
    for (const Reading& reading : m_readings) {
        if (reading.unixMs >= fromMs && reading.unixMs <= toMs)
            found.push_back(reading);
    }
    return found;
}

std::optional<std::int64_t> ReadingLog::oldestMs() const
{
    if (m_readings.empty())
        return std::nullopt;
    return m_readings.front().unixMs;
}

void RangeCollector::add(const Reading& reading)
{
    if (reading.unixMs >= m_fromMs && reading.unixMs <= m_toMs)
        m_readings.push_back(reading);
}

RangeExport writeRecording(const std::vector<Reading>& readings, const std::string& path, CsvRecorder::Mode mode)
{
    RangeExport result;
    CsvRecorder recorder;
    if (!recorder.start(path, mode)) {
        result.refusal = recorder.refusal();
        result.error = recorder.error();
        result.errorNumber = recorder.errorNumber();
        return result;
    }
    for (const Reading& reading : readings) {
        if (!recorder.append(reading))
            break;
    }
    recorder.stop();
    result.rows = recorder.rowsWritten();
    result.written = recorder.state() != CsvRecorder::State::Failed;
    if (!result.written) {
        result.error = recorder.error();
        result.errorNumber = recorder.errorNumber();
    }
    return result;
}

} // namespace meter::recording
