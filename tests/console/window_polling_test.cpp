// Reads, the mode command and auto-refresh of the real window on the
// simulated meters: the bytes on the line, when they may go out, which meter
// is asked and where its reply ends up.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include "console/channel_panel_view.h"
#include "console_fixture.h"
#include "console/period_timer.h"
#include "console/register_table_view.h"
#include "widgets/message_label.h"

using namespace meter::console;
using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::sim;

namespace {

QByteArray readRequest(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

const char* const kDesignTexts[3][7] = {
    {"09.999V", "009.99A", "99.890W", "00.00Ah", "000.0Wh", "+23.5C", "0:00:00:00"},
    {"09.999V", "009.99A", "99.890W", "00.00Ah", "000.0Wh", "+25.8C", "0:00:00:00"},
    {"09.999V", "009.99A", "99.890W", "00.00Ah", "000.0Wh", "+32.7C", "0:00:00:00"},
};

QStringList panelTexts(ConsoleFixture& console, int channel)
{
    auto* panel = console.control<ChannelPanelView>(QByteArray("分组框" + QByteArray::number(channel)).constData());
    QStringList texts;
    for (int line = 0; line < ChannelPanelView::kLines; ++line)
        texts << panel->field(line)->text();
    return texts;
}

QStringList designTexts(int channel)
{
    QStringList texts;
    for (const char* text : kDesignTexts[channel - 1])
        texts << QString::fromUtf8(text);
    return texts;
}

/// What the panel of the meter whose reply the table shows must hold: the
/// table's column-1 texts, the power worked out from them, the time untouched.
QStringList panelFromTable(RegisterTableView& table)
{
    const QString power = QString::fromStdString(panelValuesFrom(QtRegisterTable(table)).power);
    if (!power.endsWith(QLatin1Char('W')) || table.cellText(3, 1).isEmpty())
        return {QStringLiteral("no power or voltage to show")};
    return {table.cellText(3, 1), table.cellText(4, 1), power, table.cellText(7, 1),
            table.cellText(8, 1), table.cellText(5, 1), QStringLiteral("0:00:00:00")};
}

/// The first column of the table against the meter's registers, zero-padded.
bool tableShows(const RegisterTableView& table, const std::array<std::uint16_t, 35>& registers)
{
    if (table.rowCount() != 35)
        return false;
    for (int row = 0; row < 35; ++row) {
        if (table.cellText(row, 0) != QStringLiteral("%1").arg(registers[static_cast<std::size_t>(row)], 5, 10,
                                                                   QLatin1Char('0')))
            return false;
        if (table.cellText(row, 3) != QStringLiteral("0x") + QStringLiteral("%1").arg(row, 4, 16, QLatin1Char('0')).toUpper())
            return false;
    }
    return true;
}

void tick(ConsoleFixture& console, bool one, bool two, bool three)
{
    console.control<QCheckBox>("选择框1")->setChecked(one);
    console.control<QCheckBox>("选择框2")->setChecked(two);
    console.control<QCheckBox>("选择框3")->setChecked(three);
}

/// Meters 1 and 3 on the bus; meter 2, ticked, never answers.
FixtureSetup meterTwoSilent()
{
    FixtureSetup setup;
    setup.bus.addresses = {1, 3};
    setup.bus.pacing = false;
    return setup;
}

void pollAllThree(ConsoleFixture& console)
{
    tick(console, true, true, true);
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.3"));
    console.click("联机按钮");
    console.click("自动读取选择框");
}

} // namespace

class WindowPollingTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void readFillsTableAndPanel_data();
    void readFillsTableAndPanel();
    void gatingAndStall();
    void modeCommandAndForeignBytes();
    void rotation_data();
    void rotation();
    void rotationContinuesFromCurrentChannel();
    void deadMeterIsReadOnlyNowAndThen();
    void redrawnTextsLeaveAnOfflineMeterOffline();
    void threeChannelsFillTheirPanels();
    void autoRefreshPeriod_data();
    void autoRefreshPeriod();
    void typingTheInterval();
    void autoRefreshReads();
    void tinyIntervalReadsOncePerCycle();
    void lostReplyDoesNotStopAutoRefresh();
    void rereadSequence();
    void corruptedReplyNeverReachesTable();

private:
    SettingsFile m_settings;
};

void WindowPollingTest::readFillsTableAndPanel_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("panel"); // 0: none

    QTest::newRow("meter 1") << 1 << QByteArray::fromHex("0103000000230413") << 1;
    QTest::newRow("meter 2") << 2 << QByteArray::fromHex("0203000000230420") << 2;
    QTest::newRow("meter 7, no panel") << 7 << QByteArray::fromHex("0703000000230475") << 0;
    QTest::newRow("meter 50, no panel") << 50 << QByteArray::fromHex("32030000002301d0") << 0;
}

void WindowPollingTest::readFillsTableAndPanel()
{
    QFETCH(int, address);
    QFETCH(QByteArray, request);
    QFETCH(int, panel);

    FixtureSetup setup;
    setup.bus = fastBus({1, 2, 3, 7, 50});
    ConsoleFixture console(setup);
    console.control<QComboBox>("设备ID")->setCurrentIndex(address - 1);
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);

    console.click("读取数据");
    // Red until the first byte of the answer is handled.
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tableShows(console.table(), console.bus().registersOf(address)), 10000);
    QCOMPARE(console.wire(), request);
    QCOMPARE(console.window().poller().pollChannel(), 0);
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 1 / 错误帧 0"));
    QCOMPARE(console.window().replyAssembler().replyText(), std::string());

    for (int channel = 1; channel <= 3; ++channel) {
        if (channel == panel)
            QCOMPARE(panelTexts(console, channel), panelFromTable(console.table()));
        else
            QCOMPARE(panelTexts(console, channel), designTexts(channel));
    }
}

void WindowPollingTest::gatingAndStall()
{
    // Every send first discards what the line has not taken yet, so each
    // expected request is seen on the line before the next one goes out.
    std::int64_t now = 0;
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.faults.dropEvery = 1; // no meter ever answers
    setup.console.clock = [&now] { return now; };
    ConsoleFixture console(setup);
    const Poller& poller = console.window().poller();
    console.click("联机按钮");

    console.click("读取数据");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QCOMPARE(poller.lastSentAt(), std::optional<std::int64_t>(0));
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(1), 10000);

    // Within a time-out of the last request nothing goes out, and each try
    // still empties the reply state and leaves the circle red.
    now = 999;
    console.click("读取数据");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QCOMPARE(poller.lastSentAt(), std::optional<std::int64_t>(0));
    QCOMPARE(console.window().replyAssembler().replyCount(), 0);
    QCOMPARE(console.window().replyAssembler().replyText(), std::string());

    // A whole time-out later the read goes out anyway.
    now = 1000;
    console.control<QComboBox>("设备ID")->setCurrentIndex(8);
    console.click("读取数据");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QCOMPARE(poller.lastSentAt(), std::optional<std::int64_t>(1000));
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(1) + readRequest(9), 10000);

    // The mode command is the operator's own click: it does not wait behind
    // the read that awaits its reply (auto-refresh to a meter in text mode
    // always has one), and it counts as a request for the next read.
    now = 1001;
    console.click("串口模式切换");
    QCOMPARE(poller.lastSentAt(), std::optional<std::int64_t>(1001));
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(1) + readRequest(9) + QByteArray("QMQR"), 10000);
    now = 2000;
    console.click("读取数据");
    QCOMPARE(poller.lastSentAt(), std::optional<std::int64_t>(1001));
}

void WindowPollingTest::modeCommandAndForeignBytes()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    console.click("联机按钮");
    console.click("串口模式切换");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    // The four ASCII bytes alone: no address, no CRC, no terminating zero.
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray("QMQR"), 10000);

    // The meter now talks text; its lines turn the circle green, are counted
    // into frames and rejected, and never reach the table.
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(console.window().replyAssembler().framesRejected() >= 1, 20000);
    QCOMPARE(console.window().replyAssembler().framesAccepted(), 0u);
    QCOMPARE(console.table().rowCount(), 0);
    QVERIFY(console.control<QLabel>("frameCounts")->text().contains(QStringLiteral("有效帧 0 / 错误帧 ")));
}

void WindowPollingTest::rotation_data()
{
    QTest::addColumn<bool>("one");
    QTest::addColumn<bool>("two");
    QTest::addColumn<bool>("three");
    QTest::addColumn<QList<int>>("addresses");

    QTest::newRow("none: the device ID") << false << false << false << QList<int>{7, 7, 7};
    QTest::newRow("1") << true << false << false << QList<int>{1, 1, 1};
    QTest::newRow("1 and 2") << true << true << false << QList<int>{1, 2, 1, 2};
    QTest::newRow("1 and 3") << true << false << true << QList<int>{1, 3, 1};
    QTest::newRow("1, 2 and 3") << true << true << true << QList<int>{1, 2, 3, 1, 2, 3, 1};
    QTest::newRow("2") << false << true << false << QList<int>{2, 2};
    QTest::newRow("3") << false << false << true << QList<int>{3, 3};
    QTest::newRow("2 and 3") << false << true << true << QList<int>{2, 3, 2};
}

void WindowPollingTest::rotation()
{
    QFETCH(bool, one);
    QFETCH(bool, two);
    QFETCH(bool, three);
    QFETCH(QList<int>, addresses);

    FixtureSetup setup;
    setup.bus = fastBus({1, 2, 3, 7});
    ConsoleFixture console(setup);
    console.control<QComboBox>("设备ID")->setCurrentIndex(6);
    tick(console, one, two, three);
    console.click("联机按钮");
    QByteArray expected;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        console.click("读取数据");
        expected += readRequest(addresses[i]);
        // Each read is answered by the meter asked before the next goes out.
        QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), std::uint64_t(i + 1), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
        QVERIFY(tableShows(console.table(), console.bus().registersOf(addresses[i])));
    }
    QCOMPARE(console.wire(), expected);
    // Every ticked meter's panel holds its own meter's values.
    for (int channel = 1; channel <= 3; ++channel) {
        const bool ticked = std::array<bool, 3>{one, two, three}[static_cast<std::size_t>(channel - 1)];
        QCOMPARE(panelTexts(console, channel) != designTexts(channel), ticked);
    }
}

void WindowPollingTest::rotationContinuesFromCurrentChannel()
{
    // Every read goes out: a meter of the bus answers before the next read,
    // and the made-up clock lets meter 7 (on no bus) time out.
    std::int64_t now = 0;
    FixtureSetup setup;
    setup.console.clock = [&now] { return now; };
    ConsoleFixture console(setup);
    Poller& poller = console.window().poller();
    console.control<QComboBox>("设备ID")->setCurrentIndex(6);
    console.click("联机按钮");
    const auto nextAddress = [&] {
        const std::uint64_t answered = console.window().replyAssembler().framesAccepted();
        console.click("读取数据");
        const int address = (*poller.requestBuffer())[0];
        if (address <= 3) {
            if (!QTest::qWaitFor([&] { return console.window().replyAssembler().framesAccepted() == answered + 1
                                              && console.linkState() == LinkState::Ready; }, 10000))
                return -1;
        } else {
            now += Poller::kStallMs;
        }
        return address;
    };
    tick(console, true, true, true);
    QCOMPARE(nextAddress(), 1);
    QCOMPARE(nextAddress(), 2);
    QCOMPARE(nextAddress(), 3);
    // From channel 3 the next read goes to the next ticked one after it.
    tick(console, false, true, false);
    QCOMPARE(nextAddress(), 2);
    QCOMPARE(nextAddress(), 2);
    tick(console, true, false, true);
    QCOMPARE(nextAddress(), 3);
    QCOMPARE(nextAddress(), 1);
    // Single-meter reads leave the channel where it is.
    tick(console, false, false, false);
    QCOMPARE(nextAddress(), 7);
    QCOMPARE(poller.pollChannel(), 1);
    tick(console, false, true, true);
    QCOMPARE(nextAddress(), 2);
    QCOMPARE(nextAddress(), 3);
}

void WindowPollingTest::deadMeterIsReadOnlyNowAndThen()
{
    // Meter 2 is ticked but not on the bus. After three unanswered reads its
    // panel says it is offline, it is not read again for half a minute, and
    // meters 1 and 3 share its turns.
    ConsoleFixture console(meterTwoSilent());
    auto* two = console.control<QCheckBox>("选择框2");
    const QString online = two->text();
    pollAllThree(console);
    QTRY_VERIFY_WITH_TIMEOUT(two->text().contains(QStringLiteral("离线")), 30000);
    QVERIFY(!console.control<QCheckBox>("选择框1")->text().contains(QStringLiteral("离线")));

    console.bus().clearReceived();
    const auto countOf = [&](int address) { return console.wire().count(readRequest(address)); };
    QTRY_VERIFY_WITH_TIMEOUT(countOf(1) >= 8 && countOf(3) >= 8, 30000);
    QCOMPARE(countOf(2), 0);
    QVERIFY2(std::abs(countOf(1) - countOf(3)) <= 1, "meters 1 and 3 take turns");

    // A new connection gives it its chances again.
    console.click("自动读取选择框");
    console.click("联机按钮");
    console.click("联机按钮");
    QTRY_COMPARE_WITH_TIMEOUT(two->text(), online, 10000);
}

void WindowPollingTest::redrawnTextsLeaveAnOfflineMeterOffline()
{
    // Meter 2 is silent and has gone offline. Switching the language (there
    // and back) redraws every text, the status line among them; that is no
    // new connection: meter 2 stays offline and is not asked again before
    // its half-minute retry while meters 1 and 3 go on.
    ConsoleFixture console(meterTwoSilent());
    auto* two = console.control<ChannelPanelView>("分组框2");
    pollAllThree(console);
    QTRY_VERIFY_WITH_TIMEOUT(two->isOffline(), 30000);

    console.bus().clearReceived();
    const auto countOf = [&](int address) { return console.wire().count(readRequest(address)); };
    for (int i = 0; i < 2; ++i) {
        console.click("languageButton");
        QTRY_VERIFY_WITH_TIMEOUT(countOf(1) >= 2 * (i + 1) && countOf(3) >= 2 * (i + 1), 30000);
        QVERIFY2(two->isOffline(), "a language switch brought the silent meter back online");
    }
    QTRY_VERIFY_WITH_TIMEOUT(countOf(1) >= 8 && countOf(3) >= 8, 30000);
    QCOMPARE(countOf(2), 0);
    QVERIFY(two->isOffline());
    QVERIFY(!console.control<ChannelPanelView>("分组框1")->isOffline());
}

void WindowPollingTest::threeChannelsFillTheirPanels()
{
    ConsoleFixture console;
    tick(console, true, true, true);
    console.click("联机按钮");

    std::array<QStringList, 3> shown;
    for (int address = 1; address <= 3; ++address) {
        console.click("读取数据");
        QTRY_VERIFY_WITH_TIMEOUT(tableShows(console.table(), console.bus().registersOf(address)), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
        shown[static_cast<std::size_t>(address - 1)] = panelFromTable(console.table());
        QCOMPARE(panelTexts(console, address), shown[static_cast<std::size_t>(address - 1)]);
        for (int later = address + 1; later <= 3; ++later)
            QCOMPARE(panelTexts(console, later), designTexts(later));
    }
    QCOMPARE(console.wire(), readRequest(1) + readRequest(2) + readRequest(3));
    // Each panel keeps what its own meter said.
    for (int channel = 1; channel <= 3; ++channel)
        QCOMPARE(panelTexts(console, channel), shown[static_cast<std::size_t>(channel - 1)]);
    QVERIFY(shown[0] != shown[1] && shown[1] != shown[2]);
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 3 / 错误帧 0"));
}

void WindowPollingTest::autoRefreshPeriod_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("period");

    QTest::newRow("3") << "3" << 3000;
    QTest::newRow("0.5") << "0.5" << 500;
    QTest::newRow("1.2345") << "1.2345" << 1234;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("-2") << "-2" << 0;
    QTest::newRow("full-width 2") << "\xEF\xBC\x92" << 2000;
    QTest::newRow("4 seconds and text") << "4s" << 4000;
}

void WindowPollingTest::autoRefreshPeriod()
{
    QFETCH(QString, interval);
    QFETCH(int, period);

    ConsoleFixture console;
    // Unticked, a new interval changes nothing.
    console.control<QLineEdit>("隔几秒")->setText(interval);
    QCOMPARE(console.timer2().period(), 0);
    QCOMPARE(console.window().poller().autoRefreshPeriod(), 0);

    console.click("自动读取选择框");
    QCOMPARE(console.window().poller().autoRefreshPeriod(), period);
    QCOMPARE(console.timer2().period(), period);
    QCOMPARE(console.timer2().isRunning(), period > 0);

    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.timer2().isRunning());
}

void WindowPollingTest::typingTheInterval()
{
    ConsoleFixture console;
    auto* interval = console.control<QLineEdit>("隔几秒");
    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 3000);

    interval->clear();
    QCOMPARE(console.timer2().period(), 0);
    QTest::keyClicks(interval, QStringLiteral("10"));
    QCOMPARE(console.timer2().period(), 10000);
    QVERIFY(console.timer2().isRunning());
    QTest::keyClicks(interval, QStringLiteral("x"));
    QCOMPARE(console.timer2().period(), 10000);

    // Unticked, typing leaves the timer stopped.
    console.click("自动读取选择框");
    QTest::keyClicks(interval, QStringLiteral("5"));
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.timer2().isRunning());
}

void WindowPollingTest::autoRefreshReads()
{
    ConsoleFixture console;
    console.click("联机按钮");
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.1"));
    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted() >= 3, 20000);
    console.click("自动读取选择框");
    // Every request on the line is a whole read of meter 1.
    const QByteArray wire = console.wire();
    QVERIFY(wire.size() >= 3 * 8);
    for (qsizetype at = 0; at + 8 <= wire.size(); at += 8)
        QCOMPARE(wire.mid(at, 8), readRequest(1));
}

void WindowPollingTest::tinyIntervalReadsOncePerCycle()
{
    // On a paced line a reply takes 78 ms; a tick every millisecond must not
    // send a read into it (the meter would drop it) nor before its answer.
    FixtureSetup setup;
    setup.bus.pacing = true;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.001"));
    console.click("自动读取选择框");
    QVERIFY2(console.control<meter::widgets::MessageLabel>("statusNote")->message().contains(QLocale().toString(0.086, 'f', 3)),
             qPrintable(console.control<meter::widgets::MessageLabel>("statusNote")->message()));
    QTRY_VERIFY_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted() >= 5, 20000);
    console.click("自动读取选择框");
    const meter::sim::RequestStats stats = console.bus().requestStats();
    QCOMPARE(stats.droppedBusy(), 0u);
    // Each read answered before the next went out: at most the last one is still on its way.
    QVERIFY2(stats.requests() <= stats.answered() + 1,
             qPrintable(QStringLiteral("%1 requests, %2 answered").arg(stats.requests()).arg(stats.answered())));
    QCOMPARE(console.window().replyAssembler().framesRejected(), 0u);

    // An interval the line can keep takes the note away.
    console.click("自动读取选择框");
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("3"));
    QVERIFY(console.control<meter::widgets::MessageLabel>("statusNote")->message().isEmpty());
}

void WindowPollingTest::lostReplyDoesNotStopAutoRefresh()
{
    FixtureSetup setup;
    setup.bus.faults.dropEvery = 1;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.2"));
    console.click("自动读取选择框");

    QTRY_VERIFY_WITH_TIMEOUT(console.wire().size() >= 8, 10000);
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    console.bus().setFaults({});
    // A later tick goes out although no byte ever answered the first request.
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, 20000);
    QVERIFY(console.control<QCheckBox>("自动读取选择框")->isChecked());
    QVERIFY(console.wire().size() >= 16);
}

void WindowPollingTest::rereadSequence()
{
    // The test's clock moves only in the pause, so a slow machine cannot
    // bring the stall rule into play.
    QList<int> pauses;
    PtyBusServer* bus = nullptr;
    std::int64_t now = 0;
    FixtureSetup setup;
    setup.bus.pacing = true;
    setup.console.clock = [&now] { return now; };
    setup.console.pause = [&pauses, &bus, &now](int ms) {
        pauses << ms;
        now += ms;
        // The pause ends once the reply is on its way, however slow the
        // machine: before the second read its bytes can only queue up.
        if (!bus->waitForReplies(1, std::chrono::seconds(10)))
            qWarning("no reply during the pause");
    };
    ConsoleFixture console(setup);
    bus = &console.bus();
    tick(console, true, true, true);
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("10"));
    // Ticked without a click: only the sequence gives timer 2 its period.
    console.control<QCheckBox>("自动读取选择框")->setChecked(true);
    QCOMPARE(console.timer2().period(), 0);
    console.click("联机按钮");

    const auto ours = console.bus().registersOf(1);
    console.window().poller().scheduleReread();
    QCOMPARE(console.timer1().period(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(tableShows(console.table(), ours), 10000);

    QCOMPARE(pauses, QList<int>{200});
    QCOMPARE(console.timer1().period(), 0);
    QCOMPARE(console.timer2().period(), 10000);
    // Of the two reads only the first went out, and only it took a turn.
    QCOMPARE(console.window().poller().pollChannel(), 1);
    QCOMPARE(console.window().poller().lastSentAt(), std::optional<std::int64_t>(0));
    // The queued reply came through whole and in order, after the second
    // read had cleared the reply state, and filled the panel of its meter.
    QCOMPARE(console.window().replyAssembler().framesAccepted(), 1u);
    QCOMPARE(console.window().replyAssembler().framesRejected(), 0u);
    QCOMPARE(panelTexts(console, 1), panelFromTable(console.table()));
    QCOMPARE(panelTexts(console, 2), designTexts(2));
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);

    // The next read goes to channel 2, and is the second request on the line.
    console.click("读取数据");
    const QByteArray expected = readRequest(1) + readRequest(2);
    QTRY_COMPARE_WITH_TIMEOUT(console.wire().size(), expected.size(), 10000);
    QCOMPARE(console.wire(), expected);
}

void WindowPollingTest::corruptedReplyNeverReachesTable()
{
    FixtureSetup setup;
    setup.bus.faults.corruptEvery = 1;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesRejected(), 1u, 10000);
    QCOMPARE(console.table().rowCount(), 0);
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 0 / 错误帧 1"));
    QCOMPARE(console.linkState(), LinkState::Ready);

    console.bus().setFaults({});
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, 10000);
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 1 / 错误帧 1"));
}

QTEST_MAIN(WindowPollingTest)
#include "window_polling_test.moc"
