#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "recording/csv_recorder.h"
#include "recording/file_refusal.h"
#include "recording/reading.h"
#include "recording/recording_loader.h"

namespace meter::recording {

/// The newest readings themselves, registers and all, so that a stretch of a
/// live trend can be written out as a recording: the trend's history keeps
/// only voltage, current and power, and those of older readings only as
/// min/max buckets. Kept as the reply's registers (88 bytes, against 224 for
/// a decoded reading) and decoded again as the console decodes a reply.
class ReadingLog {
public:
    /// 9 MB at the most: nine hours of three meters read once a second.
    static constexpr std::size_t kCapacity = 100'000;

    explicit ReadingLog(std::size_t capacity = kCapacity) : m_capacity(capacity) {}

    void add(const Reading& reading);
    /// The readings with their wall-clock instant in [fromMs, toMs], in the order they came.
    std::vector<Reading> inRange(std::int64_t fromMs, std::int64_t toMs) const;
    /// The oldest instant still held; none while empty.
    std::optional<std::int64_t> oldestMs() const;
    /// Whether readings older than those held were let go.
    bool dropped() const { return m_dropped; }
    std::size_t size() const { return m_readings.size(); }
    /// About what the held readings take: the deque's 512-byte blocks.
    std::size_t memoryBytes() const;

private:
    struct Kept {
        std::int64_t unixMs = 0;
        std::int64_t steadyMs = 0;
        std::array<std::uint16_t, Reading::kRegisters> registers{};
        std::uint8_t address = 0;
    };

    std::size_t m_capacity;
    std::deque<Kept> m_readings;
    bool m_dropped = false;
};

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
