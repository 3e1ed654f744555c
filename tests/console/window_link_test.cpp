// Connecting and disconnecting the real window on the simulated meters: what
// the button, the indicator, the status bar and the settings file show.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "console_fixture.h"
#include "sim/pty_bus_server.h"

#include <QLineEdit>

#include <unistd.h>
#include "console/period_timer.h"
#include "console/recording_session.h"
#include "console/register_table_view.h"
#include "trend/trend_window.h"

using namespace meter::console;
using namespace meter::link;
using namespace meter::operation;

namespace {

const QByteArray kReadAt1 = QByteArray::fromHex("0103000000230413");
const QByteArray kReadAt9 = QByteArray::fromHex("090300000023055b");

} // namespace

class WindowLinkTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void connectStoresTheChoices_data();
    void connectStoresTheChoices();
    void failedConnectKeepsConnectCaption();
    void disconnectEffects();
    void deviceLostEndsAsDisconnect();
    void lostLineIsReopenedAndPollingAndRecordingResume();
    void undeliveredBytesDroppedAtClose();

private:
    SettingsFile m_settings;
};

void WindowLinkTest::connectStoresTheChoices_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pickDevice"); // -2: leave the restored choice
    QTest::addColumn<int>("pickCom");
    QTest::addColumn<QString>("storedId");
    QTest::addColumn<QString>("storedCom");

    QTest::newRow("first run") << QByteArray() << -2 << -2 << "0" << "0";
    QTest::newRow("device 3 on COM4") << QByteArray() << 2 << 3 << "2" << "3";
    QTest::newRow("99 stored back as 49") << QByteArray("[General]\nModbus_id=99\nModbus_com=5\n") << -2 << -2 << "49"
                                          << "5";
    QTest::newRow("-1 stored again") << QByteArray("[General]\nModbus_id=-1\n") << -2 << -2 << "-1" << "0";
    QTest::newRow("no COM selected opens COM1") << QByteArray("[General]\nModbus_com=-1\n") << -2 << -2 << "0"
                                                << "-1";
}

void WindowLinkTest::connectStoresTheChoices()
{
    QFETCH(QByteArray, file);
    QFETCH(int, pickDevice);
    QFETCH(int, pickCom);
    QFETCH(QString, storedId);
    QFETCH(QString, storedCom);

    m_settings.write(file);
    ConsoleFixture console;
    QVERIFY(console.isServing());
    if (pickDevice != -2)
        console.control<QComboBox>("设备ID")->setCurrentIndex(pickDevice);
    if (pickCom != -2)
        console.control<QComboBox>("串口号")->setCurrentIndex(pickCom);

    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    QVERIFY(console.window().serialLink().isOpen());
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_id")), storedId);
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_com")), storedCom);

    const LinkStatus status = console.window().serialLink().lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Opened);
    QCOMPARE(status.portNumber, qMax(1, storedCom.toInt() + 1));
    QCOMPARE(status.devicePath, QString::fromStdString(console.bus().devicePath()));
    QCOMPARE(console.linkStatusText(), statusText(status));
}

void WindowLinkTest::failedConnectKeepsConnectCaption()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("no-such-adapter"));
    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{5, missing}};
    const QByteArray before("[General]\nModbus_id=6\nModbus_com=4\n");
    m_settings.write(before);

    ConsoleFixture console(setup);
    QCOMPARE(console.control<QComboBox>("串口号")->currentText(), QStringLiteral("5"));
    console.control<QComboBox>("设备ID")->setCurrentIndex(0);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Awaiting);
        // Nothing is connected, so the button still offers to connect.
        QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
        QVERIFY(!console.window().serialLink().isOpen());
        const LinkStatus status = console.window().serialLink().lastStatus();
        QCOMPARE(status.kind, LinkStatus::Kind::NotFound);
        QCOMPARE(status.devicePath, missing);
        const QString shown = console.linkStatusText();
        QCOMPARE(shown, statusText(status));
        QVERIFY(shown.contains(missing));
    }
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_id")), QStringLiteral("6"));
    QCOMPARE(m_settings.stored(QStringLiteral("Modbus_com")), QStringLiteral("4"));
}

void WindowLinkTest::disconnectEffects()
{
    ConsoleFixture console;
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 3000);
    // A re-read after a write is due in 100 ms when the operator disconnects.
    console.window().poller().scheduleReread();

    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Offline);
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    QVERIFY(!console.control<QCheckBox>("自动读取选择框")->isChecked());
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.timer2().isRunning());
    QVERIFY(!console.window().serialLink().isOpen());
    QCOMPARE(console.window().serialLink().lastStatus().kind, LinkStatus::Kind::Closed);
    QCOMPARE(console.linkStatusText(), statusText(console.window().serialLink().lastStatus()));

    // Timer 1 is left running; its reads send nothing and turn the circle red.
    QTRY_COMPARE_WITH_TIMEOUT(console.timer1().period(), 0, 10000);
    QCOMPARE(console.linkState(), LinkState::Awaiting);

    // Connected again, the first thing on the line is the next read.
    console.control<QComboBox>("设备ID")->setCurrentIndex(8);
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.wire().size(), kReadAt9.size(), 10000);
    QCOMPARE(console.wire(), kReadAt9);
}

void WindowLinkTest::deviceLostEndsAsDisconnect()
{
    FixtureSetup setup;
    setup.bus.faults.hangUpAfter = 2;
    setup.console.reconnect = false; // as with --no-reconnect
    ConsoleFixture console(setup);
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, 10000);
    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 3000);
    // The meter answers once more and hangs up the line.
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
    console.click("读取数据");

    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Offline, 20000);
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    QVERIFY(!console.control<QCheckBox>("自动读取选择框")->isChecked());
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.window().serialLink().isOpen());
    const LinkStatus status = console.window().serialLink().lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::DeviceLost);
    QCOMPARE(console.linkStatusText(), statusText(status));
    // What the window showed stays.
    QCOMPARE(console.table().rowCount(), 35);
}

void WindowLinkTest::lostLineIsReopenedAndPollingAndRecordingResume()
{
    // COM1 is a symlink to the simulator's line, as /dev/serial/by-id names
    // are. The simulator hangs up; its device goes, and so does the link
    // (an adapter pulled); later a new line appears under the same name.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string line = folder.filePath(QStringLiteral("line")).toStdString();
    meter::sim::BusOptions options;
    options.pacing = false;
    options.faults.hangUpAfter = 4;
    auto first = std::make_unique<meter::sim::PtyBusServer>(options);
    QVERIFY(first->start());
    QVERIFY(::symlink(first->devicePath().c_str(), line.c_str()) == 0);

    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{1, QString::fromStdString(line)}};
    ConsoleFixture console(setup);
    console.control<QCheckBox>("选择框1")->setChecked(true);
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.2"));
    const QString recorded = folder.filePath(QStringLiteral("run.csv"));
    QVERIFY(console.window().startRecording(recorded));
    console.click("联机按钮");
    console.click("自动读取选择框");
    QCOMPARE(console.timer2().period(), 200);

    QTRY_VERIFY_WITH_TIMEOUT(!first->isServing(), 20000);
    ::unlink(line.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(console.linkStatusText().contains(QStringLiteral("（第 2 次）")), 20000);
    // Waiting, as it was: still "disconnect" on the button, the boxes ticked.
    QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    QVERIFY(console.control<QCheckBox>("自动读取选择框")->isChecked());
    QCOMPARE(console.timer2().period(), 0);
    const std::uint64_t rowsBefore = console.window().recording().rows();
    QCOMPARE(rowsBefore, std::uint64_t(4));

    options.faults = {};
    meter::sim::PtyBusServer second(options);
    QVERIFY(second.start());
    QVERIFY(::symlink(second.devicePath().c_str(), line.c_str()) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(console.linkStatusText().contains(QStringLiteral("已重新连接")), 30000);
    QCOMPARE(console.timer2().period(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(console.window().recording().rows() >= rowsBefore + 5, 20000);
    auto* strip = console.control<QLabel>("recordStatus");
    QVERIFY2(strip->text().contains(QStringLiteral("其间没有录制")), qPrintable(strip->text()));
    // The gap is said in seconds: about the two waits (1 s + 2 s) at least, which
    // coarse timers may end a little early.
    const QString said = console.linkStatusText();
    const qsizetype colon = said.indexOf(QStringLiteral("："));
    QVERIFY2(said.mid(colon + 1).section(QLatin1Char(' '), 0, 0).toDouble() >= 2.5, qPrintable(said));
    // And the trend shows it: its line breaks over the time nothing was read.
    auto& series = console.window().trendWindow().series();
    QCOMPARE(series.addresses().size(), std::size_t(1));
    const auto* gaps = series.gaps(series.addresses().front());
    QVERIFY(gaps != nullptr);
    QCOMPARE(gaps->gaps().size(), std::size_t(1));
    QVERIFY2(gaps->gaps().front().firstAfterMs - gaps->gaps().front().lastBeforeMs >= 2500,
             qPrintable(QString::number(gaps->gaps().front().firstAfterMs - gaps->gaps().front().lastBeforeMs)));

    // A click while it waits stops the waiting for good.
    ::unlink(line.c_str());
    second.stop();
    QTRY_VERIFY_WITH_TIMEOUT(console.linkStatusText().contains(QStringLiteral("重新打开")), 20000);
    console.click("联机按钮");
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    QVERIFY(!console.control<QCheckBox>("自动读取选择框")->isChecked());
}

void WindowLinkTest::undeliveredBytesDroppedAtClose()
{
    FixtureSetup setup;
    setup.bus.pacing = true;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QVERIFY(console.waitForLinePacing());
    console.click("读取数据");
    // The UI thread does not return to its loop, so the reply waits in the
    // link's queue (or on the line) when the operator disconnects.
    QVERIFY(console.bus().waitForReplies(1, std::chrono::seconds(10)));
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Offline);

    console.click("联机按钮");
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(console.bus().repliesSent() >= 2, 10000);
    // Only the second reply reached the assembler.
    QCOMPARE(console.window().replyAssembler().framesAccepted(), 1u);
    QCOMPARE(console.window().replyAssembler().framesRejected(), 0u);
    QCOMPARE(console.window().replyAssembler().replyCount(), 0);
}

QTEST_MAIN(WindowLinkTest)
#include "window_link_test.moc"
