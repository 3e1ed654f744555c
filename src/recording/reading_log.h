#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recording/reading.h"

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
    std::size_t size() const { return m_kept.size(); }
    /// What the held readings take: the ring's storage.
    std::size_t memoryBytes() const { return m_kept.capacity() * sizeof(Kept); }

private:
    struct Kept {
        std::int64_t unixMs = 0;
        std::int64_t steadyMs = 0;
        std::array<std::uint16_t, Reading::kRegisters> registers{};
        std::uint8_t address = 0;
    };

    std::size_t m_capacity;
    /// A ring once full, m_oldest its oldest; it grows to the capacity and no
    /// further, so what it takes is known to the byte.
    std::vector<Kept> m_kept;
    std::size_t m_oldest = 0;
    bool m_dropped = false;
};

} // namespace meter::recording
