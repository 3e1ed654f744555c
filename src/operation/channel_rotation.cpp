#include "operation/channel_rotation.h"

namespace meter::operation {

int ChannelRotation::next(const Ticks& ticked, const MeterPresence& presence, MeterPresence::TimePoint now) const
{
    // The channels after the current one, wrapping from 3 to 1, the current one last.
    for (int step = 1; step <= kChannels; ++step) {
        const int channel = (m_position + step - 1) % kChannels + 1;
        if (ticked[static_cast<std::size_t>(channel - 1)] && presence.readDue(channel, now))
            return channel;
    }
    return 0;
}

void ChannelRotation::readSent(int channel)
{
    if (channel >= 1 && channel <= kChannels)
        m_position = channel;
}

} // namespace meter::operation
