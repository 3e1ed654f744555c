// The traffic monitor in the real window against the simulated meters: the
// verdicts and counters that the meters' fault switches must produce, the
// assembler's results the same with the window open and closed, the window's
// controls, and the trace file.

#include <algorithm>
#include <functional>

#include <sys/stat.h> // mkfifo

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QTest>

#include "../console/console_fixture.h"
#include "traffic/trace_file.h"
#include "traffic/trace_line.h"
#include "traffic_view/traffic_counters_panel.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_list_view.h"
#include "traffic_view/traffic_model.h"
#include "traffic_view/traffic_window.h"

using namespace meter::console;
using namespace meter::traffic;
using namespace meter::traffic_view;
using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::sim;
using meter::registers::TextLanguage;

namespace {

// Drives the real console through its fixture: buttons are clicked by name, simulated meters
// answer or misbehave as told, and the monitor's log, the list model, the counters panel and the
// trace file are checked against what must have gone over the line. A test usually connects, calls
// readAndWait until the monitor has the answers, then calls refresh() to bring the window up to
// date at once. An answered read makes two log entries, request and reply, which is where most row
// counts come from. Stored settings outlast a console, so they are removed before each test.
constexpr int kWaitMs = 15000;

// The counters of one address or of the total as a single comparable value. The table fills it by
// position: {4, 2, 2, 0, 0, 0, 0} is four requests, two good replies and two CRC errors.
struct Counts {
    std::uint64_t requests, ok, crc, exceptions, shorts, none, wrong;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const SlaveCounters& c)
{
    return {c.requests, c.repliesOk, c.crcErrors, c.exceptions, c.shortReplies, c.noReplies, c.wrongReplies};
}

// The outcomes that settle a request, added up. A reply that never came is one of them, so a wait
// on this sum also ends for a dropped reply; stray bytes settle nothing and are left out.
std::uint64_t answers(const SlaveCounters& c)
{
    return c.repliesOk + c.crcErrors + c.exceptions + c.shortReplies + c.noReplies + c.wrongReplies;
}

// A reference into the console's own feed: it shows frames as they come in and must not outlive
// the fixture.
const TrafficMonitor& monitorOf(ConsoleFixture& console)
{
    return console.window().trafficFeed().monitor();
}

// Sent and received frames together, in the log's order, so each request stands ahead of its
// answer.
std::vector<Verdict> verdictsOf(const TrafficLog& log)
{
    std::vector<Verdict> verdicts;
    for (std::size_t i = 0; i < log.size(); ++i)
        verdicts.push_back(log.at(i).verdict);
    return verdicts;
}

/// Reads `reads` times with the read button, each once the last one's answer
/// (or its absence) is in the monitor. False when the link is lost.
bool readAndWait(ConsoleFixture& console, int reads)
{
    // Must stay a reference to the live totals: the waits below watch these numbers rise, and a
    // copy would stand still.
    const SlaveCounters& total = monitorOf(console).counters().total();
    // One limit for the resending of all reads, looked at only when a click has brought no request
    // for 2 s. The wait for an answer has a limit of its own.
    QDeadlineTimer deadline(kWaitMs * reads);
    for (int read = 1; read <= reads; ++read) {
        // Taken before the click, so that the request shows as a rise above it.
        const std::uint64_t sent = total.requests;
        // The button sends only while the console does not wait for a reply;
        // a click it declined is made again.
        console.click("读取数据");
        while (!QTest::qWaitFor([&] { return total.requests > sent; }, 2000)) {
            // On a closed link no click can send anything, so the loop gives up without using the
            // rest of the time.
            if (!console.window().serialLink().isOpen() || deadline.hasExpired())
                return false;
            console.click("读取数据");
        }
        // Needs all earlier requests settled, which each turn of the loop leaves behind: before
        // the third read `sent` is 2 and two answers are in, so the third answer is this read's.
        if (!QTest::qWaitFor([&] { return answers(total) >= sent + 1; }, kWaitMs))
            return false;
    }
    return true;
}

using V = Verdict;

} // namespace

// Lets addColumn and QFETCH carry these types through QVariant. The macros have to stand outside
// any namespace.
Q_DECLARE_METATYPE(FaultOptions)
Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(std::vector<Verdict>)

class TrafficWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each of its data rows. A window geometry
    // left by an earlier test would otherwise decide the size that defaultSizeShowsEveryColumn
    // measures.
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void faultSwitches_data();
    void faultSwitches();
    void textModeAndModeCommand();
    void openedByButtonCountsAndShortcut();
    void listFollowsPausesAndClears();
    void filterCopyAndSave();
    void countersPanelAndReset();
    void hiddenWindowDoesNoWork();
    void defaultSizeShowsEveryColumn_data();
    void defaultSizeShowsEveryColumn();
    void geometryRemembered_data();
    void geometryRemembered();
    void traceFileWritesEveryFrame();
    void traceOptionOfTheProgram();

private:
    SettingsFile m_settings;
};

void TrafficWindowTest::faultSwitches_data()
{
    QTest::addColumn<FaultOptions>("faults");
    QTest::addColumn<int>("reads");
    QTest::addColumn<std::vector<Verdict>>("verdicts");
    QTest::addColumn<Counts>("counts");
    // These two are the reply assembler's own counts, which need not match the monitor's. A reply
    // that never came is in neither: dropping two of four gives 2 accepted and 0 rejected.
    QTest::addColumn<std::uint64_t>("accepted");
    QTest::addColumn<std::uint64_t>("rejected");

    const V R = V::ReadRequest;
    FaultOptions none;
    QTest::newRow("no faults") << none << 2 << std::vector<V>{R, V::ReplyOk, R, V::ReplyOk}
                               << Counts{2, 2, 0, 0, 0, 0, 0} << std::uint64_t(2) << std::uint64_t(0);
    // Replies 2 and 4 are the ones left out, so good and missing answers take turns.
    FaultOptions drop;
    drop.dropEvery = 2;
    QTest::newRow("drop every 2nd reply")
        << drop << 4 << std::vector<V>{R, V::ReplyOk, R, V::NoReply, R, V::ReplyOk, R, V::NoReply}
        << Counts{4, 2, 0, 0, 0, 2, 0} << std::uint64_t(2) << std::uint64_t(0);
    FaultOptions corrupt;
    corrupt.corruptEvery = 2;
    QTest::newRow("corrupt every 2nd CRC")
        << corrupt << 4 << std::vector<V>{R, V::ReplyOk, R, V::CrcError, R, V::ReplyOk, R, V::CrcError}
        << Counts{4, 2, 2, 0, 0, 0, 0} << std::uint64_t(2) << std::uint64_t(2);
    // Ten log entries for four reads: the noise ahead of replies 2 and 4 is logged as a frame of
    // its own. It appears in none of the seven counts, so all four replies still count as good.
    FaultOptions garbage;
    garbage.garbageBytes = 3;
    garbage.garbageEvery = 2;
    // The line carries a good reply behind the noise; the assembler, which
    // counts 75 bytes from the first, rejects it.
    QTest::newRow("garbage before every 2nd reply")
        << garbage << 4 << std::vector<V>{R, V::ReplyOk, R, V::StrayBytes, V::ReplyOk, R, V::ReplyOk, R,
                                          V::StrayBytes, V::ReplyOk}
        << Counts{4, 4, 0, 0, 0, 0, 0} << std::uint64_t(2) << std::uint64_t(2);
    // Unlike a drop now and then, the silence lasts: reads 3 and 4 both go unanswered.
    FaultOptions stop;
    stop.stopAfter = 2;
    QTest::newRow("stop answering after 2")
        << stop << 4 << std::vector<V>{R, V::ReplyOk, R, V::ReplyOk, R, V::NoReply, R, V::NoReply}
        << Counts{4, 2, 0, 0, 0, 2, 0} << std::uint64_t(2) << std::uint64_t(0);
    // Only two reads go through readAndWait, which returns false on a lost link; the test makes
    // the third click itself.
    FaultOptions hangUp;
    hangUp.hangUpAfter = 2;
    // The third read finds the line gone: nothing more is sent.
    QTest::newRow("hang up after 2")
        << hangUp << 2 << std::vector<V>{R, V::ReplyOk, R, V::ReplyOk} << Counts{2, 2, 0, 0, 0, 0, 0}
        << std::uint64_t(2) << std::uint64_t(0);
}

void TrafficWindowTest::faultSwitches()
{
    QFETCH(FaultOptions, faults);
    QFETCH(int, reads);
    QFETCH(std::vector<Verdict>, verdicts);
    QFETCH(Counts, counts);
    QFETCH(std::uint64_t, accepted);
    QFETCH(std::uint64_t, rejected);

    // The same expectations hold for both turns. A new console and bus each time start the meters'
    // fault counting afresh.
    for (const bool open : {false, true}) {
        const QByteArray run = open ? "window open" : "window closed";
        FixtureSetup setup;
        // A single meter at address 1, so the total and that address must show the same counts and
        // no other address may appear.
        setup.bus = fastBus({1});
        // Paced as a real line: an unpaced reply is in before the request
        // could have crossed the line, and has no response time to show.
        // The long turnaround leaves room for a late stamp of the write.
        setup.bus.pacing = true;
        setup.bus.turnaroundMs = 30;
        setup.bus.faults = faults;
        ConsoleFixture console(setup);
        if (open)
            console.window().openTraffic();
        console.click("联机按钮");
        QVERIFY2(readAndWait(console, reads), run);
        // The console has to notice the lost link first; the click after that must add nothing to
        // the log compared below.
        if (faults.hangUpAfter > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!console.window().serialLink().isOpen(), kWaitMs);
            console.click("读取数据");
        }
        const TrafficMonitor& monitor = monitorOf(console);
        QCOMPARE(verdictsOf(monitor.log()), verdicts);
        QVERIFY2(countsOf(monitor.counters().total()) == counts, run);
        QVERIFY2(countsOf(monitor.counters().perAddress().at(1)) == counts, run);
        QCOMPARE(monitor.counters().perAddress().size(), std::size_t(1));
        const ReplyAssembler& assembler = console.window().replyAssembler();
        QCOMPARE(assembler.framesAccepted(), accepted);
        QCOMPARE(assembler.framesRejected(), rejected);
        // The answers came with their times on the line's clock, each counted.
        // A write stamped late on a busy machine leaves its answer untimed
        // rather than timed at 0, so not every answer need have one.
        std::uint64_t timed = 0;
        for (std::size_t i = 0; i < monitor.log().size(); ++i) {
            const TrafficFrame& f = monitor.log().at(i);
            if (!f.responseTime)
                continue;
            ++timed;
            // Only a frame that came in as an answer can have a response time; a NoReply has no
            // arrival to measure.
            QVERIFY2(isAnswer(f.verdict) && f.verdict != V::NoReply, run);
            QVERIFY2(*f.responseTime > std::chrono::nanoseconds::zero(), run);
        }
        const ResponseTimes& times = monitor.counters().total().responseTimes;
        QCOMPARE(times.count(), timed);
        // The table holds no exceptions, short or wrong replies, so good replies and CRC errors
        // are all that can be timed. With every 2nd CRC spoiled that allows from 1 to 4.
        QVERIFY2(timed >= 1 && timed <= counts.ok + counts.crc, run);
        // There is a maximum to read only because the check above has made sure of at least one
        // time.
        QVERIFY(*times.max() < std::chrono::milliseconds(1000));
        if (open) {
            TrafficWindow* window = console.window().trafficWindow();
            // With no filter set the model has one row for each log entry, stray bytes included.
            window->refresh();
            QCOMPARE(window->model().rowCount(), static_cast<int>(verdicts.size()));
        }
    }
}

void TrafficWindowTest::textModeAndModeCommand()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    ConsoleFixture console(setup);
    const TrafficMonitor& monitor = monitorOf(console);
    console.click("联机按钮");
    console.click("串口模式切换");
    // Copies the verdicts anew on each call, because the log grows while the wait below keeps
    // asking.
    const auto has = [&monitor](Verdict v) {
        const auto verdicts = verdictsOf(monitor.log());
        return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end();
    };
    QTRY_VERIFY_WITH_TIMEOUT(has(V::TextLine), kWaitMs);
    // Connecting alone sends nothing, so the mode command must be the first entry in the log.
    QCOMPARE(monitor.log().at(0).verdict, V::ModeCommand);
    // A read now gets a text line at most, and no reply.
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWaitMs);
    // One click on a ready link, so that one request goes out and the missing replies can be
    // compared with exactly 1.
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(monitor.counters().total().noReplies, 1u, kWaitMs);
    QCOMPARE(monitor.counters().total().repliesOk, 0u);
    QVERIFY(monitor.counters().strayFrames() >= 1);
    for (std::size_t i = 0; i < monitor.log().size(); ++i) {
        const TrafficFrame& f = monitor.log().at(i);
        // Text is shown in quotes as characters, not as hex bytes.
        if (f.verdict == V::TextLine)
            QVERIFY2(formatBytes(f).starts_with("\"V="), formatBytes(f).c_str());
    }
}

void TrafficWindowTest::openedByButtonCountsAndShortcut()
{
    ConsoleFixture console;
    // The window is made when it is first opened; until then the pointer is null.
    QVERIFY(!console.window().trafficWindow());
    // The status bar's frame counts are the button.
    auto* counts = console.control<QLabel>("frameCounts");
    QTest::mouseClick(counts, Qt::RightButton);
    QVERIFY(!console.window().trafficWindow());
    QTest::mouseClick(counts, Qt::LeftButton);
    TrafficWindow* window = console.window().trafficWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
    window->close();
    QVERIFY(!window->isVisible());
    // The label must work from the keyboard too, not only with the mouse.
    QTest::keyClick(counts, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
    window->close();

    console.window().activateWindow();
    // A shortcut goes to the active window, so the key may only be sent once the console is that
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&console.window()));
    QTest::keyClick(&console.window(), Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
    // The same pointer as before: closing only hides the window, and opening it again must not
    // make a second one.
    QCOMPARE(console.window().trafficWindow(), window);
    window->close();

    // The button in the strip below the form, beside the trend window's.
    QTest::mouseClick(console.control<QToolButton>("trafficButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
    QCOMPARE(console.window().trafficWindow(), window);

    // Every control tells what it does.
    for (const char* name : {"trafficPause", "trafficClear", "trafficCopy", "trafficSave", "trafficFilter",
                             "trafficList", "trafficResetCounters", "frameCounts", "trafficButton"}) {
        // The search starts at the console window and must also reach the traffic window's
        // controls, so that window has to exist by now.
        const QWidget* control = console.window().findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(control, name);
        QVERIFY2(!control->toolTip().isEmpty(), name);
    }
}

void TrafficWindowTest::listFollowsPausesAndClears()
{
    ConsoleFixture console;
    console.window().openTraffic();
    TrafficWindow& window = *console.window().trafficWindow();
    // Kept small so that the rows made below do not fit and the list has something to scroll.
    window.resize(900, 400);
    TrafficListView& list = window.list();
    TrafficModel& model = window.model();
    console.click("联机按钮");

    // Enough rows to scroll; the newest is in view at the bottom.
    QVERIFY(readAndWait(console, 30));
    window.refresh();
    // Thirty reads, each a request and its reply.
    QCOMPARE(model.rowCount(), 60);
    QVERIFY(list.verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum(), kWaitMs);
    QCOMPARE(model.frameAt(model.rowCount() - 1).number, monitorOf(console).log().newest().number);

    // Scrolled up, it stays where the operator put it.
    list.verticalScrollBar()->setValue(3);
    QVERIFY(readAndWait(console, 2));
    window.refresh();
    QCOMPARE(model.rowCount(), 64);
    QCOMPARE(list.verticalScrollBar()->value(), 3);

    // Paused: the rows stand still while the monitor goes on.
    console.click("trafficPause");
    QVERIFY(model.isPaused());
    QVERIFY(readAndWait(console, 2));
    window.refresh();
    // The model stays at 64 although refresh() was called, while the log has gone on to 68.
    QCOMPARE(model.rowCount(), 64);
    QCOMPARE(monitorOf(console).log().size(), std::size_t(68));
    console.click("trafficPause");
    // Ending the pause brings in the four missed rows at once, with no refresh() in between.
    QCOMPARE(model.rowCount(), 68);

    // Clear empties the list, not the counters.
    console.click("trafficClear");
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(monitorOf(console).log().empty());
    // 30, 2 and 2 reads so far; clearing the list has taken none of them away.
    QCOMPARE(monitorOf(console).counters().total().requests, 34u);
    QVERIFY(readAndWait(console, 1));
    window.refresh();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, TrafficModel::DirectionColumn), Qt::DisplayRole).toString(),
             QStringLiteral("TX"));
    // A 75-byte reply: the column shows its first 16 bytes, the tool tip all.
    const QModelIndex reply = model.index(1, TrafficModel::BytesColumn);
    const QString shown = model.data(reply, Qt::DisplayRole).toString();
    // Sixteen bytes take two digits each with 15 spaces between them, 47 characters; the space and
    // the ellipsis make 49.
    QCOMPARE(shown.size(), 16 * 3 - 1 + 2);
    QVERIFY(shown.endsWith(QStringLiteral(" …")));
    // The tool tip's first line is something else, so the bytes are taken from after the first
    // line break. All 75 of them take 224 characters.
    const QString full = model.data(reply, Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 1);
    QCOMPARE(full.size(), 75 * 3 - 1);
    // Without the space and ellipsis the short form must be the start of the full one.
    QVERIFY(full.startsWith(shown.chopped(2)));
    // Pointing at the cell shows that tool tip.
    const QPoint cell(list.header()->sectionViewportPosition(TrafficModel::BytesColumn) + 10,
                      list.rowHeight() + list.rowHeight() / 2);
    QHelpEvent help(QEvent::ToolTip, cell, list.viewport()->mapToGlobal(cell));
    QApplication::sendEvent(list.viewport(), &help);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), model.data(reply, Qt::ToolTipRole).toString(), kWaitMs);
}

void TrafficWindowTest::filterCopyAndSave()
{
    ConsoleFixture console;
    console.window().openTraffic();
    TrafficWindow& window = *console.window().trafficWindow();
    TrafficModel& model = window.model();
    // With three meters ticked the read button asks them in turn, so six reads reach each one
    // twice.
    for (const char* name : {"选择框1", "选择框2", "选择框3"})
        console.click(name);
    console.click("联机按钮");
    QVERIFY(readAndWait(console, 6)); // meters 1, 2, 3, 1, 2, 3
    window.refresh();
    QCOMPARE(model.rowCount(), 12);

    auto* filter = window.findChild<QSpinBox*>(QStringLiteral("trafficFilter"));
    filter->setValue(2);
    // Two reads of meter 2, a request and a reply each. From here on row numbers count only the
    // rows the filter lets through.
    QCOMPARE(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.frameAt(row).address, 2);
    QVERIFY(model.data(model.index(1, TrafficModel::VerdictColumn), Qt::DisplayRole).toString().contains(
        QStringLiteral("地址2")));

    // Copy: the selected rows as trace lines, in order.
    window.list().selectRow(0);
    // Adds the second row to the selection; a second selectRow would replace the first.
    window.list().selectionModel()->select(model.index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    console.click("trafficCopy");
    const QString copied = QApplication::clipboard()->text();
    const QString expected = QString::fromStdString(traceLine(model.frameAt(0)) + "\n" +
                                                    traceLine(model.frameAt(1)) + "\n");
    QCOMPARE(copied, expected);
    QVERIFY(copied.contains(QStringLiteral("read request, slave 2")));
    QVERIFY(copied.contains(QStringLiteral("reply OK, slave 2, 70 bytes")));

    // With the mouse: a click and a shift-click select the rows between, a
    // control-click takes one out again.
    TrafficListView& list = window.list();
    // Adds no scroll offset, so it holds only while the list stands at its top, as it does with
    // four rows.
    const auto rowCentre = [&list](int row) { return QPoint(20, row * list.rowHeight() + list.rowHeight() / 2); };
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2));
    console.click("trafficCopy");
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdString(traceLine(model.frameAt(0)) + "\n" + traceLine(model.frameAt(1)) + "\n" +
                                    traceLine(model.frameAt(2)) + "\n"));
    // Leaves rows 0 and 2 selected; the copy must follow the selection and leave out the row
    // between them.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    console.click("trafficCopy");
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdString(traceLine(model.frameAt(0)) + "\n" + traceLine(model.frameAt(2)) + "\n"));

    // Save: every row of the list, the filter's too; "all" again gives all.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    QVERIFY(window.saveAll(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QString::fromStdString(traceLine(model.frameAt(1))));
    // 0 is the filter's value for all addresses.
    filter->setValue(0);
    QCOMPARE(model.rowCount(), 12);
    // The directory does not exist, and saveAll must say so by its result.
    QVERIFY(!window.saveAll(dir.filePath(QStringLiteral("missing/traffic.txt"))));
    // Saved again over the same file: replaced, not appended to.
    saved.close();
    QVERIFY(window.saveAll(path));
    // The same QFile is used again, which works only because it was closed above; an open one
    // refuses to be opened.
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 12);
    saved.close();
    // A named pipe nobody reads is refused at once, not waited on.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt")));
    // A plain open of a pipe for writing blocks until somebody reads from it, which would hang the
    // window.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!window.saveAll(QFile::decodeName(fifo)));
}

void TrafficWindowTest::countersPanelAndReset()
{
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.pacing = true; // so that the answers have response times
    setup.bus.turnaroundMs = 30;
    // Of the three reads below the last gets the spoiled CRC: 3 requests, 2 good, 1 CRC error.
    setup.bus.faults.corruptEvery = 3;
    ConsoleFixture console(setup);
    console.window().openTraffic();
    TrafficWindow& window = *console.window().trafficWindow();
    TrafficCountersPanel& panel = window.countersPanel();
    console.click("联机按钮");
    QVERIFY(readAndWait(console, 3));
    // The panel is renewed only once in this many refreshes, so a full round is sure to include
    // one wherever the count stands.
    for (int i = 0; i < TrafficWindow::kCounterRefreshes; ++i)
        window.refresh();
    QCOMPARE(panel.rowCount(), 2); // the total and address 1
    // With only one meter on the bus the total's row and the address's row must read the same.
    for (int row : {0, 1}) {
        QCOMPARE(panel.cellText(row, TrafficCountersPanel::RequestsColumn), QStringLiteral("3"));
        QCOMPARE(panel.cellText(row, TrafficCountersPanel::OkColumn), QStringLiteral("2"));
        QCOMPARE(panel.cellText(row, TrafficCountersPanel::CrcColumn), QStringLiteral("1"));
        QCOMPARE(panel.cellText(row, TrafficCountersPanel::NoReplyColumn), QStringLiteral("0"));
        QVERIFY(panel.cellText(row, TrafficCountersPanel::P99Column).toDouble() >= 0);
        // Needed beside the line above: a dash turns into the number 0 and would pass there.
        QVERIFY(panel.cellText(row, TrafficCountersPanel::P99Column) != QStringLiteral("-"));
    }

    console.click("trafficResetCounters");
    // The address's row goes and the total stays, at zero, without waiting for a refresh.
    QCOMPARE(panel.rowCount(), 1);
    QCOMPARE(panel.cellText(0, TrafficCountersPanel::RequestsColumn), QStringLiteral("0"));
    QCOMPARE(panel.cellText(0, TrafficCountersPanel::P99Column), QStringLiteral("-"));
    QCOMPARE(window.model().rowCount(), 6); // the list stays
}

void TrafficWindowTest::hiddenWindowDoesNoWork()
{
    ConsoleFixture console;
    console.window().openTraffic();
    TrafficWindow& window = *console.window().trafficWindow();
    console.click("联机按钮");
    QVERIFY(readAndWait(console, 1));
    window.refresh();
    QCOMPARE(window.model().rowCount(), 2);

    QVERIFY(window.isRefreshing());
    window.hide();
    QVERIFY(!window.isRefreshing());
    QVERIFY(readAndWait(console, 2));
    // The two reads made while hidden are in the log, 6 entries in all, but the model has not
    // taken them in.
    QCOMPARE(window.model().rowCount(), 2);
    QCOMPARE(monitorOf(console).log().size(), std::size_t(6));

    window.show();
    // Showing the window brings the model up to date at once, with no refresh() from the test.
    QCOMPARE(window.model().rowCount(), 6);
}

void TrafficWindowTest::defaultSizeShowsEveryColumn_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

// At its first size the window shows the whole of every list column and room
// for the counters of the total and three addresses; made narrow, the list
// scrolls sideways to its last column.
void TrafficWindowTest::defaultSizeShowsEveryColumn()
{
    QFETCH(bool, english);
    FixtureSetup setup;
    if (english)
        setup.console.language = TextLanguage::English;
    ConsoleFixture console(setup);
    console.window().openTraffic();
    TrafficWindow& window = *console.window().trafficWindow();
    // The column widths are measured only after the window has been shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = window.findChild<TrafficListView*>(QStringLiteral("trafficList"));
    QVERIFY(list);
    QHeaderView* header = list->header();
    const int last = TrafficModel::kColumns - 1;
    QTRY_VERIFY_WITH_TIMEOUT(list->viewport()->width() > 0, kWaitMs);
    for (int column = 0; column < TrafficModel::kColumns; ++column) {
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
        // The column's right edge, in the viewport's coordinates, must not pass the viewport's
        // width, or the column would be cut off.
        QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= list->viewport()->width(),
                 qPrintable(QString::number(column)));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());

    auto* table = window.findChild<QTableWidget*>(QStringLiteral("trafficCounters"));
    QVERIFY(table);
    // Room for the total's row and the address rows that the panel promises, each of the default
    // row height.
    QVERIFY(table->viewport()->height()
            >= (1 + TrafficCountersPanel::kAddressRowsShown) * table->verticalHeader()->defaultSectionSize());
    QHeaderView* across = table->horizontalHeader();
    for (int column = 0; column < TrafficCountersPanel::kColumns; ++column)
        QVERIFY2(across->sectionSize(column) >= across->sectionSizeHint(column), qPrintable(QString::number(column)));

    window.resize(window.width() / 2, window.height());
    QScrollBar* sideways = list->horizontalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(sideways->isVisible() && sideways->maximum() > 0, kWaitMs);
    sideways->setValue(sideways->maximum());
    // Scrolled fully to the right, the last column must end exactly at the viewport's edge.
    QTRY_COMPARE_WITH_TIMEOUT(header->sectionViewportPosition(last) + header->sectionSize(last),
                              list->viewport()->width(), kWaitMs);
    // The narrow window must scroll rather than squeeze the last column below the width its header
    // needs.
    QVERIFY(header->sectionSize(last) >= header->sectionSizeHint(last));
}

void TrafficWindowTest::geometryRemembered_data()
{
    QTest::addColumn<bool>("openAtQuit");
    QTest::newRow("closed, then the console quits") << false;
    QTest::newRow("the console quits with it open") << true;
}

void TrafficWindowTest::geometryRemembered()
{
    QFETCH(bool, openAtQuit);
    const QRect placed(120, 90, 777, 444);
    {
        // This console lives only to the end of the block; its destruction there stands for
        // quitting.
        ConsoleFixture console;
        console.window().openTraffic();
        TrafficWindow& window = *console.window().trafficWindow();
        window.setGeometry(placed);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), placed, kWaitMs);
        if (!openAtQuit) {
            window.close();
            // When the window is closed, its geometry must be stored by then, not only when the
            // console ends.
            QVERIFY(!m_settings.stored(QString::fromLatin1(TrafficWindow::kGeometrySetting)).isEmpty());
        }
    }
    // With the window left open, only the end of the console can have stored it. The second
    // console below starts from these same settings, as init() does not run within a test.
    QVERIFY(!m_settings.stored(QString::fromLatin1(TrafficWindow::kGeometrySetting)).isEmpty());
    ConsoleFixture console;
    console.window().openTraffic();
    QTRY_COMPARE_WITH_TIMEOUT(console.window().trafficWindow()->geometry(), placed, kWaitMs);
}

void TrafficWindowTest::traceFileWritesEveryFrame()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    FixtureSetup setup;
    setup.bus = fastBus({1});
    setup.bus.faults.corruptEvery = 2;
    // Opened before the console exists and shared with it, so that the first frame already has a
    // file to go to.
    auto trace = std::make_shared<TraceFile>();
    std::string error;
    QVERIFY2(trace->open(path.toStdString(), &error), error.c_str());
    setup.console.trace = trace;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QVERIFY(readAndWait(console, 2));

    // On disk as the frames happen, the window never opened.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const TrafficLog& log = monitorOf(console).log();
    // The file must hold the same text as traceLine gives for the log, entry by entry.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines[i], QString::fromStdString(traceLine(log.at(static_cast<std::size_t>(i)))));
    // The request asks for 0x23 registers from 0, which is 35; the last two bytes are its CRC.
    QVERIFY(lines[0].contains(QStringLiteral("\tTX\t01 03 00 00 00 23 04 13\tread request, slave 1")));
    // 0x46 is the reply's byte count, the 70 that the verdict text names as well.
    QVERIFY(lines[1].contains(QStringLiteral("\tRX\t01 03 46 ")));
    QVERIFY(lines[1].contains(QStringLiteral("reply OK, slave 1, 70 bytes")));
    // The second reply is the one with the spoiled CRC, the last of the four lines.
    QVERIFY(lines[3].contains(QStringLiteral("CRC error, slave 1")));
    QCOMPARE(console.window().trafficFeed().traceFailures(), 0u);
}

void TrafficWindowTest::traceOptionOfTheProgram()
{
    QTemporaryDir dir;
    // Neither path can be opened as a file: the first lies in a directory that does not exist, the
    // second is a directory itself.
    const struct {
        QString path;
        int exitCode;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/trace.txt")), 2},
        {dir.path(), 2},
    };
    for (const auto& c : cases) {
        QProcess program;
        program.start(QStringLiteral(METER_CONSOLE_PROGRAM), {QStringLiteral("--trace"), c.path});
        // The program has to end by itself here; one that opened its window and ran on would fail
        // this wait.
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), c.exitCode);
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(error.contains(QStringLiteral("trace file")) && error.contains(c.path), qPrintable(error));
    }

    // A writable one: the program runs, reads the simulated meters and
    // writes what went over the line as it happens. The screenshot option
    // makes it connect and poll; its grab is far off, the test ends it sooner.
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    QProcess program;
    program.start(QStringLiteral(METER_CONSOLE_PROGRAM),
                  {QStringLiteral("--simulate"), QStringLiteral("--trace"), path, QStringLiteral("--screenshot"),
                   dir.filePath(QStringLiteral("shot.png")), QStringLiteral("--screenshot-delay"),
                   QStringLiteral("600000")});
    QVERIFY(program.waitForStarted(kWaitMs));
    // Opens the file anew on each call and so sees what has been written since. While there is no
    // file yet it gives an empty text, and the wait below simply asks again.
    const auto traced = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The wait covers the program's start, its connecting and its first read, so it is three times
    // the usual one.
    QTRY_VERIFY_WITH_TIMEOUT(traced().contains(QStringLiteral("reply OK, slave 1, 70 bytes")), kWaitMs * 3);
    QVERIFY2(traced().contains(QStringLiteral("\tTX\t01 03 00 00 00 23 04 13\tread request, slave 1")),
             qPrintable(traced()));
    program.terminate();
    // The program must be gone before the temporary directory, which holds its trace file, is
    // removed at the end of the test.
    QVERIFY(program.waitForFinished(kWaitMs));
}

QTEST_MAIN(TrafficWindowTest)
#include "traffic_window_test.moc"
