#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "registers/register_catalogue.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

namespace meter::registers {

/// Rebuilds the 35 rows of the register table from the pieces of one reply:
/// raw value, scaled value with sign and unit, the two bytes in hex, the
/// address and the remark.
class RegisterDecoder {
public:
    RegisterDecoder(RegisterCatalogue& catalogue, RegisterTable& table) : m_catalogue(catalogue), m_table(table) {}

    /// `pieces` holds at least 75 decimal byte texts; piece n is element n - 1.
    void decodeReply(const TextList& pieces);
    /// Registers from `first` on (register addresses, from 0) as a reply for
    /// part of the registers told them: only their rows change. Rows the
    /// table does not have yet are made, with their address and remark only.
    /// Until a reply has carried the decimal word (register 0x0002) the
    /// catalogue's decimals apply, as they do before the first reply.
    void decodeRegisters(int first, std::span<const std::uint16_t> values);
    /// After the catalogue's language changed: the scaled values and remarks
    /// of the registers decoded so far again, in the catalogue's words. The
    /// other columns stay as they are, so an operator's edit in the first one
    /// survives.
    void retranslate();

private:
    struct Bytes {
        int hi = 0;
        int lo = 0;
        bool operator==(const Bytes&) const = default;
    };
    /// A row's texts with what they were worked out from: the register's
    /// bytes, the decimal word's and the catalogue as it then was.
    struct DecodedRow {
        Bytes bytes;
        std::optional<Bytes> word;
        unsigned catalogueRevision = 0;
        RegisterTable::RowTexts texts;
    };
    void decodeRow(int d);
    /// Row d's texts, worked out again only when what they come from moved.
    const RegisterTable::RowTexts& decodedTexts(int d);
    RegisterTable::RowTexts rowTexts(int d);
    /// The address and remark of a register no reply has told yet.
    RegisterTable::RowTexts blankRow(int d) const;

    RegisterCatalogue& m_catalogue;
    RegisterTable& m_table;
    /// Each register's bytes as the last reply that held it gave them.
    std::array<std::optional<Bytes>, RegisterCatalogue::kEntries> m_registers{};
    std::array<std::optional<DecodedRow>, RegisterCatalogue::kEntries> m_decoded{};
};

} // namespace meter::registers
