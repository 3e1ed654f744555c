// The port's line settings in the real window, read from the settings file
// as the line-settings dialog stores them: the pause keeps a meter that
// ignores hasty requests answering every one (auto-refresh, a click of the
// read button and a write's read-back alike), the open delay holds the
// first request back, a write committed inside the pause waits it, and a
// short reply time-out gives up on a slow reply
// or a slow write answer.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <chrono>

#include "console_fixture.h"
#include "table_typing.h"
#include "console/register_table_view.h"
#include "link/serial_link.h"
#include "protocol/line_chunk.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/traffic_monitor.h"
#include "traffic_view/traffic_feed.h"
#include "widgets/message_label.h"
#include "../support/serial_pty.h"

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
    void aClickAndAReadBackWaitThePause();
    void aWriteRightAfterAReplyWaitsThePause();
    void aWritesAnswerWaitsThePortsTimeOut_data();
    void aWritesAnswerWaitsThePortsTimeOut();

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

/// The requests the monitor saw right behind a good reply, and the shortest
/// gap between such a reply's end and the request after it.
struct GapsBehindReplies {
    int count = 0;
    std::chrono::microseconds shortest = std::chrono::microseconds::max();
};

GapsBehindReplies gapsBehindReplies(const traffic::TrafficLog& log)
{
    GapsBehindReplies gaps;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const traffic::TrafficFrame& before = log.at(i - 1);
        const traffic::TrafficFrame& frame = log.at(i);
        if (!traffic::isTransmission(frame.verdict) || before.verdict != traffic::Verdict::ReplyOk)
            continue;
        gaps.shortest =
            std::min(gaps.shortest, std::chrono::duration_cast<std::chrono::microseconds>(frame.start - before.end));
        ++gaps.count;
    }
    return gaps;
}

QString gapText(std::chrono::microseconds gap)
{
    return QString::number(static_cast<double>(gap.count()) / 1000.0);
}

// The poller's clock counts whole milliseconds, the monitor's does not: the
// pause may start up to a millisecond before the monitor saw the reply end,
// never more.
constexpr auto kClockGrain = std::chrono::milliseconds(1);

QByteArray bytesOf(std::span<const std::uint8_t> frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

QString writeStatus(ConsoleFixture& console)
{
    auto* label = console.control<widgets::MessageLabel>("writeStatus");
    return label->isVisible() ? label->message() : QString();
}

/// What the meter the test plays has received so far, read without waiting.
QByteArray readSoFar(SerialPty& meter, QByteArray& got, qsizetype count)
{
    if (got.size() < count)
        got += meter.read(static_cast<int>(count - got.size()), 10);
    return got;
}

/// The write of 300 to register 0x000C is confirmed by its read-back; with
/// auto-refresh stopped, every request was answered, none dropped by the
/// meter as too soon, and at least `behindReplies` requests followed a reply,
/// each at least `pauseMs` after it.
void expectTheWriteConfirmedAndEveryRequestAnswered(ConsoleFixture& console, int pauseMs, int behindReplies)
{
    QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(QStringLiteral("回读确认：地址 1 寄存器 0x000C = 300 (")),
                             10000);
    console.click("自动读取选择框");
    const traffic::TrafficMonitor& monitor = monitorOf(console);
    const traffic::SlaveCounters& total = monitor.counters().total();
    QTRY_COMPARE_WITH_TIMEOUT(total.repliesOk + total.noReplies, total.requests, 10000);

    QCOMPARE(console.bus().requestStats().droppedTooSoon(), 0u);
    QCOMPARE(total.noReplies, 0u);
    QCOMPARE(total.repliesOk, total.requests);
    const GapsBehindReplies gaps = gapsBehindReplies(monitor.log());
    QVERIFY2(gaps.shortest >= std::chrono::milliseconds(pauseMs) - kClockGrain, qPrintable(gapText(gaps.shortest)));
    QVERIFY2(gaps.count >= behindReplies, qPrintable(QString::number(gaps.count)));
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
    const GapsBehindReplies gaps = gapsBehindReplies(monitor.log());
    QVERIFY2(gaps.shortest >= std::chrono::milliseconds(pauseMs) - kClockGrain, qPrintable(gapText(gaps.shortest)));
    QVERIFY(gaps.count >= 10);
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

void WindowLineTimingTest::aClickAndAReadBackWaitThePause()
{
    // The meter ignores a request within 150 ms of its last reply; the port
    // pauses 250 ms and waits 400 ms after the open. A click right after the
    // open, a click right after an auto-refresh reply and a write's read-back
    // 100 ms after the commit would all come too soon: each waits, and the
    // meter answers every request.
    constexpr int kPauseMs = 250;
    constexpr int kOpenDelayMs = 400;
    m_settings.write(lineSettings(kPauseMs, kOpenDelayMs, 1000));
    FixtureSetup setup;
    setup.bus.minRequestGapMs = 150;
    ConsoleFixture console(setup);
    QVERIFY(QTest::qWaitForWindowActive(&console.window()));
    const operation::Poller& poller = console.window().poller();
    const protocol::ReplyAssembler& assembler = console.window().replyAssembler();
    const traffic::TrafficMonitor& monitor = monitorOf(console);

    const auto connected = std::chrono::steady_clock::now();
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    console.click("读取数据");
    QVERIFY(poller.readHeld());
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, 10000);
    const auto firstSent = std::chrono::duration_cast<std::chrono::milliseconds>(monitor.log().at(0).start - connected);
    QVERIFY2(firstSent >= std::chrono::milliseconds(kOpenDelayMs), qPrintable(QString::number(firstSent.count())));

    // Auto-refresh on; at the first byte that completes one of its replies,
    // a click.
    bool clicked = false;
    bool heldAtClick = false;
    std::uint64_t acceptedAtClick = 0;
    const std::uint64_t acceptedBefore = assembler.framesAccepted();
    connect(&console.window().serialLink(), &link::SerialLink::byteReceived, &console.window(), [&] {
        if (clicked || assembler.framesAccepted() == acceptedBefore)
            return;
        clicked = true;
        acceptedAtClick = assembler.framesAccepted();
        console.click("读取数据");
        heldAtClick = poller.readHeld();
    });
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.3"));
    console.click("自动读取选择框");
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 10000);
    QVERIFY(heldAtClick);
    QTRY_VERIFY_WITH_TIMEOUT(!poller.readHeld() && assembler.framesAccepted() > acceptedAtClick, 10000);

    // The write goes out when the operator commits it, so it is made on a
    // quiet line; its read-back is what must wait.
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("5"));
    QTRY_VERIFY_WITH_TIMEOUT(console.linkState() == operation::LinkState::Ready
                                 && monitor.log().size() > 0
                                 && monitor.log().at(monitor.log().size() - 1).verdict == traffic::Verdict::ReplyOk
                                 && std::chrono::steady_clock::now()
                                        >= monitor.log().at(monitor.log().size() - 1).end + std::chrono::milliseconds(kPauseMs),
                             10000);
    QVERIFY(enterValue(console.table(), 12, QStringLiteral("300")));
    // The two clicks' reads, auto-refresh's, the read-back behind the write's echo.
    expectTheWriteConfirmedAndEveryRequestAnswered(console, kPauseMs, 3);
}

void WindowLineTimingTest::aWriteRightAfterAReplyWaitsThePause()
{
    // The meter ignores a request within 150 ms of its last reply; the port
    // pauses 250 ms. The operator opens an edit while an auto-refresh read
    // is out and confirms it at the last byte of its reply: the write waits
    // the pause, so the meter takes it and the read-back confirms it.
    constexpr int kPauseMs = 250;
    m_settings.write(lineSettings(kPauseMs, 0, 1000));
    FixtureSetup setup;
    setup.bus.minRequestGapMs = 150;
    ConsoleFixture console(setup);
    QVERIFY(QTest::qWaitForWindowActive(&console.window()));
    const operation::Poller& poller = console.window().poller();
    console::RegisterTableView& table = console.table();
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), 1u, 10000);
    // Row 12 current, so that F2 opens its first cell at once.
    clickCell(table, 12, 1);
    QTRY_COMPARE_WITH_TIMEOUT(table.currentRow(), 12, 10000);

    const auto replyLength = static_cast<int>(protocol::expectedReplyLength(protocol::buildReadRequest(1)));
    bool editing = false;
    bool committed = false;
    int replyBytes = 0;
    link::SerialLink& serial = console.window().serialLink();
    connect(&serial, &link::SerialLink::lineChunk, &console.window(), [&](const protocol::LineChunk& chunk) {
        if (editing || chunk.direction != protocol::LineChunk::Direction::Tx)
            return;
        editing = true;
        QTest::keyClick(&table, Qt::Key_F2);
    });
    connect(&serial, &link::SerialLink::byteReceived, &console.window(), [&] {
        if (!editing || committed || ++replyBytes < replyLength)
            return;
        committed = true;
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != &table && table.isAncestorOf(editor));
        typeText(editor, QStringLiteral("300"));
        QTest::keyClick(editor, Qt::Key_Return);
    });
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.3"));
    console.click("自动读取选择框");
    QTRY_VERIFY_WITH_TIMEOUT(committed, 10000);
    // The table takes the focus back, and the edit is committed, once the
    // key's events are through: the write waits the pause from that reply.
    QVERIFY(QTest::qWaitFor([&] { return poller.writeHeld() || !writeStatus(console).isEmpty(); }, 10000));
    QVERIFY2(poller.writeHeld(), qPrintable(writeStatus(console)));
    // Auto-refresh's reads, the write and the read-back behind its echo.
    expectTheWriteConfirmedAndEveryRequestAnswered(console, kPauseMs, 3);
}

void WindowLineTimingTest::aWritesAnswerWaitsThePortsTimeOut_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("said");
    // The meter the test plays answers the write 1.5 s after it came.
    QTest::newRow("time-out 2000 ms") << 2000 << false;
    QTest::newRow("time-out 300 ms") << 300 << true;
}

void WindowLineTimingTest::aWritesAnswerWaitsThePortsTimeOut()
{
    QFETCH(int, timeoutMs);
    QFETCH(bool, said);
    m_settings.write(lineSettings(0, 0, timeoutMs));
    SerialPty meter;
    QVERIFY(meter.isValid());
    ConsoleFixture console(onDevice(meter.slavePath()));
    QVERIFY(QTest::qWaitForWindowActive(&console.window()));
    console.click("联机按钮");
    QVERIFY2(console.window().serialLink().isOpen(), qPrintable(console.linkStatusText()));

    // A reply in the table, to edit.
    const QByteArray read = bytesOf(protocol::buildReadRequest(1));
    std::vector<std::uint16_t> registers(35, 7);
    registers[0] = 1;
    console.click("读取数据");
    QByteArray got;
    QTRY_COMPARE_WITH_TIMEOUT(readSoFar(meter, got, read.size()), read, 10000);
    QVERIFY(meter.write(bytesOf(protocol::buildReadReply(1, registers))));
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), 1u, 10000);

    const QString what = QStringLiteral("地址 1 寄存器 0x000C = 300");
    QVERIFY(enterValue(console.table(), 12, QStringLiteral("300")));
    const auto written = std::chrono::steady_clock::now();
    const QByteArray write = bytesOf(protocol::buildWriteRequest(1, 12, 300));
    got.clear();
    QTRY_COMPARE_WITH_TIMEOUT(readSoFar(meter, got, write.size()), write, 10000);
    if (said) {
        const QString failed = QStringLiteral("写入失败：%1，%2 ms 内无应答 (").arg(what).arg(timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(failed), 10000);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - written);
        // Said at the port's time-out, well before the answer was due.
        QVERIFY2(waited < 1400ms, qPrintable(QString::number(waited.count())));
        return;
    }
    // Past the fixed second and short of the time-out: still awaited.
    QTRY_VERIFY_WITH_TIMEOUT(std::chrono::steady_clock::now() >= written + 1500ms, 10000);
    QVERIFY2(writeStatus(console).startsWith(QStringLiteral("已写入 %1，等待仪表应答 (").arg(what)),
             qPrintable(writeStatus(console)));
    QVERIFY(meter.write(write));
    QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(QStringLiteral("仪表已应答写入 %1，等待回读 (").arg(what)),
                             10000);
    // The read-back, answered with the value written.
    got.clear();
    QTRY_COMPARE_WITH_TIMEOUT(readSoFar(meter, got, read.size()), read, 10000);
    registers[12] = 300;
    QVERIFY(meter.write(bytesOf(protocol::buildReadReply(1, registers))));
    QTRY_VERIFY_WITH_TIMEOUT(writeStatus(console).startsWith(QStringLiteral("回读确认：%1 (").arg(what)), 10000);
}

QTEST_MAIN(WindowLineTimingTest)
#include "window_line_timing_test.moc"
