// The console on a bus another master polls (the simulator playing it, the
// device a listener's tap): "listen only" fills the panels, the table, the
// trend and the recording from what it overhears, and sends nothing.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "console/channel_panel_view.h"
#include "console/recording_session.h"
#include "console/register_table_view.h"
#include "console_fixture.h"
#include "operation/listen_session.h"
#include "recording/csv_reader.h"
#include "traffic/traffic_monitor.h"
#include "traffic_view/traffic_feed.h"

using namespace meter;
using namespace meter::console;

namespace {

// Checks a console that only overhears a bus polled by a simulated second master. Each test builds
// a FixtureSetup through listeningTo, opens the link with the connect button, then waits for
// overheard frames to reach the window. What the window shows is compared with the simulator's own
// registers, and two tests also compare the recording. Each test ends by checking that the bus
// received zero bytes from the console, or does so close to its end. Waits share one upper bound
// and return as soon as their condition holds.
constexpr int kWaitMs = 15000;

FixtureSetup listeningTo(sim::SecondMaster master, std::vector<int> meters = {1, 2, 3})
{
    FixtureSetup setup;
    setup.bus = fastBus(std::move(meters));
    setup.bus.secondMaster = std::move(master);
    setup.console.listen = true;
    return setup;
}

sim::SecondMaster pollingAll(int everyMs = 40)
{
    sim::SecondMaster m;
    m.addresses = {1, 2, 3};
    m.everyMs = everyMs;
    return m;
}

// A missing item reads as an empty string, so a wait can ask for a row the table does not have
// yet. An empty result therefore does not tell a blank cell from an absent one.
QString cell(ConsoleFixture& console, int row, int column)
{
    QTableWidgetItem* item = console.table().item(row, column);
    return item ? item->text() : QString();
}

// Channels count from 1 and the list from 0, so channel 3 is element 2. This relies on the panels
// being found in channel order.
QString shownVoltage(ConsoleFixture& console, int channel)
{
    return console.window().findChildren<ChannelPanelView*>().at(channel - 1)->field(0)->text();
}

} // namespace

class WindowListenTest : public QObject {
    Q_OBJECT

private slots:
    // Settings are removed before each test, so nothing one test saved can alter the start of the
    // next.
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void listeningFillsPanelsTableAndRecordingAndSendsNothing();
    void aPartialRangeUpdatesExactlyItsRows();
    void theOtherMastersWritesShowWithTheirVerdicts();

private:
    SettingsFile m_settings;
};

void WindowListenTest::listeningFillsPanelsTableAndRecordingAndSendsNothing()
{
    ConsoleFixture console(listeningTo(pollingAll()));
    QVERIFY(console.isServing());
    auto* listen = console.control<QCheckBox>("listenOnly");
    QVERIFY(listen && listen->isChecked());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("overheard.csv"));
    // Recording starts before the link opens, so it is already running when the first reply is
    // overheard.
    QVERIFY(console.window().startRecording(path));
    console.click("联机按钮");
    QTRY_VERIFY_WITH_TIMEOUT(console.window().listening(), kWaitMs);

    // Every control that would send is off, and says why; so is the choice.
    for (const char* name : {"读取数据", "串口模式切换", "自动读取选择框"}) {
        auto* control = console.control<QWidget>(name);
        QVERIFY2(!control->isEnabled(), name);
        QVERIFY2(control->toolTip().contains(QStringLiteral("只监听")), name);
    }
    QVERIFY(!console.control<QLineEdit>("隔几秒")->isEnabled());
    QVERIFY(!listen->isEnabled());

    // All three panels and the table fill from the other master's exchanges.
    for (int channel : {1, 2, 3})
        QTRY_VERIFY_WITH_TIMEOUT(!shownVoltage(console, channel).isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, kWaitMs);
    const RecordingSession& recording = console.window().recording();
    // This count is read while replies still arrive, so the file checked below may hold more rows;
    // both checks are lower bounds for that reason.
    QTRY_VERIFY_WITH_TIMEOUT(recording.rows() >= 9, kWaitMs);
    auto* status = console.control<QLabel>("listenStatus");
    QVERIFY(status->isVisible());
    QVERIFY2(status->text().startsWith(QStringLiteral("监听中：已见")), qPrintable(status->text()));
    // The same button opens and closes the link, and closing it must give the disabled controls
    // back.
    console.click("联机按钮"); // closes
    QTRY_VERIFY_WITH_TIMEOUT(!console.window().serialLink().isOpen(), kWaitMs);
    QVERIFY(listen->isEnabled());
    QVERIFY(console.control<QWidget>("读取数据")->isEnabled());

    // Each recorded row is a whole reply as the meter sent it.
    const recording::CsvContents file = recording::readCsvFile(path.toStdString());
    QVERIFY(file.errors.empty());
    QVERIFY(file.readings.size() >= 9);
    // Indexed by meter address, so element 0 stays unused. The range check in the loop returns
    // from the test before a bad address could index outside the array.
    int seen[4] = {};
    for (const recording::Reading& row : file.readings) {
        QVERIFY(row.address >= 1 && row.address <= 3);
        ++seen[row.address];
        QVERIFY(row.registers == console.bus().registersOf(row.address));
    }
    QVERIFY(seen[1] > 0 && seen[2] > 0 && seen[3] > 0);

    // Not one byte came from the console.
    QCOMPARE(console.bus().requestStats().bytesReceived(), std::uint64_t(0));
    QVERIFY(console.wire().isEmpty());
    QVERIFY(console.window().listenSession().requestsSeen() >= 9);
}

void WindowListenTest::aPartialRangeUpdatesExactlyItsRows()
{
    sim::SecondMaster master;
    master.addresses = {1};
    master.everyMs = 40;
    // Six registers from 3 are registers 3 to 8. The table must grow to 9 rows, with rows 0 to 2
    // present but blank in the value column.
    master.start = 3;
    master.count = 6;
    ConsoleFixture console(listeningTo(master, {1}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("partial.csv"));
    QVERIFY(console.window().startRecording(path));
    console.click("联机按钮");
    QTRY_VERIFY_WITH_TIMEOUT(console.window().listenSession().requestsSeen() >= 3, kWaitMs);
    // Row 8 is the last register of the range, so a value there shows that a reply has reached the
    // table.
    QTRY_VERIFY_WITH_TIMEOUT(!cell(console, 8, 0).isEmpty(), kWaitMs);

    const auto registers = console.bus().registersOf(1);
    QCOMPARE(console.table().rowCount(), 9);
    for (int row = 0; row < 9; ++row) {
        const bool told = row >= 3;
        QCOMPARE(cell(console, row, 0).isEmpty(), !told);
        if (told)
            QCOMPARE(cell(console, row, 0).toInt(), int(registers[static_cast<std::size_t>(row)]));
        QVERIFY(!cell(console, row, 3).isEmpty()); // the address, told or not
    }
    // The panel's first field comes from register 3, which this range includes, so a partial reply
    // is enough to fill it.
    QVERIFY(!shownVoltage(console, 1).isEmpty());
    // A reply for part of the registers is never a recorded row.
    QCOMPARE(console.window().recording().rows(), std::uint64_t(0));
    QCOMPARE(console.bus().requestStats().bytesReceived(), std::uint64_t(0));
}

void WindowListenTest::theOtherMastersWritesShowWithTheirVerdicts()
{
    // Its reads leave register 12 alone: only the write's echo can fill that row.
    sim::SecondMaster master;
    master.addresses = {2};
    master.everyMs = 30;
    master.start = 0;
    master.count = 5;
    // Address 2, register 12, value 321. The reads cover registers 0 to 4 only.
    master.write = sim::SecondMaster::Write{2, 12, 321};
    master.writeEvery = 4;
    ConsoleFixture console(listeningTo(master, {2}));
    console.click("联机按钮");
    const traffic::TrafficMonitor& monitor = console.window().trafficFeed().monitor();
    // Finds the first accepted echo of a single-register write (function 0x06). Request and echo
    // are the same 8 bytes, so only the verdict separates them. Index 0 doubles as "not found",
    // which also guarantees that a found echo has a frame before it.
    const auto echoed = [&monitor] {
        for (std::size_t i = 0; i < monitor.log().size(); ++i) {
            const traffic::TrafficFrame& f = monitor.log().at(i);
            if (f.verdict == traffic::Verdict::ReplyOk && f.bytes.size() == 8 && f.bytes[1] == 0x06)
                return i;
        }
        return std::size_t(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(echoed() > 0, kWaitMs);
    // The frame logged just before the echo must be the write that caused it.
    const traffic::TrafficFrame& request = monitor.log().at(echoed() - 1);
    QCOMPARE(request.verdict, traffic::Verdict::WriteRequest);
    QCOMPARE(request.address, 2);
    QCOMPARE(request.fields.firstRegister, 12);
    QCOMPARE(request.fields.value, 321);
    QCOMPARE(monitor.log().at(echoed()).fields.firstRegister, 12);
    QCOMPARE(monitor.log().at(echoed()).fields.value, 321);
    // The echo updates the written row.
    QTRY_COMPARE_WITH_TIMEOUT(cell(console, 12, 0), QStringLiteral("00321"), kWaitMs);
    QCOMPARE(console.bus().requestStats().bytesReceived(), std::uint64_t(0));
}

QTEST_MAIN(WindowListenTest)
#include "window_listen_test.moc"
