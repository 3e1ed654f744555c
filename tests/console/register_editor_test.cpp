#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "protocol/reply_assembler.h"
#include "operation/register_editor.h"
#include "registers/register_catalogue.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"
#include "console/table_edit_events.h"

using namespace meter::console;
using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::registers;

namespace {

QByteArray bytesOf(const RequestFrame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

/// The editor with a recording stand-in for everything it reaches: a table of
/// 35 decoded rows, the device ID list with items "1".."50" and the rest.
struct EditorRig {
    ReplyAssembler assembler;
    RegisterCatalogue catalogue;
    MemoryTable table;
    std::map<int, std::string> captions;
    int deviceIdIndex = 0;
    /// The meter whose reply the table shows.
    std::optional<int> replyAddress = 1;
    QList<QByteArray> sent;
    std::vector<WriteOrder> orders;
    QList<std::pair<RegisterEditor::NotWritten, int>> notWritten;
    /// Where each read-back goes; -1 for the next meter in turn.
    QList<int> rereadAddresses;
    QStringList saved;
    int awaiting = 0;
    int refreshStops = 0;
    int rereads = 0;
    RegisterEditor editor{assembler, catalogue, table, hooks()};

    EditorRig()
    {
        catalogue.loadDefaults();
        for (int row = 0; row < RegisterCatalogue::kEntries; ++row)
            showDecoded(row, "00001");
    }

    RegisterEditor::Hooks hooks()
    {
        RegisterEditor::Hooks h;
        h.replyAddress = [this] { return replyAddress; };
        h.setDeviceIdIndex = [this](int index) { deviceIdIndex = index < -1 ? -1 : (index > 49 ? 49 : index); };
        h.deviceIdIndex = [this] { return deviceIdIndex; };
        h.saveDeviceId = [this](const std::string& text) { saved << QString::fromStdString(text); };
        h.sendWrite = [this](const WriteOrder& order) {
            sent.push_back(bytesOf(order.request));
            orders.push_back(order);
        };
        h.notWritten = [this](RegisterEditor::NotWritten reason, int row) { notWritten.append({reason, row}); };
        h.markAwaiting = [this] { ++awaiting; };
        h.stopAutoRefresh = [this] { ++refreshStops; };
        h.scheduleReread = [this](std::optional<int> address) {
            ++rereads;
            rereadAddresses << address.value_or(-1);
        };
        h.decodedCaption = [this](int row) -> std::optional<std::string> {
            const auto it = captions.find(row);
            return it == captions.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        return h;
    }

    /// As the decoder leaves a row: the caption in column 0.
    void showDecoded(int row, const std::string& caption)
    {
        table.deleteRow(row);
        table.insertRow(row, caption);
        captions[row] = caption;
    }

    /// An edit confirmed with Enter, in the order the table raises it: end
    /// edit, the text stored, got focus.
    void typeAndConfirm(int row, const std::string& text)
    {
        editor.onBeginEdit(row);
        editor.onEndEdit(row);
        table.setCellText(row, 0, text);
        editor.onTableGotFocus();
    }
};

/// A bare table with another control beside it, and the log of the four
/// events: each end edit with the edited cell's text at that moment, each got
/// focus with the text of row 1's first cell.
struct TableRig {
    QWidget window;
    QTableWidget* table = new QTableWidget(4, 3);
    QLineEdit* other = new QLineEdit;
    TableEditEvents events{*table};
    QStringList log;

    TableRig()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        layout->addWidget(other);
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                table->setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);

        QObject::connect(&events, &TableEditEvents::beginEdit, &window,
                         [this](int row) { log << QStringLiteral("begin %1").arg(row); });
        QObject::connect(&events, &TableEditEvents::endEdit, &window, [this](int row) {
            log << QStringLiteral("end %1 [%2]").arg(row).arg(table->item(row, 0)->text());
        });
        QObject::connect(&events, &TableEditEvents::gotFocus, &window,
                         [this] { log << QStringLiteral("focus [%1]").arg(table->item(1, 0)->text()); });
        QObject::connect(&events, &TableEditEvents::currentRowChanged, &window,
                         [this] { log << QStringLiteral("row %1").arg(table->currentRow()); });
    }

    QPoint centreOf(int row, int column) const
    {
        return table->visualRect(table->model()->index(row, column)).center();
    }

    void click(int row, int column)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centreOf(row, column));
    }
};

} // namespace

class RegisterEditorTest : public QObject {
    Q_OBJECT

private slots:
    void writesTypedValueClamped_data();
    void writesTypedValueClamped();
    void addressRegisterMovesDeviceId_data();
    void addressRegisterMovesDeviceId();
    void writeGoesToTheMeterTheTableShows();
    void noMeterNoWrite_data();
    void noMeterNoWrite();
    void unchangedNumberSendsNothing_data();
    void unchangedNumberSendsNothing();
    void beginEditStopsRefreshAndCollection();
    void eachEndEditWritesOnce();
    void readRequestLeavesCommitToRowChange();

    void tableEventOrder_data();
    void tableEventOrder();
    void onlyFirstColumnOpensEditor();
    void clickOnAnotherControlDefersGotFocus();
};

void RegisterEditorTest::writesTypedValueClamped_data()
{
    QTest::addColumn<int>("replyAddress");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("300 into row 12") << 1 << 12 << "300" << QByteArray::fromHex("0106000C012C4984");
    // The device ID list says 1: the table shows meter 3's reply, so meter 3 is written.
    QTest::newRow("table shows meter 3") << 3 << 12 << "300" << QByteArray::fromHex("0306000C012C4866");
    QTest::newRow("9 into row 27, maximum 5") << 1 << 27 << "9" << QByteArray::fromHex("0106001B000539CE");
    QTest::newRow("above a temperature's 1250") << 1 << 5 << "99999" << QByteArray::fromHex("0106000504E21B42");
    QTest::newRow("negative") << 1 << 12 << "-7" << QByteArray::fromHex("0106000C000049C9");
    QTest::newRow("no digits") << 1 << 12 << "abc" << QByteArray::fromHex("0106000C000049C9");
    QTest::newRow("empty") << 1 << 12 << "" << QByteArray::fromHex("0106000C000049C9");
    QTest::newRow("fraction cut") << 1 << 12 << "12.9" << QByteArray::fromHex("0106000C000C49CC");
    QTest::newRow("full-width digits") << 1 << 12 << "１２" << QByteArray::fromHex("0106000C000C49CC");
    QTest::newRow("65535 at its maximum") << 1 << 2 << "65535" << QByteArray::fromHex("01060002FFFF29BA");
    QTest::newRow("past 65535") << 1 << 2 << "70000" << QByteArray::fromHex("01060002FFFF29BA");
}

void RegisterEditorTest::writesTypedValueClamped()
{
    QFETCH(int, replyAddress);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QByteArray, frame);

    EditorRig rig;
    rig.replyAddress = replyAddress;
    rig.typeAndConfirm(row, typed.toStdString());

    QCOMPARE(rig.sent, QList<QByteArray>{frame});
    QCOMPARE(rig.awaiting, 1);
    // The read-back reads the meter written, not the next one in turn.
    QCOMPARE(rig.rereadAddresses, QList<int>{replyAddress});
    QCOMPARE(rig.orders.front().address, replyAddress);
    QCOMPARE(rig.orders.front().reg, row);
    QVERIFY(!rig.editor.editState().commitPending);
    QCOMPARE(rig.editor.editState().editRow, row);
    QCOMPARE(static_cast<int>(rig.editor.editState().editValue), (frame[4] & 0xFF) * 256 + (frame[5] & 0xFF));
    // Not the address register: the device ID and the settings stay.
    QCOMPARE(rig.deviceIdIndex, 0);
    QVERIFY(rig.saved.isEmpty());
    // The cell keeps the typed text until the read-back rebuilds the row.
    QCOMPARE(QString::fromStdString(rig.table.cellText(row, 0)), typed);
}

void RegisterEditorTest::addressRegisterMovesDeviceId_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("index");

    // The write goes to the old address 1; the list then shows the new one.
    QTest::newRow("99999 gives 50") << "99999" << QByteArray::fromHex("010600000032081F") << 49;
    QTest::newRow("7") << "7" << QByteArray::fromHex("010600000007C808") << 6;
    // Address 0 is broadcast, which no meter answers: below 1 is written as 1.
    QTest::newRow("0 gives 1") << "0" << QByteArray::fromHex("010600000001480A") << 0;
    QTest::newRow("-7 gives 1") << "-7" << QByteArray::fromHex("010600000001480A") << 0;
    QTest::newRow("no digits give 1") << "abc" << QByteArray::fromHex("010600000001480A") << 0;
}

void RegisterEditorTest::addressRegisterMovesDeviceId()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, frame);
    QFETCH(int, index);

    EditorRig rig;
    rig.showDecoded(0, "00009"); // so that none of the typed numbers equals the caption
    rig.typeAndConfirm(0, typed.toStdString());

    QCOMPARE(rig.sent, QList<QByteArray>{frame});
    QCOMPARE(rig.deviceIdIndex, index);
    QCOMPARE(rig.saved, QStringList{QString::number(index)});
    QCOMPARE(rig.awaiting, 1);
    // The meter answers at its new address from now on.
    QCOMPARE(rig.rereadAddresses, QList<int>{index + 1});
    QCOMPARE(rig.orders.front().readBackAddress, index + 1);

    // Refused, the meter kept its address, and so does the list.
    rig.editor.onWriteRefused(rig.orders.front());
    QCOMPARE(rig.deviceIdIndex, 0);
    QCOMPARE(rig.saved, (QStringList{QString::number(index), QStringLiteral("0")}));
}

void RegisterEditorTest::writeGoesToTheMeterTheTableShows()
{
    // Three-channel mode: the device ID list says 5, the table shows meter 2.
    EditorRig rig;
    rig.deviceIdIndex = 4;
    rig.replyAddress = 2;
    rig.showDecoded(0, "00002");
    rig.typeAndConfirm(0, "9");
    QCOMPARE(rig.sent, QList<QByteArray>{bytesOf(buildWriteRequest(2, 0, 9))});
    QCOMPARE(rig.orders.front().previousDeviceIdIndex, 4);
    // Writing the meter's address still moves the list.
    QCOMPARE(rig.deviceIdIndex, 8);
    QCOMPARE(rig.rereadAddresses, QList<int>{9});

    // A refusal of another register leaves the list alone.
    rig.typeAndConfirm(12, "300");
    QCOMPARE(rig.sent.back(), bytesOf(buildWriteRequest(2, 12, 300)));
    rig.editor.onWriteRefused(rig.orders.back());
    QCOMPARE(rig.deviceIdIndex, 8);
    QCOMPARE(rig.saved, QStringList{QStringLiteral("8")});
}

void RegisterEditorTest::noMeterNoWrite_data()
{
    QTest::addColumn<int>("replyAddress"); // -1: the table shows no reply

    QTest::newRow("no reply shown") << -1;
    QTest::newRow("broadcast address") << 0;
    QTest::newRow("reserved address") << 248;
}

void RegisterEditorTest::noMeterNoWrite()
{
    QFETCH(int, replyAddress);

    EditorRig rig;
    rig.replyAddress = replyAddress < 0 ? std::nullopt : std::optional<int>(replyAddress);
    rig.typeAndConfirm(12, "300");
    QVERIFY(rig.sent.isEmpty());
    QCOMPARE(rig.notWritten, (QList<std::pair<RegisterEditor::NotWritten, int>>{{RegisterEditor::NotWritten::NoMeter, 12}}));
    QCOMPARE(rig.awaiting, 0);
    // The read-back still reopens the gate, with the next meter in turn.
    QCOMPARE(rig.rereadAddresses, QList<int>{-1});
}

void RegisterEditorTest::unchangedNumberSendsNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");

    // A cancelled edit leaves the caption; written back it would be clamped
    // from 4196 (a temperature below zero) to 1250.
    QTest::newRow("cancelled, below-zero temperature") << 5 << "04196" << "04196";
    QTest::newRow("same number, other text") << 12 << "00300" << " 300";
    QTest::newRow("address register unchanged") << 0 << "00002" << "2";
}

void RegisterEditorTest::unchangedNumberSendsNothing()
{
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QString, typed);

    EditorRig rig;
    rig.deviceIdIndex = 4;
    rig.showDecoded(row, caption.toStdString());
    rig.typeAndConfirm(row, typed.toStdString());

    QVERIFY(rig.sent.isEmpty());
    QCOMPARE(rig.notWritten, (QList<std::pair<RegisterEditor::NotWritten, int>>{{RegisterEditor::NotWritten::Unchanged, row}}));
    QCOMPARE(rig.awaiting, 0);
    QCOMPARE(rig.deviceIdIndex, 4);
    QVERIFY(rig.saved.isEmpty());
    // The rest of the edit runs as for a write: the read-back is due, the
    // commit is used up and the gate stays closed until that read.
    QCOMPARE(rig.refreshStops, 1);
    QCOMPARE(rig.rereads, 1);
    QVERIFY(!rig.editor.editState().commitPending);
    QVERIFY(rig.editor.editingGate());

    // A different number in the same row is written.
    rig.typeAndConfirm(row, "1");
    QCOMPARE(rig.sent.size(), 1);
}

void RegisterEditorTest::beginEditStopsRefreshAndCollection()
{
    EditorRig rig;
    for (int i = 0; i < 10; ++i)
        rig.assembler.onByteReceived(0x01);
    QCOMPARE(rig.assembler.replyCount(), 10);

    rig.editor.onBeginEdit(3);
    QCOMPARE(rig.refreshStops, 1);
    QVERIFY(rig.editor.editingGate());
    QVERIFY(rig.assembler.editingGate());
    QCOMPARE(rig.assembler.replyCount(), 0);
    QVERIFY(!rig.editor.editState().commitPending);

    // While the editor is open received bytes are not collected.
    for (int i = 0; i < 80; ++i)
        rig.assembler.onByteReceived(0x01);
    QCOMPARE(rig.assembler.replyCount(), 0);
    QCOMPARE(rig.assembler.framesAccepted() + rig.assembler.framesRejected(), std::uint64_t(0));

    // A read request reopens the gate: the editor has no copy of its own.
    rig.assembler.resetForRequest();
    QVERIFY(!rig.editor.editingGate());
}

void RegisterEditorTest::eachEndEditWritesOnce()
{
    const QByteArray write12 = QByteArray::fromHex("0106000C012C4984");

    // Current row changed commits without a read-back; got focus afterwards
    // finds nothing pending but still schedules the read-back.
    {
        EditorRig rig;
        rig.editor.onBeginEdit(12);
        rig.editor.onEndEdit(12);
        rig.table.setCellText(12, 0, "300");
        rig.editor.commitEdit();
        QCOMPARE(rig.sent, QList<QByteArray>{write12});
        QCOMPARE(rig.rereads, 0);
        rig.editor.onTableGotFocus();
        rig.editor.commitEdit();
        QCOMPARE(rig.sent.size(), 1);
        QCOMPARE(rig.rereads, 1);
        // A second got focus while the gate is closed: no write, read-back again.
        rig.editor.onTableGotFocus();
        QCOMPARE(rig.sent.size(), 1);
        QCOMPARE(rig.rereads, 2);
    }
    // Two edits end before any commit: only the later row is written.
    {
        EditorRig rig;
        rig.editor.onBeginEdit(12);
        rig.editor.onEndEdit(12);
        rig.table.setCellText(12, 0, "300");
        rig.editor.onBeginEdit(27);
        rig.editor.onEndEdit(27);
        rig.table.setCellText(27, 0, "9");
        rig.editor.onTableGotFocus();
        QCOMPARE(rig.sent, QList<QByteArray>{QByteArray::fromHex("0106001B000539CE")});
    }
}

void RegisterEditorTest::readRequestLeavesCommitToRowChange()
{
    // The read button takes the focus from the editor (end edit, text stored,
    // no got focus) and its read reopens the gate.
    EditorRig rig;
    rig.editor.onBeginEdit(12);
    rig.editor.onEndEdit(12);
    rig.table.setCellText(12, 0, "300");
    rig.assembler.resetForRequest();

    rig.editor.onTableGotFocus();
    QVERIFY(rig.sent.isEmpty());
    QCOMPARE(rig.rereads, 0);
    QVERIFY(rig.editor.editState().commitPending);

    rig.editor.commitEdit();
    QCOMPARE(rig.sent, QList<QByteArray>{QByteArray::fromHex("0106000C012C4984")});
    QCOMPARE(rig.rereads, 0);
    QCOMPARE(rig.awaiting, 1);
}

void RegisterEditorTest::tableEventOrder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("Enter") << "enter" << QStringList{"end 1 [r1c0]", "focus [300]"};
    QTest::newRow("Escape") << "escape" << QStringList{"end 1 [r1c0]", "focus [r1c0]"};
    QTest::newRow("click on another row") << "other row" << QStringList{"end 1 [r1c0]", "focus [300]", "row 2"};
    QTest::newRow("F2 from another column, Enter") << "f2" << QStringList{"end 1 [r1c0]", "focus [300]"};
}

void RegisterEditorTest::tableEventOrder()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);

    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));

    if (action == "f2") {
        // The current cell is in column 2; F2 still edits the first one.
        rig.click(1, 2);
        QTRY_COMPARE(rig.table->currentRow(), 1);
        rig.log.clear();
        QTest::keyClick(rig.table, Qt::Key_F2);
    } else {
        // A click makes row 1 current, a second click on its first cell opens
        // the editor once the double-click interval has passed.
        rig.click(1, 0);
        QTRY_COMPARE(rig.table->currentRow(), 1);
        rig.log.clear();
        rig.click(1, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.log, QStringList{"begin 1"}, 10000);
    QPointer<QWidget> editor = QApplication::focusWidget();
    QVERIFY(editor && editor != rig.table);
    rig.log.clear();

    QTest::keyClicks(editor, "300");
    if (action == "enter" || action == "f2")
        QTest::keyClick(editor, Qt::Key_Return);
    else if (action == "escape")
        QTest::keyClick(editor, Qt::Key_Escape);
    else
        rig.click(2, 1);

    // The editor is gone once the view is done with it; nothing comes after.
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    QCOMPARE(rig.log, events);
    QCOMPARE(rig.table->item(1, 0)->text(), action == "escape" ? "r1c0" : "300");
    QCOMPARE(rig.table->item(1, 2)->text(), "r1c2");
}

void RegisterEditorTest::onlyFirstColumnOpensEditor()
{
    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.table->setFocus();
    QTRY_VERIFY(rig.table->hasFocus());

    for (int column = 1; column < rig.table->columnCount(); ++column) {
        rig.log.clear();
        rig.table->edit(rig.table->model()->index(2, column));
        QVERIFY2(rig.log.isEmpty(), qPrintable(rig.log.join("; ")));
        QCOMPARE(QApplication::focusWidget(), rig.table);
    }
    rig.log.clear();
    rig.table->edit(rig.table->model()->index(2, 0));
    QCOMPARE(rig.log, QStringList{"begin 2"});
    QVERIFY(QApplication::focusWidget() != rig.table);
}

void RegisterEditorTest::clickOnAnotherControlDefersGotFocus()
{
    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.click(1, 0);
    QTRY_COMPARE(rig.table->currentRow(), 1);
    rig.log.clear();
    rig.click(1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.log, QStringList{"begin 1"}, 10000);
    QPointer<QWidget> editor = QApplication::focusWidget();
    rig.log.clear();

    QTest::keyClicks(editor, "300");
    QTest::mouseClick(rig.other, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    QCOMPARE(QApplication::focusWidget(), rig.other);
    // The text is stored, but the table has not had the focus back.
    QCOMPARE(rig.log, QStringList{"end 1 [r1c0]"});
    QCOMPARE(rig.table->item(1, 0)->text(), "300");

    // A click back on the same row: got focus, and no row change.
    rig.click(1, 1);
    QTRY_COMPARE(QApplication::focusWidget(), rig.table);
    QCOMPARE(rig.log, (QStringList{"end 1 [r1c0]", "focus [300]"}));
}

QTEST_MAIN(RegisterEditorTest)
#include "register_editor_test.moc"
