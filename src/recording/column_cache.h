#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "recording/history_series.h"

namespace meter::recording {

/// The columns of one HistorySeries kept from one look to the next, so that a
/// chart that follows the newest reading folds only what changed instead of
/// every bucket of its range. The columns lie on a grid fixed in time (not
/// anchored at the range's start), so a range moved by a few readings finds
/// most of them unchanged. A column is folded again when a new reading falls in
/// it or when the series merges buckets within its time; a new width of the
/// range or count of columns starts a new grid.
class ColumnCache {
public:
    /// The buckets of `series` overlapping [fromMs, toMs] folded into columns
    /// of (toMs - fromMs + 1) / count milliseconds each (as when the grid was
    /// made: a width within a quarter column of it keeps it), a column holding the
    /// buckets whose middle instant falls in it. Columns without a bucket are
    /// left out; oldest first. As the grid need not start at `fromMs`, there
    /// may be a column more than `count`, and one more before it when a bucket
    /// of the column before the range reaches into the range.
    std::vector<HistoryBucket> columns(const HistorySeries& series, std::int64_t fromMs, std::int64_t toMs,
                                       std::size_t count);

private:
    struct Slot {
        HistoryBucket bucket; // count 0: no bucket in the column
        bool valid = false;
    };

    std::int64_t startOf(std::int64_t column) const;
    std::int64_t columnOf(std::int64_t ms) const;
    void follow(const HistorySeries& series);
    void invalidate(std::int64_t fromMs, std::int64_t toMs);
    void cover(std::int64_t first, std::int64_t last);
    void fold(const HistorySeries& series, std::int64_t first, std::int64_t last);

    // The grid: column c starts at m_originMs + ceil(c × m_msPerColumn).
    std::size_t m_count = 0;
    std::int64_t m_spanMs = 0;
    std::int64_t m_originMs = 0;
    double m_msPerColumn = 0.0;
    // Columns m_first, m_first + 1, ... as last folded.
    std::int64_t m_first = 0;
    std::deque<Slot> m_slots;
    // The series as last seen.
    const HistorySeries* m_series = nullptr;
    std::uint64_t m_points = 0;
    std::int64_t m_lastMs = 0;
    std::array<std::int64_t, HistorySeries::kLevels> m_levelStarts{};
};

} // namespace meter::recording
