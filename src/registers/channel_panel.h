#pragma once

#include <array>
#include <string>

#include "registers/register_table.h"

namespace meter::registers {

/// What one meter's panel shows, taken from the table the decoder has just
/// rebuilt; the power is worked out from the voltage and current texts.
struct PanelValues {
    std::string voltage, current, power, charge, energy, temperature;
    bool operator==(const PanelValues&) const = default;
};

PanelValues panelValuesFrom(const RegisterTable& table);

class ChannelPanel {
public:
    virtual ~ChannelPanel() = default;
    virtual void showValues(const PanelValues& values) = 0;
};

/// The meters the console shows side by side, at addresses 1 to kChannelCount.
inline constexpr int kChannelCount = 3;

/// The three panels, for the meters at addresses 1, 2 and 3.
class ChannelPanels {
public:
    static constexpr int kChannels = kChannelCount;

    void attach(int channel, ChannelPanel* panel);
    /// Fills the panel of the meter whose reply the table now shows (its
    /// slave address, byte 1 of the reply); any other address fills none.
    void updateChannelPanel(int replyAddress, const RegisterTable& table);

private:
    std::array<ChannelPanel*, kChannels> m_panels{};
};

} // namespace meter::registers
