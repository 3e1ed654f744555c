// The Qt register table against the plain in-memory one: the same decodes
// must leave the same cells, and a refresh must leave the operator's place in
// the table alone.

#include <array>
#include <string>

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

} // namespace

class RegisterTableViewTest : public QObject {
    Q_OBJECT

private slots:
    void decodesLikeTheMemoryTable();
    void refreshKeepsTheCurrentRow();
    void deleteWithoutInsertRemovesTheRow();
    void refreshChangesOnlyWhatMoved();
};

void RegisterTableViewTest::decodesLikeTheMemoryTable()
{
    RegisterTableView view;
    QtRegisterTable table(view);
    MemoryTable expected;
    RegisterCatalogue catalogue, expectedCatalogue;
    catalogue.loadDefaults();
    expectedCatalogue.loadDefaults();
    RegisterDecoder decoder(catalogue, table), expectedDecoder(expectedCatalogue, expected);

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
    RegisterTableView view;
    QtRegisterTable table(view);
    MemoryTable expected;
    RegisterCatalogue catalogue, expectedCatalogue;
    catalogue.loadDefaults();
    expectedCatalogue.loadDefaults();
    RegisterDecoder decoder(catalogue, table), expectedDecoder(expectedCatalogue, expected);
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

QTEST_MAIN(RegisterTableViewTest)
#include "register_table_view_test.moc"
