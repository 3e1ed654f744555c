/*
 * Collects the readings of a time range from a loader and writes a list of readings out through
 * CsvRecorder, turning the recorder's state into one result.
 */
#include "recording/range_export.h"

namespace meter::recording {

void RangeCollector::add(const Reading& reading)
{
    // Both ends are inside the range.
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
    // Stopped after a failed append too. Rows and state are read only after this, so the result
    // tells how the recorder ended, and rows is filled in even for a failure.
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
