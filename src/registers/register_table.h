#pragma once

#include <array>
#include <string>
#include <vector>

namespace meter::registers {

/// The register table as the decoder, the panels and the editor use it: rows
/// and columns from 0. The console plugs a Qt view in; tests use MemoryTable.
class RegisterTable {
public:
    static constexpr int kColumns = 5;
    /// The texts of one row, column 0 first.
    using RowTexts = std::array<std::string, kColumns>;

    virtual ~RegisterTable() = default;
    virtual int rowCount() const = 0;
    /// An index with no row deletes nothing.
    virtual void deleteRow(int row) = 0;
    /// A new row with `caption` in column 0; an index at or past the end appends.
    virtual void insertRow(int row, const std::string& caption) = 0;
    virtual void setCellText(int row, int column, const std::string& text) = 0;
    /// The empty text for a cell or row that does not exist.
    virtual std::string cellText(int row, int column) const = 0;

    /// Row `row` as deleting it, inserting it again with `cells[0]` as its
    /// caption and setting the other cells leaves it; an empty text leaves
    /// its cell empty. A view may do it in place, changing only the cells
    /// whose text differs, so that a refresh redraws only what changed.
    virtual void replaceRow(int row, const RowTexts& cells);
};

/// A plain in-memory table.
class MemoryTable final : public RegisterTable {
public:
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    void deleteRow(int row) override;
    void insertRow(int row, const std::string& caption) override;
    void setCellText(int row, int column, const std::string& text) override;
    std::string cellText(int row, int column) const override;

    // Not defaulted: the interface base has nothing to compare.
    bool operator==(const MemoryTable& other) const { return m_rows == other.m_rows; }

private:
    std::vector<std::vector<std::string>> m_rows;
};

} // namespace meter::registers
