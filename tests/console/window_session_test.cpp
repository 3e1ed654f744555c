// The console's test sessions and alarms: a session that ends itself at the
// cut-off with its report written and the recording closed, the alarm shown
// in its panel field and the status bar, and the desktop notification sent
// over a private D-Bus session bus started by the test.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "console/channel_panel_view.h"
#include "console/recording_session.h"
#include "console/session_dialog.h"
#include "console_fixture.h"
#include "recording/csv_reader.h"
#include "session/session_watch.h"
#include "widgets/message_label.h"

using namespace meter::console;

namespace {

/// The status bar's passing note: an alarm coming or going, a session's end.
QString statusNote(const ConsoleFixture& console)
{
    return console.control<meter::widgets::MessageLabel>("statusNote")->message();
}

} // namespace

namespace session = meter::session;

/// The notification service of a desktop, on the test's private bus: it keeps
/// what each Notify call carried.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QStringList bodies;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        summaries << summary;
        bodies << body;
        return static_cast<uint>(summaries.size());
    }
};

class WindowSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    /// The channel ticks are remembered: each test starts from none.
    void init() { m_settings.remove(); }
    void cleanupTestCase();
    void endsAtTheCutOffWithTheReportWrittenAndTheAlarmShown();
    void dialogGathersTheChoices();
    void aMeterThatStopsAnsweringRaisesItsAlarm();
    void theOfflineAlarmSaysWhatThePanelSays();

private:
    QProcess m_bus;
    QProcess m_monitor;
    NotificationServer m_server;
    SettingsFile m_settings;
};

void WindowSessionTest::initTestCase()
{
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address")});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 30000);
    const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // The window's session bus is this one: set before anything connects to one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("notification-server"));
    QVERIFY(server.isConnected());
    QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_server,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    m_monitor.start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--address"), address, QStringLiteral("interface='org.freedesktop.Notifications'")});
    QVERIFY(m_monitor.waitForStarted());
    // It says so once it watches.
    QTRY_VERIFY_WITH_TIMEOUT(m_monitor.bytesAvailable() > 0, 30000);
}

void WindowSessionTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    for (QProcess* p : {&m_monitor, &m_bus}) {
        p->terminate();
        if (!p->waitForFinished(10000))
            p->kill();
    }
}

void WindowSessionTest::endsAtTheCutOffWithTheReportWrittenAndTheAlarmShown()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    console.control<QCheckBox>("选择框1")->setChecked(true);
    console.click("联机按钮");
    QVERIFY(console.bus().setRegister(1, 3, 12500));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pack.csv"));
    session::SessionConfig config;
    config.name = "pack B";
    QVERIFY(!session::parseStopCondition("voltage<=11.0", config.stop));
    const auto alarm = session::parseAlarmSpec("low=1:voltage<11.5,hysteresis=0.2");
    QVERIFY(alarm.spec);
    QVERIFY(console.window().startSession(config, {*alarm.spec}, path));
    QCOMPARE(console.window().recording().state(), RecordingSession::State::Recording);
    auto* sessionLabel = console.control<QLabel>("sessionStatus");
    QVERIFY2(sessionLabel->text().contains(QStringLiteral("等待第一个读数")), qPrintable(sessionLabel->text()));
    QCOMPARE(console.control<QToolButton>("sessionButton")->text(), QStringLiteral("结束会话"));
    auto* panel = console.window().findChild<ChannelPanelView*>(QStringLiteral("分组框1"));
    QVERIFY(panel);

    // One read a step, the voltage 0.5 V lower each time, to the cut-off.
    // Each read in a millisecond of its own: the session leaves out a reading
    // no later than the one before, and the fast bus can answer within one.
    const std::uint16_t steps[] = {12500, 12000, 11400, 11000};
    qint64 lastSeenMs = 0;
    for (const std::uint16_t mv : steps) {
        QVERIFY(console.bus().setRegister(1, 3, mv));
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > lastSeenMs, 30000);
        const std::uint64_t before = console.window().replyAssembler().framesAccepted();
        console.window().poller().requestRead();
        QTRY_VERIFY_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted() > before, 30000);
        lastSeenMs = QDateTime::currentMSecsSinceEpoch();
        if (mv == 11400) {
            QVERIFY(panel->isAlarmed(0));
            QVERIFY2(statusNote(console).contains(QStringLiteral("告警 low 出现（值 11.4）")),
                     qPrintable(statusNote(console)));
        }
        if (mv == 12000)
            QVERIFY2(sessionLabel->text().contains(QStringLiteral("会话“pack B”：0.000 Ah")), qPrintable(sessionLabel->text()));
    }

    // The session ended itself: the recording is closed, the report beside it.
    QVERIFY(console.window().sessionWatch()->ended());
    QCOMPARE(console.window().recording().state(), RecordingSession::State::Idle);
    QVERIFY2(sessionLabel->text().contains(QStringLiteral("会话“pack B”结束：电压达到截止电压；报告 pack.report.html")),
             qPrintable(sessionLabel->text()));
    QVERIFY2(statusNote(console).contains(QStringLiteral("电压达到截止电压")),
             qPrintable(statusNote(console)));
    QCOMPARE(console.control<QToolButton>("sessionButton")->text(), QStringLiteral("会话…"));
    QFile report(folder.filePath(QStringLiteral("pack.report.md")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(report.readAll());
    QVERIFY2(markdown.contains(QStringLiteral("| Why it ended | voltage at or below the cut-off |")), qPrintable(markdown));
    QVERIFY2(markdown.contains(QStringLiteral("4 readings")), qPrintable(markdown));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("pack.report.html"))));
    const auto rows = meter::recording::readCsvFile(path.toStdString());
    QCOMPARE(rows.readings.size(), std::size_t(4));

    // The desktop heard of the alarm and of the end, once each, on the bus the
    // monitor watches.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.summaries.size(), 2, 30000);
    QCOMPARE(m_server.summaries, (QStringList{QStringLiteral("仪表告警"), QStringLiteral("测试会话结束")}));
    QVERIFY(m_server.bodies.at(0).contains(QStringLiteral("告警 low 出现（值 11.4）")));
    QByteArray watched;
    QTRY_VERIFY_WITH_TIMEOUT((watched += m_monitor.readAll()).count("member=Notify") >= 2, 30000);
    QVERIFY2(watched.contains(QStringLiteral("告警 low 出现").toUtf8()), watched.constData());

    // A new session wants a file of its own.
    QVERIFY(!console.window().startSession(config, {}, path));
    QVERIFY2(sessionLabel->text().contains(QStringLiteral("pack.csv 已有内容")), qPrintable(sessionLabel->text()));
}

void WindowSessionTest::dialogGathersTheChoices()
{
    SessionDialog dialog;
    dialog.nameEdit()->setText(QStringLiteral("converter"));
    dialog.noteEdit()->setText(QStringLiteral("an hour at 5 A"));
    dialog.rolesBox()->setCurrentIndex(3);
    dialog.condition(SessionDialog::kDuration).on->setChecked(true);
    dialog.condition(SessionDialog::kDuration).value->setValue(60);
    dialog.condition(SessionDialog::kCutoff).on->setChecked(true);
    dialog.condition(SessionDialog::kCutoff).value->setValue(11.2);
    dialog.condition(SessionDialog::kCutoff).hold->setValue(30);
    dialog.alarmsEdit()->setPlainText(QStringLiteral("hot=2:temperature1>60,for=10\n\nlow=1:voltage<10"));
    auto request = dialog.request();
    QVERIFY(request);
    QCOMPARE(request->config.name, std::string("converter"));
    QCOMPARE(request->config.note, std::string("an hour at 5 A"));
    QCOMPARE(request->config.roles.kind, session::SessionRoles::Kind::PowerPath);
    QCOMPARE(request->config.stop.durationMs, std::optional<std::int64_t>(3600000));
    QVERIFY(request->config.stop.voltageCutoff);
    QCOMPARE(request->config.stop.voltageCutoff->holdMs, std::int64_t(30000));
    QVERIFY(!request->config.stop.currentTail);
    QCOMPARE(request->alarms.size(), std::size_t(2));
    QCOMPARE(request->alarms[0].minDurationMs, std::int64_t(10000));

    // A line that is not an alarm keeps the dialog open and says why.
    dialog.alarmsEdit()->setPlainText(QStringLiteral("hot=2:temperature>60"));
    QVERIFY(!dialog.request());
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("sessionError"));
    QVERIFY(error && !error->isHidden());
    QVERIFY2(error->text().contains(QStringLiteral("hot=2:temperature>60")), qPrintable(error->text()));

}

namespace {

/// Meter 1 alone on the bus.
FixtureSetup meterTwoMissing()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    return setup;
}

/// Meters 1 and 2 ticked and the port open: each read of meter 2 goes unanswered.
void connectBoth(ConsoleFixture& console)
{
    console.control<QCheckBox>("选择框1")->setChecked(true);
    console.control<QCheckBox>("选择框2")->setChecked(true);
    console.click("联机按钮");
}

/// A session with one alarm, meter 2 not answering, recorded into `folder`.
bool watchMeterTwo(ConsoleFixture& console, const QTemporaryDir& folder)
{
    const auto alarm = session::parseAlarmSpec("gone=2:offline");
    return alarm.spec && console.window().startSession(session::SessionConfig{"watch", "", {}, {}}, {*alarm.spec},
                                                       folder.filePath(QStringLiteral("watch.csv")));
}

} // namespace

void WindowSessionTest::aMeterThatStopsAnsweringRaisesItsAlarm()
{
    ConsoleFixture console(meterTwoMissing());
    QVERIFY(console.isServing());
    connectBoth(console);
    QTemporaryDir folder;
    QVERIFY(watchMeterTwo(console, folder));
    const auto raised = [&] { return console.window().sessionWatch()->alarms().front().active(); };
    // Reads go to meters 1 and 2 in turn; one to meter 2 waits out its time-out
    // before the next goes, and each read judges the one before it.
    QTRY_VERIFY_WITH_TIMEOUT((console.window().poller().requestRead(), raised()), 60000);
    QVERIFY2(statusNote(console).contains(QStringLiteral("告警 gone 出现（值 1）")),
             qPrintable(statusNote(console)));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.bodies.contains(QStringLiteral("告警 gone 出现（值 1）")), 30000);
    console.window().stopSession();
}

void WindowSessionTest::theOfflineAlarmSaysWhatThePanelSays()
{
    ConsoleFixture console(meterTwoMissing());
    QVERIFY(console.isServing());
    // Meter 2 goes offline before any session.
    connectBoth(console);
    QTRY_VERIFY_WITH_TIMEOUT((console.window().poller().requestRead(), console.window().poller().presence().isOffline(2)),
                             60000);

    // Its panel is grey already, so its alarm is raised as the session starts,
    // not after misses of its own (an offline meter is read every half minute).
    QTemporaryDir folder;
    QVERIFY(watchMeterTwo(console, folder));
    const auto raised = [&] { return console.window().sessionWatch()->alarms().front().active(); };
    QVERIFY(raised());

    // A new connection gives every meter its chances again and the panel
    // loses its grey: the alarm clears with it.
    console.click("联机按钮");
    QTRY_VERIFY_WITH_TIMEOUT(console.linkState() != meter::operation::LinkState::Ready, 10000);
    console.click("联机按钮");
    QTRY_VERIFY_WITH_TIMEOUT(!raised(), 10000);
    QVERIFY(!console.window().poller().presence().isOffline(2));
    console.window().stopSession();
}

QTEST_MAIN(WindowSessionTest)
#include "window_session_test.moc"
