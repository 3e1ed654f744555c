#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "registers/channel_panel.h"

namespace meter::operation {

/// Which of the shown values came from a reply in the last three read periods.
/// A period is counted in reads, sent or held back, so it follows the polling
/// whatever drives it (the button, auto-refresh, the re-read after a write):
///
///   the table      is fresh until 3 reads have gone by since a reply filled it;
///   panel k        until 3 reads to meter k, or 9 reads in all (three whole
///                  rounds of the longest rotation), have gone by since meter
///                  k's reply filled it.
///
/// Nothing is fresh before its first reply: the design-time texts are not values.
class Freshness {
public:
    static constexpr int kPeriods = 3;
    static constexpr int kChannels = registers::kChannelCount;

    struct Reply {
        int address = 0;
        std::int64_t unixMs = 0; ///< wall clock, for display
    };

    /// A read to `address` was due, whether it went out or not.
    void onRead(int address);
    /// An accepted reply from `address` filled the table (and that meter's panel).
    void onReply(int address, std::int64_t unixMs);
    /// The line closed: no reply can come, so every shown value is as old as
    /// if its three periods had gone by. The replies stay for their times.
    void onLineClosed();

    bool tableFresh() const;
    /// `channel` 1..3.
    bool panelFresh(int channel) const;
    /// The reply the table holds; none before the first.
    const std::optional<Reply>& tableReply() const { return m_table.reply; }

private:
    struct Source {
        std::optional<Reply> reply;
        int readsToIt = 0;
        int readsInAll = 0;
    };

    Source m_table;
    std::array<Source, kChannels> m_panels;
};

} // namespace meter::operation
