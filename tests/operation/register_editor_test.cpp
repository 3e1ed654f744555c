// The register editor against recording stand-ins for everything it reaches,
// driven by the four table events in the order the table raises them.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operation/register_editor.h"
#include "protocol/reply_assembler.h"
#include "registers/register_catalogue.h"
#include "registers/register_table.h"

using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::registers;

namespace {

using NotWrittenLog = std::vector<std::pair<RegisterEditor::NotWritten, int>>;

/// The editor with a recording stand-in for everything it reaches: a table of
/// 35 decoded rows, the device ID list with items "1".."50" and the rest.
struct EditorRig {
    ReplyAssembler assembler;
    RegisterCatalogue catalogue;
    MemoryTable table;
    std::map<int, std::string> captions;
    int deviceIdIndex = 0;
    /// The meter whose reply the table shows.
    std::optional<int> replyAddress = 1;
    std::vector<RequestFrame> sent;
    std::vector<WriteOrder> orders;
    NotWrittenLog notWritten;
    /// Where each read-back goes; -1 for the next meter in turn.
    std::vector<int> rereadAddresses;
    std::vector<std::string> saved;
    int awaiting = 0;
    int refreshStops = 0;
    int rereads = 0;
    RegisterEditor editor{assembler, catalogue, table, hooks()};

    EditorRig()
    {
        catalogue.loadDefaults();
        for (int row = 0; row < RegisterCatalogue::kEntries; ++row)
            showDecoded(row, "00001");
    }

    RegisterEditor::Hooks hooks()
    {
        RegisterEditor::Hooks h;
        h.replyAddress = [this] { return replyAddress; };
        h.setDeviceIdIndex = [this](int index) { deviceIdIndex = index < -1 ? -1 : (index > 49 ? 49 : index); };
        h.deviceIdIndex = [this] { return deviceIdIndex; };
        h.saveDeviceId = [this](const std::string& text) { saved.push_back(text); };
        h.sendWrite = [this](const WriteOrder& order) {
            sent.push_back(order.request);
            orders.push_back(order);
        };
        h.notWritten = [this](RegisterEditor::NotWritten reason, int row) { notWritten.emplace_back(reason, row); };
        h.markAwaiting = [this] { ++awaiting; };
        h.stopAutoRefresh = [this] { ++refreshStops; };
        h.scheduleReread = [this](std::optional<int> address) {
            ++rereads;
            rereadAddresses.push_back(address.value_or(-1));
        };
        h.decodedCaption = [this](int row) -> std::optional<std::string> {
            const auto it = captions.find(row);
            return it == captions.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        return h;
    }

    /// As the decoder leaves a row: the caption in column 0.
    void showDecoded(int row, const std::string& caption)
    {
        table.deleteRow(row);
        table.insertRow(row, caption);
        captions[row] = caption;
    }

    /// An edit confirmed with Enter, in the order the table raises it: end
    /// edit, the text stored, got focus.
    void typeAndConfirm(int row, const std::string& text)
    {
        editor.onBeginEdit(row);
        editor.onEndEdit(row);
        table.setCellText(row, 0, text);
        editor.onTableGotFocus();
    }
};

int valueOf(const RequestFrame& frame)
{
    return frame[4] * 256 + frame[5];
}

} // namespace

TEST(RegisterEditor, WritesTheTypedValueClamped)
{
    const struct {
        const char* name;
        int replyAddress;
        int row;
        std::string typed;
        RequestFrame frame;
    } cases[] = {
        {"300 into row 12", 1, 12, "300", {0x01, 0x06, 0x00, 0x0C, 0x01, 0x2C, 0x49, 0x84}},
        // The device ID list says 1: the table shows meter 3's reply, so meter 3 is written.
        {"table shows meter 3", 3, 12, "300", {0x03, 0x06, 0x00, 0x0C, 0x01, 0x2C, 0x48, 0x66}},
        {"9 into row 27, maximum 5", 1, 27, "9", {0x01, 0x06, 0x00, 0x1B, 0x00, 0x05, 0x39, 0xCE}},
        {"above a temperature's 1250", 1, 5, "99999", {0x01, 0x06, 0x00, 0x05, 0x04, 0xE2, 0x1B, 0x42}},
        {"negative", 1, 12, "-7", {0x01, 0x06, 0x00, 0x0C, 0x00, 0x00, 0x49, 0xC9}},
        {"no digits", 1, 12, "abc", {0x01, 0x06, 0x00, 0x0C, 0x00, 0x00, 0x49, 0xC9}},
        {"empty", 1, 12, "", {0x01, 0x06, 0x00, 0x0C, 0x00, 0x00, 0x49, 0xC9}},
        {"fraction cut", 1, 12, "12.9", {0x01, 0x06, 0x00, 0x0C, 0x00, 0x0C, 0x49, 0xCC}},
        {"full-width digits", 1, 12, "１２", {0x01, 0x06, 0x00, 0x0C, 0x00, 0x0C, 0x49, 0xCC}},
        {"65535 at its maximum", 1, 2, "65535", {0x01, 0x06, 0x00, 0x02, 0xFF, 0xFF, 0x29, 0xBA}},
        {"past 65535", 1, 2, "70000", {0x01, 0x06, 0x00, 0x02, 0xFF, 0xFF, 0x29, 0xBA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        rig.replyAddress = c.replyAddress;
        rig.typeAndConfirm(c.row, c.typed);

        EXPECT_EQ(rig.sent, std::vector<RequestFrame>{c.frame});
        EXPECT_EQ(rig.awaiting, 1);
        // The read-back reads the meter written, not the next one in turn.
        EXPECT_EQ(rig.rereadAddresses, std::vector<int>{c.replyAddress});
        ASSERT_EQ(rig.orders.size(), 1u);
        EXPECT_EQ(rig.orders.front().address, c.replyAddress);
        EXPECT_EQ(rig.orders.front().reg, c.row);
        EXPECT_FALSE(rig.editor.editState().commitPending);
        EXPECT_EQ(rig.editor.editState().editRow, c.row);
        EXPECT_EQ(rig.editor.editState().editValue, valueOf(c.frame));
        // Not the address register: the device ID and the settings stay.
        EXPECT_EQ(rig.deviceIdIndex, 0);
        EXPECT_TRUE(rig.saved.empty());
        // The cell keeps the typed text until the read-back rebuilds the row.
        EXPECT_EQ(rig.table.cellText(c.row, 0), c.typed);
    }
}

TEST(RegisterEditor, TheAddressRegisterMovesTheDeviceId)
{
    const struct {
        const char* name;
        std::string typed;
        RequestFrame frame;
        int index;
    } cases[] = {
        // The write goes to the old address 1; the list then shows the new one.
        {"99999 gives 50", "99999", {0x01, 0x06, 0x00, 0x00, 0x00, 0x32, 0x08, 0x1F}, 49},
        {"7", "7", {0x01, 0x06, 0x00, 0x00, 0x00, 0x07, 0xC8, 0x08}, 6},
        // Address 0 is broadcast, which no meter answers: below 1 is written as 1.
        {"0 gives 1", "0", {0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}, 0},
        {"-7 gives 1", "-7", {0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}, 0},
        {"no digits give 1", "abc", {0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        rig.showDecoded(0, "00009"); // so that none of the typed numbers equals the caption
        rig.typeAndConfirm(0, c.typed);

        EXPECT_EQ(rig.sent, std::vector<RequestFrame>{c.frame});
        EXPECT_EQ(rig.deviceIdIndex, c.index);
        EXPECT_EQ(rig.saved, std::vector<std::string>{std::to_string(c.index)});
        EXPECT_EQ(rig.awaiting, 1);
        // The meter answers at its new address from now on.
        EXPECT_EQ(rig.rereadAddresses, std::vector<int>{c.index + 1});
        ASSERT_EQ(rig.orders.size(), 1u);
        EXPECT_EQ(rig.orders.front().readBackAddress, c.index + 1);

        // Refused, the meter kept its address, and so does the list.
        rig.editor.onWriteRefused(rig.orders.front());
        EXPECT_EQ(rig.deviceIdIndex, 0);
        EXPECT_EQ(rig.saved, (std::vector<std::string>{std::to_string(c.index), "0"}));
    }
}

TEST(RegisterEditor, TheWriteGoesToTheMeterTheTableShows)
{
    // Three-channel mode: the device ID list says 5, the table shows meter 2.
    EditorRig rig;
    rig.deviceIdIndex = 4;
    rig.replyAddress = 2;
    rig.showDecoded(0, "00002");
    rig.typeAndConfirm(0, "9");
    EXPECT_EQ(rig.sent, std::vector<RequestFrame>{buildWriteRequest(2, 0, 9)});
    ASSERT_EQ(rig.orders.size(), 1u);
    EXPECT_EQ(rig.orders.front().previousDeviceIdIndex, 4);
    // Writing the meter's address still moves the list.
    EXPECT_EQ(rig.deviceIdIndex, 8);
    EXPECT_EQ(rig.rereadAddresses, std::vector<int>{9});

    // A refusal of another register leaves the list alone.
    rig.typeAndConfirm(12, "300");
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent.back(), buildWriteRequest(2, 12, 300));
    rig.editor.onWriteRefused(rig.orders.back());
    EXPECT_EQ(rig.deviceIdIndex, 8);
    EXPECT_EQ(rig.saved, std::vector<std::string>{"8"});
}

TEST(RegisterEditor, NoMeterNoWrite)
{
    const struct {
        const char* name;
        std::optional<int> replyAddress;
    } cases[] = {
        {"no reply shown", std::nullopt},
        {"broadcast address", 0},
        {"reserved address", 248},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        rig.replyAddress = c.replyAddress;
        rig.typeAndConfirm(12, "300");
        EXPECT_TRUE(rig.sent.empty());
        EXPECT_EQ(rig.notWritten, (NotWrittenLog{{RegisterEditor::NotWritten::NoMeter, 12}}));
        EXPECT_EQ(rig.awaiting, 0);
        // The read-back still reopens the gate, with the next meter in turn.
        EXPECT_EQ(rig.rereadAddresses, std::vector<int>{-1});
    }
}

TEST(RegisterEditor, AnUnchangedNumberSendsNothing)
{
    const struct {
        const char* name;
        int row;
        std::string caption;
        std::string typed;
    } cases[] = {
        // A cancelled edit leaves the caption; written back it would be clamped
        // from 4196 (a temperature below zero) to 1250.
        {"cancelled, below-zero temperature", 5, "04196", "04196"},
        {"same number, other text", 12, "00300", " 300"},
        {"address register unchanged", 0, "00002", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        rig.deviceIdIndex = 4;
        rig.showDecoded(c.row, c.caption);
        rig.typeAndConfirm(c.row, c.typed);

        EXPECT_TRUE(rig.sent.empty());
        EXPECT_EQ(rig.notWritten, (NotWrittenLog{{RegisterEditor::NotWritten::Unchanged, c.row}}));
        EXPECT_EQ(rig.awaiting, 0);
        EXPECT_EQ(rig.deviceIdIndex, 4);
        EXPECT_TRUE(rig.saved.empty());
        // The rest of the edit runs as for a write: the read-back is due, the
        // commit is used up and the gate stays closed until that read.
        EXPECT_EQ(rig.refreshStops, 1);
        EXPECT_EQ(rig.rereads, 1);
        EXPECT_FALSE(rig.editor.editState().commitPending);
        EXPECT_TRUE(rig.editor.editingGate());

        // A different number in the same row is written.
        rig.typeAndConfirm(c.row, "1");
        EXPECT_EQ(rig.sent.size(), 1u);
    }
}

TEST(RegisterEditor, BeginEditStopsTheRefreshAndTheCollection)
{
    EditorRig rig;
    for (int i = 0; i < 10; ++i)
        rig.assembler.onByteReceived(0x01);
    EXPECT_EQ(rig.assembler.replyCount(), 10);

    rig.editor.onBeginEdit(3);
    EXPECT_EQ(rig.refreshStops, 1);
    EXPECT_TRUE(rig.editor.editingGate());
    EXPECT_TRUE(rig.assembler.editingGate());
    EXPECT_EQ(rig.assembler.replyCount(), 0);
    EXPECT_FALSE(rig.editor.editState().commitPending);

    // While the editor is open received bytes are not collected.
    for (int i = 0; i < 80; ++i)
        rig.assembler.onByteReceived(0x01);
    EXPECT_EQ(rig.assembler.replyCount(), 0);
    EXPECT_EQ(rig.assembler.framesAccepted() + rig.assembler.framesRejected(), 0u);

    // A read request reopens the gate: the editor has no copy of its own.
    rig.assembler.resetForRequest();
    EXPECT_FALSE(rig.editor.editingGate());
}

TEST(RegisterEditor, EachEndEditWritesOnce)
{
    const RequestFrame write12{0x01, 0x06, 0x00, 0x0C, 0x01, 0x2C, 0x49, 0x84};

    // Current row changed commits without a read-back; got focus afterwards
    // finds nothing pending but still schedules the read-back.
    {
        EditorRig rig;
        rig.editor.onBeginEdit(12);
        rig.editor.onEndEdit(12);
        rig.table.setCellText(12, 0, "300");
        rig.editor.commitEdit();
        EXPECT_EQ(rig.sent, std::vector<RequestFrame>{write12});
        EXPECT_EQ(rig.rereads, 0);
        rig.editor.onTableGotFocus();
        rig.editor.commitEdit();
        EXPECT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.rereads, 1);
        // A second got focus while the gate is closed: no write, read-back again.
        rig.editor.onTableGotFocus();
        EXPECT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.rereads, 2);
    }
    // Two edits end before any commit: only the later row is written.
    {
        EditorRig rig;
        rig.editor.onBeginEdit(12);
        rig.editor.onEndEdit(12);
        rig.table.setCellText(12, 0, "300");
        rig.editor.onBeginEdit(27);
        rig.editor.onEndEdit(27);
        rig.table.setCellText(27, 0, "9");
        rig.editor.onTableGotFocus();
        EXPECT_EQ(rig.sent, (std::vector<RequestFrame>{{0x01, 0x06, 0x00, 0x1B, 0x00, 0x05, 0x39, 0xCE}}));
    }
}

TEST(RegisterEditor, AReadRequestLeavesTheCommitToTheRowChange)
{
    // The read button takes the focus from the editor (end edit, text stored,
    // no got focus) and its read reopens the gate.
    EditorRig rig;
    rig.editor.onBeginEdit(12);
    rig.editor.onEndEdit(12);
    rig.table.setCellText(12, 0, "300");
    rig.assembler.resetForRequest();

    rig.editor.onTableGotFocus();
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_EQ(rig.rereads, 0);
    EXPECT_TRUE(rig.editor.editState().commitPending);

    rig.editor.commitEdit();
    EXPECT_EQ(rig.sent, (std::vector<RequestFrame>{{0x01, 0x06, 0x00, 0x0C, 0x01, 0x2C, 0x49, 0x84}}));
    EXPECT_EQ(rig.rereads, 0);
    EXPECT_EQ(rig.awaiting, 1);
}
