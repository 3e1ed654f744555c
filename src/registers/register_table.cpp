#include "registers/register_table.h"

#include <utility>

namespace meter::registers {

namespace {

bool holds(std::size_t size, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

void RegisterTable::replaceRow(int row, const RowTexts& cells)
{
    // Where the row ends up, worked out before the delete: an adapter may hold
    // the delete back until the insert that follows it.
    const int rows = rowCount();
    const int at = row >= 0 && row < rows ? row : rows;
    deleteRow(row);
    insertRow(row, cells[0]);
    for (int column = 1; column < kColumns; ++column)
        if (!cells[static_cast<std::size_t>(column)].empty())
            setCellText(at, column, cells[static_cast<std::size_t>(column)]);
}

void MemoryTable::deleteRow(int row)
{
    if (holds(m_rows.size(), row))
        m_rows.erase(m_rows.begin() + row);
}

void MemoryTable::insertRow(int row, const std::string& caption)
{
    std::vector<std::string> cells(kColumns);
    cells[0] = caption;
    // A negative index names no place, so it appends like one past the end.
    const auto at = holds(m_rows.size(), row) ? m_rows.begin() + row : m_rows.end();
    m_rows.insert(at, std::move(cells));
}

void MemoryTable::setCellText(int row, int column, const std::string& text)
{
    if (holds(m_rows.size(), row) && holds(kColumns, column))
        m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

std::string MemoryTable::cellText(int row, int column) const
{
    if (holds(m_rows.size(), row) && holds(kColumns, column))
        return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    return {};
}

} // namespace meter::registers
