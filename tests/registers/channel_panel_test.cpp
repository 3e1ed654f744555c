/*
 * Checks the way from a register table to the panel of the right channel. panelValuesFrom reads
 * the shown texts out of column 1 and works out the power from the voltage and current texts;
 * ChannelPanels then passes the values to the panel attached for the reply's address. Recording
 * panels stand in for real ones and keep what they are shown, and the last test runs a whole reply
 * through the decoder first.
 */
#include "registers/channel_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registers/register_decoder.h"
#include "reply_pieces.h"

using namespace meter::registers;

namespace {

struct RecordingPanel final : ChannelPanel {
    void showValues(const PanelValues& values) override { shown.push_back(values); }
    std::vector<PanelValues> shown;
};

// A table whose column 1 reads as given for rows 3, 4, 5, 7 and 8.
MemoryTable tableShowing(const std::string& voltage, const std::string& current, const std::string& temperature = "",
                         const std::string& charge = "", const std::string& energy = "")
{
    // All 35 rows are inserted before any cell is set, so each row number written below already
    // exists.
    MemoryTable table;
    for (int row = 0; row < 35; ++row)
        table.insertRow(row, "00000");
    table.setCellText(3, 1, voltage);
    table.setCellText(4, 1, current);
    table.setCellText(5, 1, temperature);
    table.setCellText(7, 1, charge);
    table.setCellText(8, 1, energy);
    return table;
}

TEST(PanelValues, FieldsComeFromTheirCells)
{
    const MemoryTable table = tableShowing("12.345V", "1.234A", "+23.5℃", "123.4Ah", "00567Wh");
    // The fields run voltage, current, power, charge, energy, temperature, while tableShowing
    // takes the temperature third.
    const PanelValues expected{"12.345V", "1.234A", "15.234W", "123.4Ah", "00567Wh", "+23.5℃"};
    EXPECT_EQ(panelValuesFrom(table), expected);
}

TEST(PanelValues, PowerFollowsTheShownTexts)
{
    struct Case {
        const char* voltage;
        const char* current;
        const char* power;
    };
    // Power is the product of the texts as shown, rounded to three decimals: 12.345 x 1.234 =
    // 15.23373 gives 15.234W, and with the voltage cut to 12.34 it is 15.22756, so 15.228W.
    const std::vector<Case> cases = {
        {"12.345V", "1.234A", "15.234W"},
        {"52.345V", "-1.234A", "-64.594W"},
        {"12.34V", "1.234A", "15.228W"},     // the voltage's two decimals count
        {"01234V", "-1.234A", "-1522.756W"}, // no decimals: the padded raw value as volts
        {"", "1.234A", "0.000W"},            // an empty cell counts as 0
        {"12.345V", "", "0.000W"},
        {"12.345V", "-0.000A", "-0.000W"},   // the sign survives a zero current
    };
    for (const auto& c : cases) {
        const PanelValues values = panelValuesFrom(tableShowing(c.voltage, c.current));
        EXPECT_EQ(values.power, c.power) << c.voltage << " x " << c.current;
        EXPECT_EQ(values.voltage, c.voltage);
        EXPECT_EQ(values.current, c.current);
    }
}

struct Panels : ::testing::Test {
    Panels()
    {
        // Channels count from 1 and the array from 0. Each test gets a fresh fixture, so nothing
        // has been shown yet.
        for (int channel = 1; channel <= ChannelPanels::kChannels; ++channel)
            panels.attach(channel, &recording[channel - 1]);
    }
    // Counts showValues calls over all panels, so a panel filled twice counts as two.
    int filledCount() const
    {
        int filled = 0;
        for (const auto& panel : recording)
            filled += static_cast<int>(panel.shown.size());
        return filled;
    }
    ChannelPanels panels;
    RecordingPanel recording[ChannelPanels::kChannels];
};

TEST_F(Panels, TheReplysAddressPicksThePanel)
{
    const MemoryTable table = tableShowing("12.345V", "1.234A");
    // Addresses come in rising order, so after address 2 panels 1 and 2 hold one entry each and
    // panel 3 none.
    for (int address = 1; address <= 3; ++address) {
        panels.updateChannelPanel(address, table);
        for (int channel = 1; channel <= 3; ++channel)
            EXPECT_EQ(recording[channel - 1].shown.size(), channel <= address ? 1u : 0u)
                << "after address " << address << ", panel " << channel;
    }
    // The count stays at the three fills from the loop above, since these addresses have no panel.
    for (int address : {0, 4, 7, -1, 255}) {
        panels.updateChannelPanel(address, table);
        EXPECT_EQ(filledCount(), 3) << "address " << address << " filled a panel";
    }
}

TEST_F(Panels, MissingPanelsAreSkipped)
{
    // A null panel takes the place of the one the fixture attached to channel 2.
    panels.attach(2, nullptr);
    panels.attach(0, &recording[0]); // no such channel
    panels.attach(4, &recording[0]);
    const MemoryTable table = tableShowing("12.345V", "1.234A");
    panels.updateChannelPanel(2, table);
    panels.updateChannelPanel(0, table);
    panels.updateChannelPanel(4, table);
    EXPECT_EQ(filledCount(), 0);
    // Channel 3 must still work after the refused attachments and skipped updates.
    panels.updateChannelPanel(3, table);
    EXPECT_EQ(recording[2].shown.size(), 1u);
}

TEST_F(Panels, ADecodedReplyFromMeterTwoFillsPanelTwo)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);
    // Register 2 sets three decimals for voltage and current, so 12345 reads 12.345V and 1234
    // reads 1.234A; the same 1234 in register 7 reads 123.4Ah.
    const TextList pieces =
        replyPieces(2, registersWith({{2, 0x0303}, {3, 12345}, {4, 1234}, {5, 235}, {7, 1234}, {8, 567}}));

    // Decoding has to come first, because it fills the table that the panel is then updated from.
    // The first piece of the reply is the meter's address and picks the panel.
    decoder.decodeReply(pieces);
    panels.updateChannelPanel(textToInt(pieces[0]), table);

    ASSERT_EQ(recording[1].shown.size(), 1u);
    const PanelValues expected{"12.345V", "1.234A", "15.234W", "123.4Ah", "00567Wh", "+23.5℃"};
    EXPECT_EQ(recording[1].shown[0], expected);
    EXPECT_TRUE(recording[0].shown.empty());
    EXPECT_TRUE(recording[2].shown.empty());
}

} // namespace
