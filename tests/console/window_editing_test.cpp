// Register editing in the real window on the simulated meters: real clicks and
// keys on the register table, the write on the line, the read-back, the meter's
// own address and how each way of ending an edit commits.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "console_fixture.h"
#include "table_typing.h"
#include "widgets/message_label.h"
#include "widgets/value_field.h"
#include "console/period_timer.h"
#include "console/register_table_view.h"

using namespace meter::console;
using namespace meter::widgets;
using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::sim;

namespace {

constexpr int kWait = 10000;

QByteArray bytesOf(const RequestFrame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

FixtureSetup oneMeter()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    return setup;
}

QByteArray readRequest(int address)
{
    return bytesOf(buildReadRequest(address));
}

QString caption(int value)
{
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

/// The window connected, active and showing the reply of the meter at
/// `address`, after `reads` reads; the line's record starts empty.
bool showRegisters(ConsoleFixture& console, int address = 1, int reads = 1)
{
    if (!console.isServing() || !QTest::qWaitForWindowActive(&console.window()))
        return false;
    console.click("联机按钮");
    for (int read = 1; read <= reads; ++read) {
        console.click("读取数据");
        const auto accepted = static_cast<std::uint64_t>(read);
        if (!QTest::qWaitFor([&] { return console.window().replyAssembler().framesAccepted() == accepted; }, kWait) ||
            !QTest::qWaitFor([&] { return console.linkState() == LinkState::Ready; }, kWait))
            return false;
    }
    const auto registers = console.bus().registersOf(address);
    RegisterTableView& table = console.table();
    if (table.rowCount() != 35 || table.cellText(34, 0) != caption(registers[34]) ||
        table.cellText(0, 0) != caption(address))
        return false;
    console.bus().clearReceived();
    return true;
}

QString writeStatus(ConsoleFixture& console)
{
    auto* label = console.control<MessageLabel>("writeStatus");
    return label->isVisible() ? label->message() : QString();
}

/// Auto-refresh on, with an interval long enough never to tick in a test.
void tickAutoRefresh(ConsoleFixture& console)
{
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("60"));
    console.click("自动读取选择框");
}

/// A request no meter answers, sent as a marker: the line delivers in order,
/// so once the marker has arrived, nothing sent before it is still on its way.
QByteArray sendMarker(ConsoleFixture& console)
{
    const RequestFrame marker = buildReadRequest(99);
    console.window().poller().sendFrame(marker);
    return bytesOf(marker);
}

} // namespace

class WindowEditingTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void writeThenReadBack_data();
    void writeThenReadBack();
    void newMeterAddress_data();
    void newMeterAddress();
    void endingAnEdit_data();
    void endingAnEdit();
    void commitWaitsForTheTable();
    void readButtonDuringEdit_data();
    void readButtonDuringEdit();
    void writeGoesToTheMeterShown_data();
    void writeGoesToTheMeterShown();
    void unchangedValueReadsTheMeterShown_data();
    void unchangedValueReadsTheMeterShown();
    void blankDeviceIdNeverWritesToZero();
    void refusedAddressChangePutsDeviceIdBack_data();
    void refusedAddressChangePutsDeviceIdBack();

private:
    SettingsFile m_settings;
};

void WindowEditingTest::writeThenReadBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<int>("value");

    QTest::newRow("300 into row 12") << 12 << "300" << QByteArray::fromHex("0106000C012C4984") << 300;
    QTest::newRow("9 into row 27, maximum 5") << 27 << "9" << QByteArray::fromHex("0106001B000539CE") << 5;
    QTest::newRow("negative") << 12 << "-7" << QByteArray::fromHex("0106000C000049C9") << 0;
    QTest::newRow("no digits") << 12 << "abc" << QByteArray::fromHex("0106000C000049C9") << 0;
    QTest::newRow("fraction cut") << 12 << "12.9" << QByteArray::fromHex("0106000C000C49CC") << 12;
    QTest::newRow("full-width digits") << 12 << "１２" << QByteArray::fromHex("0106000C000C49CC") << 12;
    QTest::newRow("65535 is FF FF") << 8 << "65535" << QByteArray::fromHex("01060008FFFF09B8") << 65535;
}

void WindowEditingTest::writeThenReadBack()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QByteArray, write);
    QFETCH(int, value);

    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    RegisterTableView& table = console.table();
    for (int column = 0; column < RegisterTableView::kColumns; ++column)
        QCOMPARE(bool(table.item(row, column)->flags() & Qt::ItemIsEditable), column == 0);

    // What the cell shows when the read-back starts.
    QString shownAtReread;
    connect(&console.timer1(), &PeriodTimer::ticked, this, [&] { shownAtReread = table.cellText(row, 0); });

    QPointer<QWidget> editor = openEditor(table, row);
    QVERIFY(editor);
    QVERIFY(console.window().replyAssembler().editingGate());
    typeText(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);

    // The write, and 100 ms later the read-back; the second read of the
    // re-read finds the line still awaiting the first one's reply.
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), write + readRequest(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(table.cellText(row, 0), caption(value), kWait);
    QCOMPARE(shownAtReread, typed);
    QCOMPARE(int(console.bus().registersOf(1)[static_cast<std::size_t>(row)]), value);
    QVERIFY(!console.window().replyAssembler().editingGate());
    QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("1"));
}

void WindowEditingTest::newMeterAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<int>("address");

    // The new address goes to the meter at its old one.
    QTest::newRow("99999 gives 50") << "99999" << QByteArray::fromHex("010600000032081F") << 50;
    QTest::newRow("7") << "7" << QByteArray::fromHex("010600000007C808") << 7;
    // 0 would be the broadcast address, which no meter answers.
    QTest::newRow("0 is written as 1") << "0" << QByteArray::fromHex("010600000001480A") << 1;
}

void WindowEditingTest::newMeterAddress()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, write);
    QFETCH(int, address);

    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    RegisterTableView& table = console.table();

    QPointer<QWidget> editor = openEditor(table, 0);
    QVERIFY(editor);
    typeText(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), write + readRequest(address), kWait);
    QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QString::number(address));
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_id")), QString::number(address - 1));
    // The meter now answers at its new address, and the table shows it.
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), std::uint64_t(2), kWait);
    QCOMPARE(table.cellText(0, 0), caption(address));
    QCOMPARE(int(console.bus().registersOf(address)[0]), address);

    // So do the reads that follow.
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    console.bus().clearReceived();
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(address), kWait);
}

void WindowEditingTest::endingAnEdit_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("readBack");

    QTest::newRow("Enter") << "enter" << true << true;
    // The cell keeps its text, and that is not written back: clamped to the
    // maximum 1250 it would change the below-zero temperature.
    QTest::newRow("Escape") << "escape" << false << true;
    QTest::newRow("click on another row") << "other row" << true << true;
    // The commit waits for the table to get the focus back.
    QTest::newRow("click on another control") << "other control" << false << false;
}

void WindowEditingTest::endingAnEdit()
{
    QFETCH(QString, ending);
    QFETCH(bool, written);
    QFETCH(bool, readBack);

    constexpr int kRow = 5;
    constexpr int kBelowZero = 4096 + 105; // -10.5 degrees
    ConsoleFixture console(oneMeter());
    QVERIFY(console.bus().setRegister(1, kRow, kBelowZero));
    QVERIFY(showRegisters(console));
    tickAutoRefresh(console);
    QCOMPARE(console.timer2().period(), 60000);
    RegisterTableView& table = console.table();

    QPointer<QWidget> editor = openEditor(table, kRow);
    QVERIFY(editor);
    // Auto-refresh pauses and received bytes are not collected meanwhile.
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(console.window().replyAssembler().editingGate());
    typeText(editor, QStringLiteral("300"));

    if (ending == "enter")
        QTest::keyClick(editor, Qt::Key_Return);
    else if (ending == "escape")
        QTest::keyClick(editor, Qt::Key_Escape);
    else if (ending == "other row")
        clickCell(table, 9, 2);
    else
        QTest::mouseClick(console.control<meter::widgets::ValueField>("编辑框1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), kWait);

    const QByteArray write = QByteArray::fromHex("01060005012C9986");
    if (readBack) {
        QTRY_COMPARE_WITH_TIMEOUT(console.wire(), (written ? write : QByteArray()) + readRequest(1), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), std::uint64_t(2), kWait);
        QCOMPARE(table.cellText(kRow, 0), caption(written ? 300 : kBelowZero));
        const QString said = written ? QStringLiteral("回读确认：地址 1 寄存器 0x0005 = 300 (")
                                     : QStringLiteral("未写入：寄存器 0x0005 的数值没有改变 (");
        QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(said), kWait);
        // The read-back gives auto-refresh its period back.
        QCOMPARE(console.timer2().period(), 60000);
        QVERIFY(!console.window().replyAssembler().editingGate());
    } else {
        QCOMPARE(table.cellText(kRow, 0), QStringLiteral("300"));
        QCOMPARE(console.timer1().period(), 0);
        QCOMPARE(console.timer2().period(), 0);
        QVERIFY(console.window().replyAssembler().editingGate());
        const QByteArray marker = sendMarker(console);
        QTRY_COMPARE_WITH_TIMEOUT(console.wire(), marker, kWait);
    }
    QCOMPARE(int(console.bus().registersOf(1)[kRow]), written ? 300 : kBelowZero);
}

void WindowEditingTest::commitWaitsForTheTable()
{
    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    tickAutoRefresh(console);
    RegisterTableView& table = console.table();

    QPointer<QWidget> editor = openEditor(table, 12);
    QVERIFY(editor);
    typeText(editor, QStringLiteral("300"));
    auto* elsewhere = console.control<QLineEdit>("隔几秒");
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), kWait);
    QCOMPARE(QApplication::focusWidget(), elsewhere);

    // Back on the table, on the same row: got focus commits and reads back.
    clickCell(table, 12, 3);
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray::fromHex("0106000C012C4984") + readRequest(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(table.cellText(12, 0), caption(300), kWait);
    QCOMPARE(console.timer2().period(), 60000);
}

void WindowEditingTest::readButtonDuringEdit_data()
{
    QTest::addColumn<bool>("answered");

    // Unanswered, the typed text waits in the table until the operator moves
    // to another row, which commits it; answered, the rebuild puts the meter's
    // value back first, and the commit finds nothing changed.
    QTest::newRow("read not answered") << false;
    QTest::newRow("read answered") << true;
}

void WindowEditingTest::readButtonDuringEdit()
{
    QFETCH(bool, answered);

    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    tickAutoRefresh(console);
    RegisterTableView& table = console.table();
    const auto before = console.bus().registersOf(1);
    if (!answered) {
        FaultOptions silent;
        silent.dropEvery = 1;
        console.bus().setFaults(silent);
    }

    QPointer<QWidget> editor = openEditor(table, 12);
    QVERIFY(editor);
    typeText(editor, QStringLiteral("300"));
    // The button takes the focus: the edit ends, then its read opens the gate.
    QTest::mouseClick(console.control<QPushButton>("读取数据"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), kWait);
    QVERIFY(!console.window().replyAssembler().editingGate());
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(1), kWait);

    const QByteArray write = QByteArray::fromHex("0106000C012C4984");
    if (answered) {
        // The rebuild leaves the operator on the row, with the meter's value.
        QTRY_COMPARE_WITH_TIMEOUT(table.cellText(12, 0), caption(before[12]), kWait);
        QCOMPARE(table.currentRow(), 12);
    } else {
        QCOMPARE(table.cellText(12, 0), QStringLiteral("300"));
    }
    // Got focus finds the gate open and commits nothing; the row change does.
    clickCell(table, 9, 2);
    const QByteArray expected = answered ? readRequest(1) : readRequest(1) + write;
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), expected, kWait);
    // No read-back is due, and auto-refresh stays stopped.
    QCOMPARE(console.timer1().period(), 0);
    QCOMPARE(console.timer2().period(), 0);
    const int written = answered ? before[12] : 300;
    QTRY_COMPARE_WITH_TIMEOUT(int(console.bus().registersOf(1)[12]), written, kWait);
    QCOMPARE(console.wire(), expected);
}

void WindowEditingTest::writeGoesToTheMeterShown_data()
{
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<int>("reads");  // before the edit; the last one's reply is shown
    QTest::addColumn<int>("shown");  // the meter whose reply the table shows
    QTest::addColumn<int>("after");  // where the next read goes after the write

    // The read-back reads the meter shown, both of its reads, and leaves the
    // rotation where it was: the next read goes to the meter after the one shown.
    QTest::newRow("only panel 2 ticked") << QList<bool>{false, true, false} << 1 << 2 << 2;
    QTest::newRow("all three, meter 2 shown") << QList<bool>{true, true, true} << 2 << 2 << 3;
    QTest::newRow("1 and 3, meter 3 shown") << QList<bool>{true, false, true} << 2 << 3 << 1;
}

void WindowEditingTest::writeGoesToTheMeterShown()
{
    QFETCH(QList<bool>, ticks);
    QFETCH(int, reads);
    QFETCH(int, shown);
    QFETCH(int, after);

    ConsoleFixture console;
    // The device ID list says 1 all along.
    QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("1"));
    for (int channel = 1; channel <= 3; ++channel)
        console.control<QCheckBox>(QByteArray("选择框" + QByteArray::number(channel)).constData())
            ->setChecked(ticks[channel - 1]);
    QVERIFY(showRegisters(console, shown, reads));
    const auto meter1 = console.bus().registersOf(1);

    QVERIFY(enterValue(console.table(), 12, QStringLiteral("300")));
    const QByteArray write = bytesOf(buildWriteRequest(shown, 12, 300));
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), write + readRequest(shown), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console.table().cellText(12, 0), caption(300), kWait);
    QCOMPARE(int(console.bus().registersOf(shown)[12]), 300);
    if (shown != 1)
        QCOMPARE(console.bus().registersOf(1), meter1);
    const QString confirmed = QStringLiteral("回读确认：地址 %1 寄存器 0x000C = 300 (").arg(shown);
    QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(confirmed), kWait);

    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    console.bus().clearReceived();
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(after), kWait);
}

void WindowEditingTest::unchangedValueReadsTheMeterShown_data()
{
    writeGoesToTheMeterShown_data();
}

void WindowEditingTest::unchangedValueReadsTheMeterShown()
{
    // Nothing is written, and the read-back still reads the meter whose row
    // was edited, not the device ID's meter (1) nor the next in turn.
    QFETCH(QList<bool>, ticks);
    QFETCH(int, reads);
    QFETCH(int, shown);
    QFETCH(int, after);

    ConsoleFixture console;
    for (int channel = 1; channel <= 3; ++channel)
        console.control<QCheckBox>(QByteArray("选择框" + QByteArray::number(channel)).constData())
            ->setChecked(ticks[channel - 1]);
    QVERIFY(showRegisters(console, shown, reads));
    const int current = console.bus().registersOf(shown)[12];

    QVERIFY(enterValue(console.table(), 12, QString::number(current)));
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(shown), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), std::uint64_t(reads + 1), kWait);
    QCOMPARE(console.table().cellText(0, 0), caption(shown));

    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    console.bus().clearReceived();
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(after), kWait);
}

void WindowEditingTest::blankDeviceIdNeverWritesToZero()
{
    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    // A kept setting of -1, or a list emptied: the table still shows meter 1.
    console.control<QComboBox>("设备ID")->setCurrentIndex(-1);

    QVERIFY(enterValue(console.table(), 12, QStringLiteral("300")));
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray::fromHex("0106000C012C4984"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(int(console.bus().registersOf(1)[12]), 300, kWait);
    // Its read-back reads meter 1; the single-meter reads after it have no
    // address and send nothing at all.
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray::fromHex("0106000C012C4984") + readRequest(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    console.click("读取数据");
    const QByteArray marker = sendMarker(console);
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray::fromHex("0106000C012C4984") + readRequest(1) + marker,
                              kWait);
}

void WindowEditingTest::refusedAddressChangePutsDeviceIdBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");

    QTest::newRow("exception reply") << "exception" << QStringLiteral("写入被拒绝：地址 1 寄存器 0x0000 = 7，异常码 4");
    QTest::newRow("no answer") << "silent" << QStringLiteral("写入失败：地址 1 寄存器 0x0000 = 7，1000 ms 内无应答");
    QTest::newRow("port closed") << "closed" << QStringLiteral("写入未发出：串口未打开（地址 1 寄存器 0x0000 = 7）");
}

void WindowEditingTest::refusedAddressChangePutsDeviceIdBack()
{
    QFETCH(QString, how);
    QFETCH(QString, said);

    ConsoleFixture console(oneMeter());
    QVERIFY(showRegisters(console));
    auto* deviceId = console.control<QComboBox>("设备ID");
    FaultOptions refusing;
    refusing.refuseWrites = how == QLatin1String("exception");
    refusing.dropEvery = how == QLatin1String("silent") ? 1 : 0;
    console.bus().setFaults(refusing);
    if (how == QLatin1String("closed"))
        console.click("联机按钮");

    QVERIFY(enterValue(console.table(), 0, QStringLiteral("7")));
    const QByteArray write = QByteArray::fromHex("010600000007C808");
    // Moved at once, as before; back once the meter has said no.
    QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(said), kWait);
    QCOMPARE(deviceId->currentText(), QStringLiteral("1"));
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_id")), QStringLiteral("0"));
    QVERIFY(writeStatus(console).contains(QStringLiteral("设备ID 已恢复为 1")));
    if (how == QLatin1String("closed")) {
        QTRY_COMPARE_WITH_TIMEOUT(console.timer1().period(), 0, kWait);
        QCOMPARE(console.wire(), QByteArray());
        return;
    }
    // The read-back asks the meter where it still is.
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), write + readRequest(1), kWait);
    if (how == QLatin1String("exception"))
        QCOMPARE(int(console.bus().registersOf(1)[0]), 1);
}

QTEST_MAIN(WindowEditingTest)
#include "window_editing_test.moc"
