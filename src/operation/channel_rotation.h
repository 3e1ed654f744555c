#pragma once

#include <array>

#include "operation/meter_presence.h"
#include "registers/channel_panel.h"

namespace meter::operation {

/// Which of the three channels (meters 1, 2, 3) the next read of the
/// console's rotation goes to: the next ticked one after the last one read,
/// 1, 2, 3, 1, ..., passing over an offline meter until its retry is due
/// (MeterPresence decides both). The rotation moves only when a read of its
/// own went out: a read that could not go out, or a read-back of an edited
/// row, leaves it where it was, so that no meter loses its turn to another.
class ChannelRotation {
public:
    using Ticks = std::array<bool, registers::kChannelCount>;

    static constexpr int kChannels = registers::kChannelCount;

    /// The channel due next at `now`; 0 when none is (nothing ticked, or every
    /// ticked meter offline with no retry due).
    int next(const Ticks& ticked, const MeterPresence& presence, MeterPresence::TimePoint now) const;
    /// A read of the rotation went to `channel`: the next one starts after it.
    void readSent(int channel);
    /// 0 before the first read, else the channel last read by the rotation.
    int position() const { return m_position; }

private:
    int m_position = 0;
};

} // namespace meter::operation
