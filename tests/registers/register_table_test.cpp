/*
 * Checks how MemoryTable treats indexes inside and outside its range. An insert outside the rows
 * appends, a delete or a cell write outside does nothing, and a read outside gives an empty text.
 * Only insertRow adds rows, so a cell can be set once its row exists.
 */
#include "registers/register_table.h"

#include <gtest/gtest.h>

using namespace meter::registers;

namespace {

// Joins the captions without a separator, so one-letter captions show the row order in a single
// string.
std::string columnZero(const MemoryTable& table)
{
    std::string out;
    for (int row = 0; row < table.rowCount(); ++row)
        out += table.cellText(row, 0);
    return out;
}

TEST(MemoryTable, InsertAndDeleteFollowTheIndexRules)
{
    MemoryTable table;
    table.deleteRow(0); // no row: nothing happens
    table.insertRow(5, "a"); // past the end: appends
    table.insertRow(1, "c"); // at the end: appends
    // Inserting at an occupied index pushes that row down: "ac" becomes "abc".
    table.insertRow(1, "b");
    table.insertRow(0, "0");
    // A negative index appends like one past the end; it does not insert in front.
    table.insertRow(-1, "d");
    EXPECT_EQ(columnZero(table), "0abcd");

    table.deleteRow(9);
    table.deleteRow(-1);
    EXPECT_EQ(table.rowCount(), 5);
    table.deleteRow(1);
    EXPECT_EQ(columnZero(table), "0bcd");
}

TEST(MemoryTable, CellsOfMissingRowsAndColumns)
{
    MemoryTable table;
    table.setCellText(0, 1, "lost");
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.cellText(0, 0), "");

    table.insertRow(0, "00001");
    EXPECT_EQ(table.cellText(0, 1), ""); // a new row has only its caption
    table.setCellText(0, 1, "1.0V");
    table.setCellText(0, 4, "remark");
    // kColumns is one past the last column, so this text must not land anywhere.
    table.setCellText(0, MemoryTable::kColumns, "lost");
    table.setCellText(0, -1, "lost");
    table.setCellText(1, 1, "lost");
    EXPECT_EQ(table.cellText(0, 0), "00001");
    EXPECT_EQ(table.cellText(0, 1), "1.0V");
    EXPECT_EQ(table.cellText(0, 4), "remark");
    EXPECT_EQ(table.cellText(0, MemoryTable::kColumns), "");
    EXPECT_EQ(table.cellText(1, 1), "");
    EXPECT_EQ(table.rowCount(), 1);

    // Re-inserting a row starts it empty again.
    table.deleteRow(0);
    table.insertRow(0, "00002");
    EXPECT_EQ(table.cellText(0, 1), "");
}

} // namespace
