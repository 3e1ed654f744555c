// The window reading three meters behind a gateway: the simulator's meters
// served over Modbus TCP and as RTU over TCP on 127.0.0.1, COM1 mapped to
// the URL. The values are the meters' own, and the traffic monitor, which
// sees RTU frames on every transport, judges every frame as on a serial line.

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <memory>

#include "console_fixture.h"
#include "console/register_table_view.h"
#include "protocol/request_frame.h"
#include "sim/pty_bus_server.h"
#include "sim/tcp_bus_server.h"
#include "traffic_view/traffic_feed.h"

using namespace meter;

namespace {

/// The window with COM1 mapped to `url` and the three meters ticked.
std::unique_ptr<ConsoleFixture> consoleOn(const QString& url)
{
    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{1, url}};
    auto console = std::make_unique<ConsoleFixture>(setup);
    for (const char* box : {"选择框1", "选择框2", "选择框3"})
        console->control<QCheckBox>(box)->setChecked(true);
    return console;
}

/// Simulated meters served by a gateway of the simulator's on 127.0.0.1, and
/// the window reading them through it.
struct GatewayBench {
    explicit GatewayBench(sim::TcpFraming framing) : gateway(bus, framing, "127.0.0.1", 0) {}
    /// Starts the bus and the gateway, then makes the window on the gateway's `scheme` URL.
    bool start(const QString& scheme)
    {
        if (!bus.start() || !gateway.start())
            return false;
        url = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(gateway.port());
        console = consoleOn(url);
        return true;
    }

    static sim::BusOptions unpaced()
    {
        sim::BusOptions options;
        options.pacing = false;
        return options;
    }

    sim::PtyBusServer bus{unpaced()};
    sim::TcpBusServer gateway;
    QString url;
    std::unique_ptr<ConsoleFixture> console;
};

} // namespace

class WindowGatewayTest : public QObject {
    Q_OBJECT

private slots:
    void threeMetersOverEachFraming_data();
    void threeMetersOverEachFraming();
    void threeMetersFromPymodbus();
    void aGatewayRestartIsSurvived_data();
    void aGatewayRestartIsSurvived();
};

void WindowGatewayTest::threeMetersOverEachFraming_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("Modbus TCP") << int(sim::TcpFraming::ModbusTcp) << "tcp";
    QTest::newRow("RTU over TCP") << int(sim::TcpFraming::RtuOverTcp) << "rtu+tcp";
}

void WindowGatewayTest::threeMetersOverEachFraming()
{
    QFETCH(int, framing);
    QFETCH(QString, scheme);
    GatewayBench bench{sim::TcpFraming(framing)};
    QVERIFY(bench.start(scheme));
    sim::PtyBusServer& bus = bench.bus;
    ConsoleFixture& console = *bench.console;
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    QVERIFY(console.linkStatusText().contains(bench.url));

    for (int address = 1; address <= 3; ++address) {
        console.click("读取数据");
        QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), std::uint64_t(address), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), operation::LinkState::Ready, 10000);
        const auto registers = bus.registersOf(address);
        for (int row = 0; row < 35; ++row)
            QCOMPARE(console.table().cellText(row, 0).toInt(), int(registers[static_cast<std::size_t>(row)]));
    }
    QCOMPARE(console.window().replyAssembler().framesRejected(), 0u);

    // Three requests and three good replies, each answer to its own request.
    const traffic::TrafficMonitor& monitor = console.window().trafficFeed().monitor();
    QTRY_COMPARE_WITH_TIMEOUT(monitor.log().size(), std::size_t(6), 10000);
    for (std::size_t i = 0; i < monitor.log().size(); ++i) {
        const traffic::TrafficFrame& frame = monitor.log().at(i);
        const traffic::Verdict expected = i % 2 == 0 ? traffic::Verdict::ReadRequest : traffic::Verdict::ReplyOk;
        QCOMPARE(int(frame.verdict), int(expected));
        if (i % 2 == 1) {
            QCOMPARE(frame.bytes.size(), std::size_t(75));
            QCOMPARE(int(frame.bytes[0]), int(i / 2 + 1));
        }
    }
}

void WindowGatewayTest::threeMetersFromPymodbus()
{
    // pymodbus's server holds the simulated meters' registers.
    ConsoleFixture console;
    QStringList args{QStringLiteral(METER_PYMODBUS_GATEWAY), QStringLiteral("0")};
    for (int address = 1; address <= 3; ++address) {
        QStringList values;
        for (const std::uint16_t r : console.bus().registersOf(address))
            values << QString::number(r);
        args << QStringLiteral("%1=%2").arg(address).arg(values.join(QLatin1Char(',')));
    }
    QProcess gateway;
    gateway.start(QStringLiteral(METER_SYSTEM_PYTHON), args);
    QVERIFY(gateway.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(gateway.canReadLine(), 20000);
    const QByteArray said = gateway.readLine().trimmed();
    QVERIFY2(said.startsWith("port "), said.constData());
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(QString::fromLatin1(said.mid(5)));

    // Its port is said just before it listens: the first connects may be refused.
    const std::unique_ptr<ConsoleFixture> reading = consoleOn(url);
    ConsoleFixture& window = *reading;
    QTRY_VERIFY_WITH_TIMEOUT((window.click("联机按钮"), window.window().serialLink().isOpen()), 20000);
    for (int address = 1; address <= 3; ++address) {
        window.click("读取数据");
        QTRY_COMPARE_WITH_TIMEOUT(window.window().replyAssembler().framesAccepted(), std::uint64_t(address), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.linkState(), operation::LinkState::Ready, 10000);
        const auto registers = console.bus().registersOf(address);
        for (int row = 0; row < 35; ++row)
            QCOMPARE(window.table().cellText(row, 0).toInt(), int(registers[static_cast<std::size_t>(row)]));
    }
    window.click("联机按钮");
    gateway.kill();
    gateway.waitForFinished(10000);
}

void WindowGatewayTest::aGatewayRestartIsSurvived_data()
{
    threeMetersOverEachFraming_data();
}

void WindowGatewayTest::aGatewayRestartIsSurvived()
{
    QFETCH(int, framing);
    QFETCH(QString, scheme);
    GatewayBench bench{sim::TcpFraming(framing)};
    QVERIFY(bench.start(scheme));
    sim::TcpBusServer& gateway = bench.gateway;
    ConsoleFixture& console = *bench.console;
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.1"));
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    console.click("自动读取选择框");
    const protocol::ReplyAssembler& assembler = console.window().replyAssembler();
    QTRY_VERIFY_WITH_TIMEOUT(assembler.framesAccepted() >= 3, 10000);

    // What SIGUSR2 does to meter-sim: every connection dropped, the port
    // listened on again.
    QVERIFY(gateway.restart());
    QTRY_VERIFY_WITH_TIMEOUT(!console.window().serialLink().isOpen(), 10000);
    const std::uint64_t before = assembler.framesAccepted();
    // The connect button stays "disconnect" while the backoff reopens.
    QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    QTRY_VERIFY_WITH_TIMEOUT(console.window().serialLink().isOpen(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(assembler.framesAccepted() >= before + 6, 20000);
    QCOMPARE(gateway.connections(), 1);
    QVERIFY(console.control<QCheckBox>("自动读取选择框")->isChecked());
    console.click("自动读取选择框");
    console.click("联机按钮");
}

QTEST_MAIN(WindowGatewayTest)
#include "window_gateway_test.moc"
