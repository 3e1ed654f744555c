#include "register_table.h"

#include <utility>

namespace {

bool holds(std::size_t size, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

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
