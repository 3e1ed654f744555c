/*
 * Fills the panel of the meter that replied with texts from the decoded table. The reply's address
 * chooses the panel, and a channel with none attached is skipped. Panels are held by plain pointer
 * and not deleted here, so each must outlive its attachment.
 */
#include "registers/channel_panel.h"

#include "registers/register_scaling.h"
#include "registers/text_conversions.h"

namespace meter::registers {

PanelValues panelValuesFrom(const RegisterTable& table)
{
    PanelValues values;
    // Row d holds register d, and column 1 its value as shown.
    values.voltage = table.cellText(3, 1);
    values.current = table.cellText(4, 1);
    // The power follows the texts as shown: the sign comes from the current's
    // prefix and the precision from the displayed decimals.
    const double volts = textToNumber(replaceAll(table.cellText(3, 1), "V", ""));
    const double amperes = textToNumber(replaceAll(table.cellText(4, 1), "A", ""));
    values.power = concatText(formatScaled(powerOf({volts, 0}, {amperes, 0})), "W");
    values.charge = table.cellText(7, 1);
    values.energy = table.cellText(8, 1);
    values.temperature = table.cellText(5, 1);
    return values;
}

void ChannelPanels::attach(int channel, ChannelPanel* panel)
{
    // Attaching null empties the place again; channel 1 is index 0.
    if (channel >= 1 && channel <= kChannels)
        m_panels[static_cast<std::size_t>(channel - 1)] = panel;
}

void ChannelPanels::updateChannelPanel(int replyAddress, const RegisterTable& table)
{
    if (replyAddress < 1 || replyAddress > kChannels)
        return;
    if (ChannelPanel* panel = m_panels[static_cast<std::size_t>(replyAddress - 1)])
        panel->showValues(panelValuesFrom(table));
}

} // namespace meter::registers
