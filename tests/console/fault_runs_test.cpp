// Fault runs of the real window: the line, the devices, the settings file and
// the operator bring what they may, and the console must keep going, show only
// what a meter really said, and never hang, spin or crash. Each case names its
// sound outcome and checks it.
//
// The simulated meters bring the faults they have switches for. Where a fault
// needs bytes in an order no meter sends (a reply in pieces, an exception, a
// reply that comes too late, a line that dies mid-reply), the test itself plays
// the meter on a pseudo-terminal.

#include <sys/stat.h>
#include <time.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "console/channel_panel_view.h"
#include "console_fixture.h"
#include "table_typing.h"
#include "widgets/message_label.h"
#include "console/period_timer.h"
#include "protocol/reply_frame.h"
#include "console/register_table_view.h"
#include "registers/register_decoder.h"
#include "../support/serial_pty.h"
#include "widgets/settings_status_label.h"

using namespace meter::console;
using namespace meter::protocol;
using namespace meter::registers;
using namespace meter::widgets;
using namespace meter::link;
using namespace meter::operation;
using namespace meter::settings;

namespace {

constexpr int kWaitMs = 10000;
using Registers = std::array<std::uint16_t, 35>;
using Bytes = std::vector<std::uint8_t>;

QByteArray bytesOf(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray readRequest(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

/// Values a meter at `address` might report, different for each address.
Registers registersFor(int address, std::uint16_t energy = 567)
{
    Registers r{};
    r[0] = static_cast<std::uint16_t>(address);
    r[2] = 0x0303;
    r[3] = static_cast<std::uint16_t>(12000 + 111 * address);
    r[4] = static_cast<std::uint16_t>(1200 + 7 * address);
    r[5] = static_cast<std::uint16_t>(230 + address);
    r[7] = static_cast<std::uint16_t>(400 + address);
    r[8] = energy;
    r[20] = 125;
    r[25] = 130;
    r[27] = 2;
    return r;
}

/// The table the decoder makes of `reply` with the design-time catalogue.
MemoryTable decoded(const Bytes& reply)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);
    TextList pieces;
    for (std::uint8_t b : reply)
        pieces.push_back(std::to_string(b));
    decoder.decodeReply(pieces);
    return table;
}

/// The 35 rows of `reply`, cell by cell, as the window must show them.
QStringList decodedTexts(const Bytes& reply)
{
    const MemoryTable table = decoded(reply);
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < MemoryTable::kColumns; ++column)
            texts << QString::fromStdString(table.cellText(row, column));
    return texts;
}

QStringList tableTexts(const RegisterTableView& view)
{
    QStringList texts;
    for (int row = 0; row < view.rowCount(); ++row)
        for (int column = 0; column < RegisterTableView::kColumns; ++column)
            texts << view.cellText(row, column);
    return texts;
}

/// The first six fields of a panel: voltage, current, power, charge, energy, temperature.
QStringList panelTexts(const ConsoleFixture& console, int channel)
{
    const QByteArray name = "分组框" + QByteArray::number(channel);
    const auto* panel = console.control<ChannelPanelView>(name.constData());
    QStringList texts;
    for (int line = 0; line < 6; ++line)
        texts << panel->field(line)->text();
    return texts;
}

QStringList expectedPanel(const Bytes& reply)
{
    const PanelValues v = panelValuesFrom(decoded(reply));
    QStringList texts;
    for (const std::string* field : {&v.voltage, &v.current, &v.power, &v.charge, &v.energy, &v.temperature})
        texts << QString::fromStdString(*field);
    return texts;
}

/// The window with COM1 on a line the test itself plays the meter on.
FixtureSetup onLine(const SerialPty& meter, Poller::Clock clock = {})
{
    FixtureSetup setup = onDevice(meter.slavePath());
    setup.console.clock = std::move(clock);
    return setup;
}

std::uint64_t framesCounted(ConsoleFixture& console)
{
    const ReplyAssembler& assembler = console.window().replyAssembler();
    return assembler.framesAccepted() + assembler.framesRejected();
}

void tickChannels(ConsoleFixture& console, bool one, bool two, bool three)
{
    console.control<QCheckBox>("选择框1")->setChecked(one);
    console.control<QCheckBox>("选择框2")->setChecked(two);
    console.control<QCheckBox>("选择框3")->setChecked(three);
}

void startAutoRefresh(ConsoleFixture& console, const char* seconds)
{
    console.control<QLineEdit>("隔几秒")->setText(QString::fromLatin1(seconds));
    console.click("自动读取选择框");
}

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Run as `fault_runs_test --hold-port PATH`: another program that holds the
/// serial port until its standard input closes. Qt's own lock file goes to the
/// system's lock folder, not the one the tests give the link, and TIOCEXCL
/// does not keep root out: flock() on the port, as picocom takes it, does both.
int holdPort(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QSerialPort port(QString::fromLocal8Bit(argv[2]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot hold %s: %s\n", argv[2], qPrintable(port.errorString()));
        return 1;
    }
    if (::flock(static_cast<int>(port.handle()), LOCK_EX | LOCK_NB) != 0) {
        std::perror("flock");
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

} // namespace

class FaultRunsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    // The line.
    void replyInPieces_data();
    void replyInPieces();
    void exceptionReply();
    void lateReplyFromTheMeterGivenUpIsRejected();
    void spoiltReplies_data();
    void spoiltReplies();
    void droppedRepliesAndRecovery();
    void meterStopsAnswering();
    void hangUpMidReply();
    void meterInTextMode();
    void everyModeClickSendsOrSaysWhyNot();
    // The device.
    void portHeldByAnotherProgram();
    void unusableDevice_data();
    void unusableDevice();
    // The settings file.
    void unusableSettingsFile_data();
    void unusableSettingsFile();
    // The operator.
    void intervalTexts_data();
    void intervalTexts();
    void hugeTextPastedIntoCell_data();
    void hugeTextPastedIntoCell();

private:
    SettingsFile m_settings;
};

void FaultRunsTest::replyInPieces_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("1 byte at a time") << 1;
    QTest::newRow("2 bytes") << 2;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("whole") << 75;
}

void FaultRunsTest::replyInPieces()
{
    // However the line cuts a reply up, it is the same reply: the same table.
    QFETCH(int, piece);
    SerialPty meter;
    QVERIFY(meter.isValid());
    ConsoleFixture console(onLine(meter));
    const ReplyAssembler& assembler = console.window().replyAssembler();
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    QVERIFY(console.waitForLinePacing());
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(1));

    const Bytes reply = buildReadReply(1, registersFor(1));
    const QByteArray bytes = bytesOf(reply);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        QVERIFY(meter.write(bytes.mid(at, piece)));
        // Each piece is handled before the next one is written, so the
        // console really receives the reply in pieces.
        const auto counted = static_cast<int>(std::min<qsizetype>(at + piece, bytes.size()));
        if (counted < bytes.size()) {
            QTRY_COMPARE_WITH_TIMEOUT(assembler.replyCount(), counted, kWaitMs);
            QCOMPARE(console.table().rowCount(), 0);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, kWaitMs);
    QCOMPARE(assembler.framesRejected(), 0u);
    QCOMPARE(assembler.replyCount(), 0);
    QCOMPARE(tableTexts(console.table()), decodedTexts(reply));
    QCOMPARE(panelTexts(console, 1), expectedPanel(reply));
}

void FaultRunsTest::exceptionReply()
{
    SerialPty meter;
    QVERIFY(meter.isValid());
    ConsoleFixture console(onLine(meter));
    const ReplyAssembler& assembler = console.window().replyAssembler();
    const QByteArray exception = QByteArray::fromHex("018302c0f1"); // illegal data address
    console.click("联机按钮");
    QVERIFY(console.waitForLinePacing());

    // A 5-byte exception answers the read: the circle turns green, the bytes
    // wait in the reply state, nothing is shown.
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(1));
    QVERIFY(meter.write(exception));
    QTRY_COMPARE_WITH_TIMEOUT(assembler.replyCount(), 5, kWaitMs);
    QCOMPARE(console.linkState(), LinkState::Ready);
    QCOMPARE(console.table().rowCount(), 0);
    QCOMPARE(assembler.framesAccepted() + assembler.framesRejected(), 0u);

    // The next read starts from nothing, and its reply fills the table.
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(1));
    QCOMPARE(assembler.replyCount(), 0);
    const Bytes first = buildReadReply(1, registersFor(1));
    QVERIFY(meter.write(bytesOf(first)));
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, kWaitMs);
    QCOMPARE(tableTexts(console.table()), decodedTexts(first));

    // An exception with a good reply right behind it and no read between: the
    // 75 bytes counted straddle both, fail the check, and the table keeps the
    // last good reply.
    const Bytes second = buildReadReply(1, registersFor(1, 999));
    QVERIFY(meter.write(exception + bytesOf(second)));
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesRejected(), 1u, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(assembler.replyCount(), 5, kWaitMs);
    QCOMPARE(assembler.framesAccepted(), 1u);
    QCOMPARE(tableTexts(console.table()), decodedTexts(first));
}

void FaultRunsTest::lateReplyFromTheMeterGivenUpIsRejected()
{
    // Meter 1 answers only after the console has given up on it and asked
    // meter 2: only meter 2's reply is taken, since meter 2 was asked.
    std::int64_t now = 0;
    SerialPty meter;
    QVERIFY(meter.isValid());
    ConsoleFixture console(onLine(meter, [&now] { return now; }));
    const ReplyAssembler& assembler = console.window().replyAssembler();
    const QStringList untouched = panelTexts(console, 3);
    const QStringList untouchedFirst = panelTexts(console, 1);
    tickChannels(console, true, true, true);
    console.click("联机按钮");
    // The port's open delay passes before the first read.
    const std::int64_t t0 = meter::operation::BusTiming::kDefaultOpenDelay.count();
    now = t0;
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(1));

    // Within the link's time-out the read to meter 2 is held back and keeps
    // its turn; a whole time-out after the request it goes out.
    now = t0 + 999;
    console.click("读取数据");
    QCOMPARE(console.window().poller().pollChannel(), 1);
    now = t0 + 1000;
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(2));

    const Bytes late = buildReadReply(1, registersFor(1));
    const Bytes answer = buildReadReply(2, registersFor(2));
    QVERIFY(meter.write(bytesOf(late) + bytesOf(answer)));
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, kWaitMs);
    QCOMPARE(assembler.framesRejected(), 1u);
    QCOMPARE(assembler.framesFromOtherAddress(), 1u);
    QCOMPARE(tableTexts(console.table()), decodedTexts(answer));
    QCOMPARE(panelTexts(console, 1), untouchedFirst);
    QCOMPARE(panelTexts(console, 2), expectedPanel(answer));
    QCOMPARE(panelTexts(console, 3), untouched);
}

void FaultRunsTest::spoiltReplies_data()
{
    QTest::addColumn<int>("garbageBytes");
    QTest::addColumn<int>("corruptEvery");
    QTest::addColumn<int>("spoiltEvery");
    QTest::addColumn<int>("leftOver"); // bytes counted into the next frame after a spoilt reply

    // Garbage in front shifts the reply: the 75 bytes counted end 3 bytes early.
    QTest::newRow("3 garbage bytes before every 2nd reply") << 3 << 0 << 2 << 3;
    QTest::newRow("CRC corrupted in every 3rd reply") << 0 << 3 << 3 << 0;
}

void FaultRunsTest::spoiltReplies()
{
    // A spoilt reply never reaches the table: it keeps the last good one. Each
    // reply carries its own energy value, so a spoilt one would show.
    QFETCH(int, garbageBytes);
    QFETCH(int, corruptEvery);
    QFETCH(int, spoiltEvery);
    QFETCH(int, leftOver);
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.faults.garbageBytes = garbageBytes;
    setup.bus.faults.garbageEvery = garbageBytes > 0 ? spoiltEvery : 0;
    setup.bus.faults.corruptEvery = corruptEvery;
    ConsoleFixture console(setup);
    const ReplyAssembler& assembler = console.window().replyAssembler();
    console.click("联机按钮");

    QStringList lastGood;
    int spoilt = 0;
    for (int read = 1; read <= 6; ++read) {
        QVERIFY(console.bus().setRegister(1, 8, static_cast<std::uint16_t>(100 + read)));
        const std::uint64_t before = framesCounted(console);
        console.click("读取数据");
        QTRY_COMPARE_WITH_TIMEOUT(framesCounted(console), before + 1, kWaitMs);
        const bool isSpoilt = read % spoiltEvery == 0;
        spoilt += isSpoilt ? 1 : 0;
        // The rest of a shifted reply is counted before the next read clears it.
        QTRY_COMPARE_WITH_TIMEOUT(assembler.replyCount(), isSpoilt ? leftOver : 0, kWaitMs);
        if (!isSpoilt)
            lastGood = decodedTexts(buildReadReply(1, console.bus().registersOf(1)));
        QCOMPARE(tableTexts(console.table()), lastGood);
        QCOMPARE(console.linkState(), LinkState::Ready);
    }
    QCOMPARE(assembler.framesRejected(), std::uint64_t(spoilt));
    QCOMPARE(assembler.framesAccepted(), std::uint64_t(6 - spoilt));
    QCOMPARE(console.control<QLabel>("frameCounts")->text(),
             QStringLiteral("有效帧 %1 / 错误帧 %2").arg(6 - spoilt).arg(spoilt));
}

void FaultRunsTest::droppedRepliesAndRecovery()
{
    // Every 2nd reply is lost. Auto-refresh keeps ticking without sending while
    // the indicator waits, then sends again a whole link time-out after the
    // lost request, and goes on as before.
    std::int64_t now = 0;
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.faults.dropEvery = 2;
    setup.console.clock = [&now] { return now; };
    ConsoleFixture console(setup);
    const ReplyAssembler& assembler = console.window().replyAssembler();
    console.click("联机按钮");
    // The port's open delay passes before auto-refresh reads.
    now += meter::operation::BusTiming::kDefaultOpenDelay.count();
    QSignalSpy ticks(&console.timer2(), &PeriodTimer::ticked);
    startAutoRefresh(console, "0.05");

    for (int round = 1; round <= 2; ++round) {
        // Request 2n - 1 is answered, request 2n is lost.
        QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), std::uint64_t(round), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(console.bus().framesReceived(), std::uint64_t(2 * round), kWaitMs);
        const qsizetype ticked = ticks.count();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticked + 5, kWaitMs);
        QCOMPARE(console.bus().framesReceived(), std::uint64_t(2 * round));
        QCOMPARE(console.linkState(), LinkState::Awaiting);
        QVERIFY(console.control<QCheckBox>("自动读取选择框")->isChecked());
        QVERIFY(console.timer2().isRunning());
        now += Poller::kStallMs;
    }
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 3u, kWaitMs);
    QCOMPARE(assembler.framesRejected(), 0u);
    QCOMPARE(tableTexts(console.table()), decodedTexts(buildReadReply(1, console.bus().registersOf(1))));
}

void FaultRunsTest::meterStopsAnswering()
{
    // After one reply the meter falls silent. The table keeps that reply, the
    // indicator stays red, and the console asks at most once a time-out, not
    // on every tick; when the meter speaks again, the next read is shown.
    std::int64_t now = 0;
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.faults.stopAfter = 1;
    setup.console.clock = [&now] { return now; };
    ConsoleFixture console(setup);
    const ReplyAssembler& assembler = console.window().replyAssembler();
    console.click("联机按钮");
    // The port's open delay passes before auto-refresh reads.
    now += meter::operation::BusTiming::kDefaultOpenDelay.count();
    QSignalSpy ticks(&console.timer2(), &PeriodTimer::ticked);
    startAutoRefresh(console, "0.05");

    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, kWaitMs);
    const QStringList shown = tableTexts(console.table());
    QCOMPARE(shown, decodedTexts(buildReadReply(1, console.bus().registersOf(1))));
    for (std::uint64_t request = 2; request <= 4; ++request) {
        QTRY_COMPARE_WITH_TIMEOUT(console.bus().framesReceived(), request, kWaitMs);
        const qsizetype ticked = ticks.count();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticked + 5, kWaitMs);
        QCOMPARE(console.bus().framesReceived(), request);
        QCOMPARE(console.linkState(), LinkState::Awaiting);
        QCOMPARE(tableTexts(console.table()), shown);
        if (request == 4) {
            console.bus().setFaults({});
            QVERIFY(console.bus().setRegister(1, 8, 4242));
        }
        now += Poller::kStallMs;
    }

    // Answered again, the link is Ready and every 50 ms tick reads: the count
    // passes 2 at once, so wait for it to get there, not to stop there.
    QTRY_VERIFY_WITH_TIMEOUT(assembler.framesAccepted() >= 2u, kWaitMs);
    QCOMPARE(assembler.framesRejected(), 0u);
    QTRY_COMPARE_WITH_TIMEOUT(console.table().cellText(8, 0), QStringLiteral("04242"), kWaitMs);
    QVERIFY(console.control<QCheckBox>("自动读取选择框")->isChecked());
}

void FaultRunsTest::hangUpMidReply()
{
    // The line dies 30 bytes into a reply: the link closes as a disconnect
    // would, its reader thread ends, the half reply is never shown, and the
    // process does not spin on the dead line.
    SerialPty meter;
    QVERIFY(meter.isValid());
    FixtureSetup setup = onLine(meter);
    setup.console.reconnect = false; // as with --no-reconnect
    ConsoleFixture console(setup);
    const ReplyAssembler& assembler = console.window().replyAssembler();
    console.click("联机按钮");
    startAutoRefresh(console, "100"); // ticked, but no tick during the test
    QVERIFY(console.waitForLinePacing());
    console.click("读取数据");
    QCOMPARE(meter.read(8), readRequest(1));
    QVERIFY(meter.write(bytesOf(buildReadReply(1, registersFor(1))).left(30)));
    QTRY_COMPARE_WITH_TIMEOUT(assembler.replyCount(), 30, kWaitMs);
    QCOMPARE(serialReaderThreads(), 1);

    const double cpuBefore = processCpuSeconds();
    QElapsedTimer sinceHangUp;
    sinceHangUp.start();
    meter.hangUp();

    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Offline, kWaitMs);
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    QVERIFY(!console.control<QCheckBox>("自动读取选择框")->isChecked());
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.window().serialLink().isOpen());
    QCOMPARE(console.window().serialLink().lastStatus().kind, LinkStatus::Kind::DeviceLost);
    QTRY_COMPARE_WITH_TIMEOUT(serialReaderThreads(), 0, kWaitMs);
    QCOMPARE(console.table().rowCount(), 0);
    QCOMPARE(assembler.framesAccepted() + assembler.framesRejected(), 0u);

    // Two seconds of an idle window cost far less than half a second of CPU.
    QTRY_VERIFY_WITH_TIMEOUT(sinceHangUp.elapsed() >= 2000 || processCpuSeconds() - cpuBefore > 0.5, kWaitMs);
    QVERIFY2(processCpuSeconds() - cpuBefore < 0.5, "the process spins after the hang-up");

    // A read now sends nothing, and the window stays as it was.
    console.click("读取数据");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QCOMPARE(console.table().rowCount(), 0);
}

void FaultRunsTest::meterInTextMode()
{
    // A meter left in text mode ignores the reads and sends a line a second.
    // Its text turns the circle green and fills frames that fail the check;
    // none reaches the table. The mode button brings it back to Modbus, and
    // auto-refresh then shows its registers.
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    const ReplyAssembler& assembler = console.window().replyAssembler();
    QVERIFY(console.bus().setRegister(1, 0x1B, 1));
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_VERIFY_WITH_TIMEOUT(assembler.framesRejected() >= 1, 20000);
    QCOMPARE(assembler.framesAccepted(), 0u);
    QCOMPARE(console.table().rowCount(), 0);
    QCOMPARE(console.bus().repliesSent(), 0u);

    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWaitMs);
    console.click("串口模式切换");
    startAutoRefresh(console, "0.1");
    QTRY_VERIFY_WITH_TIMEOUT(assembler.framesAccepted() >= 1, 20000);
    QCOMPARE(int(console.bus().registersOf(1)[0x1B]), 2);
    QCOMPARE(tableTexts(console.table()), decodedTexts(buildReadReply(1, console.bus().registersOf(1))));
}

void FaultRunsTest::everyModeClickSendsOrSaysWhyNot()
{
    // Auto-refresh keeps reading a meter in text mode, so a read always
    // awaits its reply: the mode button used to wait behind it and send
    // nothing, saying nothing.
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    const auto modeCommands = [&console] {
        return console.wire().count(QByteArray::fromStdString(meter::protocol::modeCommand()));
    };
    const auto writeStatus = [&console] {
        return console.control<meter::widgets::MessageLabel>("writeStatus")->message();
    };
    console.click("串口模式切换");
    QCOMPARE(modeCommands(), 0);
    QVERIFY2(writeStatus().startsWith(QStringLiteral("模式切换命令未发出：串口未打开")), qPrintable(writeStatus()));

    QVERIFY(console.bus().setRegister(1, 0x1B, 1));
    console.click("联机按钮");
    console.click("选择框1");
    startAutoRefresh(console, "0.3");
    // A read out, unanswered: the reply is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(console.wire().size() >= 8, 20000);
    QCOMPARE(console.window().replyAssembler().framesAccepted(), 0u);
    // Two clicks in a row: the second comes within a time-out of the first
    // request, when the old rule held it back.
    for (int click = 1; click <= 2; ++click) {
        console.click("串口模式切换");
        QTRY_COMPARE_WITH_TIMEOUT(modeCommands(), click, kWaitMs);
        QVERIFY2(writeStatus().startsWith(QStringLiteral("已发送模式切换命令")), qPrintable(writeStatus()));
    }
}

void FaultRunsTest::portHeldByAnotherProgram()
{
    // Another program holds the port: the connect fails, says so, stores
    // nothing; once the port is free the same click connects.
    SerialPty line;
    QVERIFY(line.isValid());
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-port"), line.slavePath()});
    QVERIFY(holder.waitForStarted(kWaitMs));
    QVERIFY(holder.waitForReadyRead(kWaitMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    ConsoleFixture console(onLine(line));
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    const LinkStatus status = console.window().serialLink().lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Busy);
    QCOMPARE(status.devicePath, line.slavePath());
    QCOMPARE(console.linkStatusText(), statusText(status));
    QTRY_COMPARE_WITH_TIMEOUT(serialReaderThreads(), 0, kWaitMs);
    QVERIFY(!QFileInfo::exists(SettingsFile::path()));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(kWaitMs));
    QCOMPARE(holder.exitCode(), 0);
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    QCOMPARE(m_settings.stored(QString::fromLatin1(SettingsStore::kComPortSetting)), QStringLiteral("0"));
}

void FaultRunsTest::unusableDevice_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a path that does not exist") << "missing";
    QTest::newRow("/dev/null") << "null";
    QTest::newRow("a regular file") << "file";
    QTest::newRow("a folder") << "folder";
}

void FaultRunsTest::unusableDevice()
{
    // COM1 names something that is no serial port: the connect fails cleanly
    // and leaves no reader behind, says why, stores nothing, changes nothing
    // at the path, and a second try ends the same way.
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("ttyUSB9"));
    const QByteArray contents("not a serial port\n");
    if (what == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    } else if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{1, path}};
    ConsoleFixture console(setup);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Awaiting);
        QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
        QVERIFY(!console.window().serialLink().isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(serialReaderThreads(), 0, kWaitMs);
        const LinkStatus status = console.window().serialLink().lastStatus();
        QVERIFY(status.kind != LinkStatus::Kind::Opened && status.kind != LinkStatus::Kind::None);
        if (what == QLatin1String("missing"))
            QCOMPARE(status.kind, LinkStatus::Kind::NotFound);
        QCOMPARE(status.devicePath, path);
        QCOMPARE(console.linkStatusText(), statusText(status));
        QVERIFY(!QFileInfo::exists(SettingsFile::path()));
    }
    if (what == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(path));
    if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }
    if (what == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir());
}

void FaultRunsTest::unusableSettingsFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("binary bytes") << "binary";
    QTest::newRow("cut off") << "cut";
    QTest::newRow("no read permission") << "mode000";
    QTest::newRow("a symbolic link to itself") << "loop";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a link to an endless device") << "zero";
}

void FaultRunsTest::unusableSettingsFile()
{
    // The settings file cannot be used. The window still opens at once with
    // the first device ID and COM1, connects and reads; the connect's attempt
    // to store its choices leaves whatever is there as it was, but for a link
    // to itself.
    QFETCH(QString, what);
    const QString path = SettingsFile::path();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QByteArray contents;
    if (what == QLatin1String("binary")) {
        contents = QByteArray("Modbus_id=\0\xff\xfe", 14) + QByteArray(200, '\x01');
    } else if (what == QLatin1String("cut")) {
        contents = "[General]\nModbus_i"; // cut inside the first key
    } else if (what == QLatin1String("mode000")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not keep root out");
        contents = "[General]\nModbus_id=7\nModbus_com=2\n";
    }
    if (!contents.isEmpty())
        m_settings.write(contents);
    if (what == QLatin1String("mode000"))
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    else if (what == QLatin1String("loop"))
        QVERIFY(QFile::link(path, path));
    else if (what == QLatin1String("folder"))
        m_settings.replaceWithFolder();
    else if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (what == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

    // Nothing of it goes unsaid: the status bar tells what is wrong with it.
    SettingsStatus said{SettingsStatus::Kind::Unreadable, 0, path};
    if (what == QLatin1String("binary"))
        said = {SettingsStatus::Kind::FileError, 1, path};
    else if (what == QLatin1String("cut"))
        said = {SettingsStatus::Kind::FileError, 2, path};
    else if (what == QLatin1String("loop"))
        said = {SettingsStatus::Kind::None, 0, path};
    {
        ConsoleFixture console;
        QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("1"));
        QCOMPARE(console.control<QComboBox>("串口号")->currentText(), QStringLiteral("1"));
        auto* status = console.control<QLabel>("settingsStatus");
        QCOMPARE(status->text(), SettingsStatusLabel::textsFor(said).line);
        QCOMPARE(status->isVisibleTo(&console.window()), said.kind != SettingsStatus::Kind::None);
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Ready);
        console.click("读取数据");
        QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, kWaitMs);
        if (said.kind != SettingsStatus::Kind::None)
            QCOMPARE(status->text(), SettingsStatusLabel::textsFor(said).line);
    }

    const QFileInfo after(path);
    if (what == QLatin1String("zero"))
        QVERIFY(after.isSymLink());
    // A link to itself holds nothing to lose: the connect stores its choices
    // in a plain file in its place.
    if (what == QLatin1String("loop")) {
        QVERIFY(after.isFile() && !after.isSymLink());
        QCOMPARE(m_settings.stored(QString::fromLatin1(SettingsStore::kComPortSetting)), QStringLiteral("0"));
    }
    else if (what == QLatin1String("folder"))
        QVERIFY(after.isDir());
    else if (what == QLatin1String("fifo"))
        QVERIFY(!after.isFile() && after.exists());
    if (what == QLatin1String("binary") || what == QLatin1String("cut")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }
    if (what == QLatin1String("mode000"))
        QCOMPARE(after.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner), QFileDevice::Permissions());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
}

void FaultRunsTest::intervalTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period");

    // Beyond an int of milliseconds the timer simply waits as long as it can.
    QTest::newRow("1e308") << "1e308" << std::numeric_limits<int>::max();
    QTest::newRow("-5") << "-5" << 0;
    QTest::newRow("0.0001, under a millisecond") << "0.0001" << 0;
    QTest::newRow("10,000 nines") << QString(10000, QLatin1Char('9')) << std::numeric_limits<int>::max();
    QTest::newRow("0.5 and 9,997 zeros") << QStringLiteral("0.5") + QString(9997, QLatin1Char('0')) << 500;
    QTest::newRow("10,000 letters") << QString(10000, QLatin1Char('x')) << 0;
    QTest::newRow("10,000 full-width digits")
        << QString(10000, QChar(0xFF11)) << std::numeric_limits<int>::max(); // '１'
}

void FaultRunsTest::intervalTexts()
{
    // Whatever is pasted into the interval box, auto-refresh either stops or
    // runs with a positive period that fits the timer, and the window goes on
    // answering the operator.
    QFETCH(QString, text);
    QFETCH(int, period);
    ConsoleFixture console;
    console.click("联机按钮");
    console.click("自动读取选择框");
    auto* interval = console.control<QLineEdit>("隔几秒");
    interval->selectAll();
    interval->insert(text);
    QCOMPARE(interval->text(), text);
    QCOMPARE(console.window().poller().autoRefreshPeriod(), period);
    QCOMPARE(console.timer2().period(), period);
    QCOMPARE(console.timer2().isRunning(), period > 0);

    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, kWaitMs);
    QCOMPARE(console.window().replyAssembler().framesRejected(), 0u);
}

void FaultRunsTest::hugeTextPastedIntoCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("100,000 nines") << QString(100000, QLatin1Char('9'));
    QTest::newRow("100,000 letters") << QString(100000, QLatin1Char('x'));
    QTest::newRow("300 and 99,997 letters") << QStringLiteral("300") + QString(99997, QLatin1Char('x'));
}

void FaultRunsTest::hugeTextPastedIntoCell()
{
    // The operator pastes 100,000 characters into the first cell of register
    // 0x000C. The editor keeps what it can hold; the commit writes that number,
    // clamped to the register's maximum of 10000, and the read-back shows it.
    QFETCH(QString, text);
    constexpr int kRow = 12;
    constexpr std::int32_t kMaximum = 10000;
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    QVERIFY(QTest::qWaitForWindowActive(&console.window()));
    QVERIFY(console.bus().setRegister(1, kRow, 1234));
    console.click("联机按钮");
    console.click("读取数据");
    RegisterTableView& table = console.table();
    QTRY_COMPARE_WITH_TIMEOUT(table.cellText(kRow, 0), QStringLiteral("01234"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWaitMs);
    console.bus().clearReceived();

    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(openEditor(table, kRow).data());
    QVERIFY(editor);
    QGuiApplication::clipboard()->setText(text);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const QString kept = editor->text();
    QCOMPARE(kept, text.left(editor->maxLength()));
    QTest::keyClick(editor, Qt::Key_Return);

    // The number the kept text starts with, wrapped to 32 bits as typed
    // numbers are, then clamped into 0..maximum.
    std::uint32_t wrapped = 0;
    for (const QChar c : kept) {
        if (!c.isDigit())
            break;
        wrapped = wrapped * 10u + static_cast<std::uint32_t>(c.digitValue());
    }
    const std::int32_t value = std::clamp(static_cast<std::int32_t>(wrapped), 0, kMaximum);
    const RequestFrame write = buildWriteRequest(1, kRow, value);
    const QByteArray expected =
        QByteArray(reinterpret_cast<const char*>(write.data()), static_cast<qsizetype>(write.size())) + readRequest(1);
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), expected, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(table.cellText(kRow, 0), QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0')),
                              kWaitMs);
    QCOMPARE(int(console.bus().registersOf(1)[kRow]), value);
    QVERIFY(!console.window().replyAssembler().editingGate());
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--hold-port") == 0)
        return holdPort(argc, argv);
    QApplication app(argc, argv);
    FaultRunsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "fault_runs_test.moc"
