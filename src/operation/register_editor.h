#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/request_frame.h"
#include "operation/write_follow_up.h"

namespace meter::protocol { class ReplyAssembler; }
namespace meter::registers {
class RegisterCatalogue;
class RegisterTable;
}

namespace meter::operation {

/// What an ended edit leaves for its commit. The fourth field of the edit
/// state, `editingGate`, is not here: it belongs to the ReplyAssembler, which
/// consults it for every received byte and clears it for every read request.
/// A second copy here could disagree with it; RegisterEditor::editingGate()
/// reads the assembler's.
struct EditState {
    /// An edit has ended and its value has not been written yet.
    bool commitPending = false;
    /// Row of the last ended edit, which is also the register address.
    int editRow = 0;
    /// The number read from the edited cell; after the clamp, the value written.
    std::int32_t editValue = 0;
};

/// Writes a register when the operator has edited the first cell of its row,
/// then has the meter read back. Driven by four table events:
///
///   begin edit          -> onBeginEdit(row)    stops auto-refresh, closes the gate
///   end edit            -> onEndEdit(row)      remembers the row; the cell still holds the old text
///   got focus           -> onTableGotFocus()   while the gate is closed: commit, then read back
///   current row changed -> commitEdit()        commit only, no read-back
///
/// Each end edit yields at most one write, whichever of got focus and current
/// row changed comes first. The value is clamped to 0..the register's maximum;
/// a meter address (register 0x0000) below 1 is written as 1, since 0 is the
/// broadcast address.
///
/// The write goes to the meter whose reply the table shows, whatever the device
/// ID list says: the operator edited that meter's values. The read-back goes
/// there too, at its new address after a write of register 0x0000.
///
/// A commit sends nothing when the cell holds the same number as the caption
/// the decoder last wrote into that row: a cancelled edit, or one overtaken by
/// a table refresh, would otherwise write back the shown value clamped to the
/// maximum, and change a register whose raw value lies above it (a temperature
/// below zero reads 4096 and more against a maximum of 1250). Such a commit
/// leaves the device ID and the indicator alone, since nothing awaits a reply.
class RegisterEditor {
public:
    /// Why a commit sent nothing.
    enum class NotWritten { Unchanged, NoMeter };

    /// What the editor reaches outside the assembler, the catalogue and the table.
    struct Hooks {
        /// The slave address of the reply the table shows, if it shows one.
        std::function<std::optional<int>()> replyAddress;
        /// Selects item `index` of the device ID list (-1 selects nothing).
        std::function<void(int index)> setDeviceIdIndex;
        std::function<int()> deviceIdIndex;
        /// Stores the device ID index setting (`Modbus_id`), as decimal text.
        std::function<void(const std::string& text)> saveDeviceId;
        /// The write request goes to the serial link, whatever the link
        /// state: at once, or when the line's pause or open delay is over.
        std::function<void(const WriteOrder& order)> sendWrite;
        /// A commit that sent nothing, and why.
        std::function<void(NotWritten reason, int row)> notWritten;
        /// The indicator turns Awaiting.
        std::function<void()> markAwaiting;
        /// Auto-refresh stops (timer 2's period 0).
        std::function<void()> stopAutoRefresh;
        /// The read-back: timer 1 fires once, 100 ms later; its first read goes
        /// to `address` when one is given.
        std::function<void(std::optional<int> address)> scheduleReread;
        /// The first-cell caption the decoder last wrote into `row`, if any.
        std::function<std::optional<std::string>(int row)> decodedCaption;
    };

    RegisterEditor(protocol::ReplyAssembler& assembler, const registers::RegisterCatalogue& catalogue, const registers::RegisterTable& table,
                   Hooks hooks);

    void onBeginEdit(int row);
    void onEndEdit(int row);
    void onTableGotFocus();
    void commitEdit();

    /// The meter refused `order` or never answered it: a meter address that
    /// did not change puts the device ID list back where it was.
    void onWriteRefused(const WriteOrder& order);

    /// As at window creation: no edit in progress, the gate open.
    void reset();

    bool editingGate() const;
    const EditState& editState() const { return m_state; }

private:
    protocol::ReplyAssembler& m_assembler;
    const registers::RegisterCatalogue& m_catalogue;
    const registers::RegisterTable& m_table;
    Hooks m_hooks;
    EditState m_state;
    /// Where the read-back of the last write goes, until it is scheduled.
    std::optional<int> m_readBack;
};

} // namespace meter::operation
