// The Qt register table against the plain in-memory one: the same decodes
// must leave the same cells, and a refresh must leave the operator's place in
// the table alone.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "protocol/reply_frame.h"
#include "console/register_table_view.h"
#include "registers/register_decoder.h"

using namespace meter::console;
using namespace meter::protocol;
using namespace meter::registers;

namespace {

TextList piecesOf(std::uint16_t base, std::uint16_t decimals = 0x0303)
{
    std::array<std::uint16_t, 35> registers{};
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<std::uint16_t>(base + 97 * i);
    registers[2] = decimals;
    TextList pieces;
    for (std::uint8_t byte : buildReadReply(1, registers))
        pieces.push_back(std::to_string(byte));
    return pieces;
}

void compareCells(const QtRegisterTable& table, const MemoryTable& expected)
{
    QCOMPARE(table.rowCount(), expected.rowCount());
    for (int row = 0; row < expected.rowCount(); ++row) {
        for (int column = 0; column < MemoryTable::kColumns; ++column)
            QCOMPARE(table.cellText(row, column), expected.cellText(row, column));
    }
}

/// The Qt table and the in-memory one, each behind its own decoder.
struct SideBySide {
    SideBySide()
    {
        catalogue.loadDefaults();
        expectedCatalogue.loadDefaults();
    }
    RegisterTableView view;
    QtRegisterTable table{view};
    MemoryTable expected;
    RegisterCatalogue catalogue, expectedCatalogue;
    RegisterDecoder decoder{catalogue, table}, expectedDecoder{expectedCatalogue, expected};
};

} // namespace

class RegisterTableViewTest : public QObject {
    Q_OBJECT

private slots:
    void decodesLikeTheMemoryTable();
    void refreshKeepsTheCurrentRow();
    void deleteWithoutInsertRemovesTheRow();
    void refreshChangesOnlyWhatMoved();
    void refreshPutsBackWhatOthersChanged();
};

void RegisterTableViewTest::decodesLikeTheMemoryTable()
{
    SideBySide sides;
    auto& [view, table, expected, catalogue, expectedCatalogue, decoder, expectedDecoder] = sides;

    for (const std::uint16_t base : {std::uint16_t{1}, std::uint16_t{400}, std::uint16_t{9000}}) {
        decoder.decodeReply(piecesOf(base));
        expectedDecoder.decodeReply(piecesOf(base));
        compareCells(table, expected);
    }
}

void RegisterTableViewTest::refreshKeepsTheCurrentRow()
{
    RegisterTableView view;
    QtRegisterTable table(view);
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    RegisterDecoder decoder(catalogue, table);
    decoder.decodeReply(piecesOf(1));

    view.setCurrentCell(12, 0);
    QSignalSpy rowChanges(view.selectionModel(), &QItemSelectionModel::currentRowChanged);
    decoder.decodeReply(piecesOf(500));

    QCOMPARE(view.currentRow(), 12);
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view.selectionModel()->selectedRows().front().row(), 12);
    QCOMPARE(view.rowCount(), 35);
}

void RegisterTableViewTest::deleteWithoutInsertRemovesTheRow()
{
    RegisterTableView view;
    QtRegisterTable table(view);
    table.insertRow(0, "a");
    table.insertRow(1, "b");
    table.insertRow(2, "c");

    table.deleteRow(0);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.cellText(0, 0), std::string("b"));

    table.deleteRow(1);
    table.insertRow(0, "d"); // another index: the delete happens first
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.cellText(0, 0), std::string("d"));
    QCOMPARE(table.cellText(1, 0), std::string("b"));

    table.deleteRow(5); // no such row
    QCOMPARE(table.rowCount(), 2);
}

void RegisterTableViewTest::refreshChangesOnlyWhatMoved()
{
    SideBySide sides;
    auto& [view, table, expected, catalogue, expectedCatalogue, decoder, expectedDecoder] = sides;
    decoder.decodeReply(piecesOf(1));
    QSignalSpy changes(view.model(), &QAbstractItemModel::dataChanged);

    // The same reply again changes no cell, so nothing needs repainting.
    decoder.decodeReply(piecesOf(1));
    QCOMPARE(changes.count(), 0);

    // Register 0x0002 now asks for 4 voltage decimals: rows 2 and 3 change,
    // and row 3 loses its scaled value, as a freshly inserted row would.
    decoder.decodeReply(piecesOf(1, 0x0403));
    expectedDecoder.decodeReply(piecesOf(1, 0x0403));
    compareCells(table, expected);
    QCOMPARE(table.cellText(3, 1), std::string());
    QVERIFY(changes.count() > 0);
    for (const QList<QVariant>& change : std::as_const(changes)) {
        const int row = change.at(0).toModelIndex().row();
        QVERIFY2(row == 2 || row == 3, qPrintable(QStringLiteral("row %1 changed").arg(row)));
    }
}

// A row that still shows what it was given is not compared again; whatever
// else changed the table in between (an operator's typing, a cell set by
// another hand, rows put in or taken out) must not be taken for that.
void RegisterTableViewTest::refreshPutsBackWhatOthersChanged()
{
    struct Touch {
        const char* what;
        std::function<void(RegisterTableView&, QtRegisterTable&)> touch;
    };
    const std::vector<Touch> touches = {
        {"an edit in the first column", [](RegisterTableView& view, QtRegisterTable&) { view.item(7, 0)->setText("123"); }},
        {"a cell set on the view", [](RegisterTableView& view, QtRegisterTable&) { view.setCellText(4, 1, "x"); }},
        {"a cell set through the table", [](RegisterTableView&, QtRegisterTable& table) { table.setCellText(9, 2, "y"); }},
        {"an item replaced", [](RegisterTableView& view, QtRegisterTable&) { view.setItem(3, 1, new QTableWidgetItem("z")); }},
        {"a row taken out", [](RegisterTableView& view, QtRegisterTable&) { view.removeRow(0); }},
        {"a row put in", [](RegisterTableView& view, QtRegisterTable&) { view.insertRow(5); }},
        {"the contents cleared", [](RegisterTableView& view, QtRegisterTable&) { view.clearContents(); }},
    };
    for (const Touch& touch : touches) {
        SideBySide sides;
        auto& [view, table, expected, catalogue, expectedCatalogue, decoder, expectedDecoder] = sides;
        expectedDecoder.decodeReply(piecesOf(1));
        decoder.decodeReply(piecesOf(1));
        decoder.decodeReply(piecesOf(1)); // every row now as it was given

        touch.touch(view, table);
        decoder.decodeReply(piecesOf(1));
        // The decoder's 35 rows; a row put in by another hand stays after them.
        QVERIFY2(view.rowCount() >= expected.rowCount(), touch.what);
        for (int row = 0; row < expected.rowCount(); ++row)
            for (int column = 0; column < MemoryTable::kColumns; ++column)
                QVERIFY2(table.cellText(row, column) == expected.cellText(row, column),
                         qPrintable(QStringLiteral("%1: cell (%2, %3)").arg(touch.what).arg(row).arg(column)));
        QCOMPARE(table.decodedCaption(7), expected.cellText(7, 0));
    }
}

QTEST_MAIN(RegisterTableViewTest)
#include "register_table_view_test.moc"
