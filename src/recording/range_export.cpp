#include "recording/range_export.h"

#include "recording/reading_from_frame.h"

#include <algorithm>

namespace meter::recording {

void ReadingLog::add(const Reading& reading)
{
    if (m_capacity == 0)
        return;
    if (m_readings.size() == m_capacity) {
        m_readings.pop_front();
        m_dropped = true;
    }
    m_readings.push_back({reading.unixMs, reading.steadyMs, reading.registers, static_cast<std::uint8_t>(reading.address)});
}

std::vector<Reading> ReadingLog::inRange(std::int64_t fromMs, std::int64_t toMs) const
{
    std::vector<Reading> found;
    for (const Kept& kept : m_readings) {
        if (kept.unixMs < fromMs || kept.unixMs > toMs)
            continue;
        // The reply's bytes as far as the decoding reads them: address, then the registers.
        std::array<std::uint8_t, 75> frame{};
        frame[0] = kept.address;
        for (std::size_t d = 0; d < kept.registers.size(); ++d) {
            frame[3 + 2 * d] = static_cast<std::uint8_t>(kept.registers[d] >> 8);
            frame[4 + 2 * d] = static_cast<std::uint8_t>(kept.registers[d] & 0xFF);
        }
        found.push_back(readingFromFrame(frame, kept.unixMs, kept.steadyMs));
    }
    return found;
}

std::size_t ReadingLog::memoryBytes() const
{
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kPerBlock = sizeof(Kept) < kBlock ? kBlock / sizeof(Kept) : 1;
    return (m_readings.size() / kPerBlock + 1) * std::max(kBlock, sizeof(Kept));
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
