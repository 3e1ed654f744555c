/*
 * Counts reads since the last reply, for the table and for each panel; a reply sets the counts
 * back to zero.
 */
#include "operation/freshness.h"

namespace meter::operation {

void Freshness::onRead(int address)
{
    // The table counts a read to whichever meter as its own, a panel only those to its channel.
    ++m_table.readsToIt;
    ++m_table.readsInAll;
    for (int channel = 1; channel <= kChannels; ++channel) {
        Source& panel = m_panels[static_cast<std::size_t>(channel - 1)];
        ++panel.readsInAll;
        if (channel == address)
            ++panel.readsToIt;
    }
}

void Freshness::onReply(int address, std::int64_t unixMs)
{
    const Source filled{Reply{address, unixMs}, 0, 0};
    m_table = filled;
    if (address >= 1 && address <= kChannels)
        m_panels[static_cast<std::size_t>(address - 1)] = filled;
}

void Freshness::onLineClosed()
{
    m_table.readsToIt = kPeriods;
    for (Source& panel : m_panels)
        panel.readsToIt = kPeriods;
}

bool Freshness::tableFresh() const
{
    return m_table.reply && m_table.readsToIt < kPeriods;
}

bool Freshness::panelFresh(int channel) const
{
    if (channel < 1 || channel > kChannels)
        return false;
    const Source& panel = m_panels[static_cast<std::size_t>(channel - 1)];
    // The second limit ages a panel whose meter is no longer read: its own count stands still, but
    // the ninth read to others ends it.
    return panel.reply && panel.readsToIt < kPeriods && panel.readsInAll < kPeriods * kChannels;
}

} // namespace meter::operation
