// The port's line settings in the real window, read from the settings file
// as the line-settings dialog stores them: the pause keeps a meter that
// ignores hasty requests answering every one, the open delay holds the
// first request back, and a short reply time-out gives up on a slow reply.

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <chrono>

#include "console_fixture.h"
#include "traffic/traffic_monitor.h"
#include "traffic_view/traffic_feed.h"
#include "widgets/message_label.h"

using namespace meter;
using namespace std::chrono_literals;

class WindowLineTimingTest : public QObject {
    Q_OBJECT
private slots:
    void thePauseKeepsASlowMeterAnswering_data();
    void thePauseKeepsASlowMeterAnswering();
    void theOpenDelayHoldsTheFirstRequest_data();
    void theOpenDelayHoldsTheFirstRequest();
    void aShortTimeOutGivesUpOnASlowReply_data();
    void aShortTimeOutGivesUpOnASlowReply();
    void theNoReplyAlarmWaitsThePortsTimeOut_data();
    void theNoReplyAlarmWaitsThePortsTimeOut();

private:
    SettingsFile m_settings;
};

namespace {

QByteArray lineSettings(int pauseMs, int openDelayMs, int timeoutMs)
{
    return QStringLiteral("[line]\nCOM1\\pauseMs=%1\nCOM1\\openDelayMs=%2\nCOM1\\replyTimeoutMs=%3\n")
        .arg(pauseMs)
        .arg(openDelayMs)
        .arg(timeoutMs)
        .toUtf8();
}

const traffic::TrafficMonitor& monitorOf(ConsoleFixture& console)
{
    return console.window().trafficFeed().monitor();
}

void startAutoRefresh(ConsoleFixture& console, bool threeChannels)
{
    if (threeChannels)
        for (const char* box : {"选择框1", "选择框2", "选择框3"})
            console.control<QCheckBox>(box)->setChecked(true);
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.02"));
    console.click("自动读取选择框");
}

} // namespace

void WindowLineTimingTest::thePauseKeepsASlowMeterAnswering_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("timeouts");
    // The meters ignore a request that comes within 150 ms of their last reply.
    QTest::newRow("no pause: every other request is ignored") << 0 << true;
    QTest::newRow("pause above the meter's") << 200 << false;
}

void WindowLineTimingTest::thePauseKeepsASlowMeterAnswering()
{
    QFETCH(int, pauseMs);
    QFETCH(bool, timeouts);
    m_settings.write(lineSettings(pauseMs, 0, 300));
    FixtureSetup setup;
    setup.bus.minRequestGapMs = 150;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    startAutoRefresh(console, true);
    const traffic::TrafficMonitor& monitor = monitorOf(console);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.counters().total().requests >= 12, 30000);
    console.click("自动读取选择框");
    // The last request answered or given up.
    const traffic::SlaveCounters& total = monitor.counters().total();
    QTRY_COMPARE_WITH_TIMEOUT(total.repliesOk + total.noReplies, total.requests, 10000);

    QVERIFY2((total.noReplies > 0) == timeouts, qPrintable(QString::number(total.noReplies)));
    if (timeouts)
        return;
    // Every request after a reply came at least the pause after it, as the
    // monitor measured the line.
    int measured = 0;
    const traffic::TrafficLog& log = monitor.log();
    for (std::size_t i = 1; i < log.size(); ++i) {
        const traffic::TrafficFrame& before = log.at(i - 1);
        const traffic::TrafficFrame& frame = log.at(i);
        if (!traffic::isTransmission(frame.verdict) || before.verdict != traffic::Verdict::ReplyOk)
            continue;
        // The poller's clock counts whole milliseconds, the monitor's does
        // not: the pause may start up to a millisecond before the monitor saw
        // the reply end, never more.
        const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(frame.start - before.end);
        QVERIFY2(gap >= std::chrono::milliseconds(pauseMs) - std::chrono::milliseconds(1),
                 qPrintable(QString::number(static_cast<double>(gap.count()) / 1000.0)));
        ++measured;
    }
    QVERIFY(measured >= 10);
    QCOMPARE(total.repliesOk, total.requests);
}

void WindowLineTimingTest::theOpenDelayHoldsTheFirstRequest_data()
{
    QTest::addColumn<int>("openDelayMs");
    QTest::newRow("600 ms") << 600;
    QTest::newRow("1500 ms") << 1500;
}

void WindowLineTimingTest::theOpenDelayHoldsTheFirstRequest()
{
    QFETCH(int, openDelayMs);
    m_settings.write(lineSettings(0, openDelayMs, 1000));
    ConsoleFixture console;
    // Auto-refresh ticks before the port is open; none of its ticks may go
    // out before the delay.
    startAutoRefresh(console, false);
    const auto clicked = std::chrono::steady_clock::now();
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    const traffic::TrafficMonitor& monitor = monitorOf(console);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.counters().total().repliesOk >= 2, 20000);
    console.click("自动读取选择框");
    const traffic::TrafficFrame& first = monitor.log().at(0);
    QVERIFY(traffic::isTransmission(first.verdict));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(first.start - clicked);
    QVERIFY2(waited >= std::chrono::milliseconds(openDelayMs), qPrintable(QString::number(waited.count())));
}

void WindowLineTimingTest::aShortTimeOutGivesUpOnASlowReply_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("givenUp");
    // 15 pieces of 5 bytes, 40 ms apart: the reply takes 560 ms.
    QTest::newRow("time-out 300 ms") << 300 << true;
    QTest::newRow("time-out 1000 ms") << 1000 << false;
}

void WindowLineTimingTest::aShortTimeOutGivesUpOnASlowReply()
{
    QFETCH(int, timeoutMs);
    QFETCH(bool, givenUp);
    m_settings.write(lineSettings(0, 0, timeoutMs));
    FixtureSetup setup;
    setup.bus.chunkBytes = 5;
    setup.bus.chunkMs = 40;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    QCOMPARE(console.window().poller().replyTimeoutMs(), timeoutMs);
    console.click("读取数据");
    const traffic::TrafficMonitor& monitor = monitorOf(console);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.log().size() >= 2, 10000);
    QCOMPARE(int(monitor.options().replyTimeout.count()), timeoutMs);
    // Cut off at the time-out, the monitor has the reply short, as it would
    // on a line where the meter stopped sending.
    const traffic::TrafficFrame& answer = monitor.log().at(1);
    QCOMPARE(int(answer.verdict), int(givenUp ? traffic::Verdict::ShortReply : traffic::Verdict::ReplyOk));
}

void WindowLineTimingTest::theNoReplyAlarmWaitsThePortsTimeOut_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("said");
    // 15 pieces of 5 bytes, 105 ms apart: the reply ends about 1.5 s after
    // the request, beyond the fixed second the alarm once waited.
    QTest::newRow("time-out 2000 ms") << 2000 << false;
    QTest::newRow("time-out 300 ms") << 300 << true;
}

void WindowLineTimingTest::theNoReplyAlarmWaitsThePortsTimeOut()
{
    QFETCH(int, timeoutMs);
    QFETCH(bool, said);
    m_settings.write(lineSettings(0, 0, timeoutMs));
    FixtureSetup setup;
    setup.bus.chunkBytes = 5;
    setup.bus.chunkMs = 105;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    auto* alarm = console.control<widgets::MessageLabel>("lineAlarm");
    const auto alarmText = [alarm] { return alarm->isVisible() ? alarm->message() : QString(); };
    const QRegularExpression noReply(QStringLiteral("^COM\\d+ 地址 1 在 %1 ms 内无应答 ").arg(timeoutMs));
    const auto clicked = std::chrono::steady_clock::now();
    console.click("读取数据");
    const traffic::TrafficMonitor& monitor = monitorOf(console);
    // The reply has come or been given up on; the watch has had its say.
    QTRY_VERIFY_WITH_TIMEOUT(monitor.log().size() >= 2, 10000);
    if (said) {
        QTRY_VERIFY_WITH_TIMEOUT(noReply.match(alarmText()).hasMatch(), 10000);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
        // Said at the port's time-out, well before the reply's end.
        QVERIFY2(waited < 1400ms, qPrintable(QString::number(waited.count())));
        QCOMPARE(console.window().replyAssembler().framesAccepted(), 0u);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), 1u, 10000);
    // Past the fixed second and past the time-out too: still nothing said.
    const auto beyond = clicked + std::chrono::milliseconds(timeoutMs + 300);
    QTRY_VERIFY_WITH_TIMEOUT(std::chrono::steady_clock::now() >= beyond, 10000);
    QCOMPARE(alarmText(), QString());
    QCOMPARE(int(monitor.log().at(1).verdict), int(traffic::Verdict::ReplyOk));
}

QTEST_MAIN(WindowLineTimingTest)
#include "window_line_timing_test.moc"
