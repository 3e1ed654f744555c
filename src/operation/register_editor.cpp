#include "operation/register_editor.h"

#include <utility>

#include "protocol/reply_assembler.h"
#include "protocol/slave_address.h"
#include "registers/register_catalogue.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

namespace meter::operation {

namespace {

// Register 0x0000 holds the meter's own Modbus address, 1..50: 0 would be the
// broadcast address, which no meter answers.
constexpr int kAddressRegister = 0;
constexpr std::int32_t kLowestAddress = 1;

} // namespace

RegisterEditor::RegisterEditor(protocol::ReplyAssembler& assembler, const registers::RegisterCatalogue& catalogue,
                               const registers::RegisterTable& table, Hooks hooks)
    : m_assembler(assembler), m_catalogue(catalogue), m_table(table), m_hooks(std::move(hooks))
{
}

void RegisterEditor::onBeginEdit(int /*row*/)
{
    m_hooks.stopAutoRefresh();
    m_assembler.setEditingGate(true);
    m_assembler.abandonFrame();
}

void RegisterEditor::onEndEdit(int row)
{
    // The cell still holds its old text here; the commit reads it later.
    m_state.editRow = row;
    m_state.commitPending = true;
}

void RegisterEditor::onTableGotFocus()
{
    if (!editingGate())
        return;
    commitEdit();
    // Read back even when nothing was pending: the read also reopens the gate
    // and restores auto-refresh. With nothing written it reads the meter the
    // table shows, not the device ID's or the next in turn, which would put
    // another meter's registers under the row just edited.
    std::optional<int> readBack = std::exchange(m_readBack, std::nullopt);
    if (const std::optional<int> shown = m_hooks.replyAddress(); !readBack && shown && protocol::isMeterAddress(*shown))
        readBack = shown;
    m_hooks.scheduleReread(readBack);
}

void RegisterEditor::commitEdit()
{
    if (!m_state.commitPending)
        return;
    m_state.commitPending = false;

    const int row = m_state.editRow;
    if (row < 0 || row >= registers::RegisterCatalogue::kEntries)
        return; // an editor whose row vanished beneath it: there is no register to write

    const std::string cell = m_table.cellText(row, 0);
    const std::int32_t typed = registers::textToInt(cell);
    m_state.editValue = typed;

    // The maximum first and the floor second, so the value lies in 0..maximum.
    const std::int32_t maximum = registers::textToInt(m_catalogue.maximumOf(row + 1));
    if (m_state.editValue > maximum)
        m_state.editValue = maximum;
    if (m_state.editValue < 0)
        m_state.editValue = 0;
    if (row == kAddressRegister && m_state.editValue < kLowestAddress)
        m_state.editValue = kLowestAddress;

    const std::optional<std::string> caption = m_hooks.decodedCaption(row);
    if (caption && registers::textToInt(*caption) == typed) {
        m_hooks.notWritten(NotWritten::Unchanged, row);
        return;
    }
    // Never the broadcast address: every meter on the bus would take the value.
    const std::optional<int> address = m_hooks.replyAddress();
    if (!address || !protocol::isMeterAddress(*address)) {
        m_hooks.notWritten(NotWritten::NoMeter, row);
        return;
    }

    WriteOrder order;
    order.request = protocol::buildWriteRequest(*address, row, m_state.editValue);
    order.address = *address;
    order.reg = row;
    order.value = m_state.editValue;
    order.previousDeviceIdIndex = m_hooks.deviceIdIndex();
    // A new meter address goes to the meter at its old one, which answers at
    // the new one from then on.
    order.readBackAddress = row == kAddressRegister ? m_state.editValue : *address;
    m_readBack = order.readBackAddress;
    // The list moves first: a write that cannot go out, or that the meter
    // refuses, moves it back from within sendWrite or later.
    if (row == kAddressRegister) {
        m_hooks.setDeviceIdIndex(m_state.editValue - 1);
        m_hooks.saveDeviceId(registers::intToText(m_hooks.deviceIdIndex()));
    }
    m_hooks.sendWrite(order);
    m_hooks.markAwaiting();
}

void RegisterEditor::onWriteRefused(const WriteOrder& order)
{
    // The meter stayed where it was, so must the reads that follow.
    if (order.reg != kAddressRegister)
        return;
    m_hooks.setDeviceIdIndex(order.previousDeviceIdIndex);
    m_hooks.saveDeviceId(registers::intToText(m_hooks.deviceIdIndex()));
}

void RegisterEditor::reset()
{
    m_state.commitPending = false;
    m_assembler.setEditingGate(false);
}

bool RegisterEditor::editingGate() const
{
    return m_assembler.editingGate();
}

} // namespace meter::operation
