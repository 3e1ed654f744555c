#pragma once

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
    /// After the catalogue's language changed: the scaled values and remarks
    /// of the last reply again, in the catalogue's words. The other columns
    /// stay as they are, so an operator's edit in the first one survives.
    void retranslate();

private:
    RegisterTable::RowTexts rowTexts(const TextList& pieces, int b);

    RegisterCatalogue& m_catalogue;
    RegisterTable& m_table;
    TextList m_lastReply;
};

} // namespace meter::registers
