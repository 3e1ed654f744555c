// Recording from the real window against the simulated meters: every accepted
// reply becomes a row that says what the table and the panel showed for it,
// and a target that stops taking rows stops the recording, not the polling.

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "console/channel_panel_view.h"
#include "console_fixture.h"
#include "recording/csv_format.h"
#include "recording/csv_reader.h"
#include "console/recording_session.h"
#include "console/register_table_view.h"

using namespace meter::console;
using namespace meter::recording;
using namespace meter::link;
using namespace meter::registers;
using namespace meter::sim;

namespace {

/// Column-1 rows of the values a row records.
enum TableRow { kVoltageRow = 3, kCurrentRow = 4, kTemperature1Row = 5, kTemperature2Row = 6, kChargeRow = 7,
                // The row numbers equal the register addresses that vary() writes: kVoltageRow 3
                // is register 0x03 and kPercentRow 11 is 0x0B.
                kEnergyRow = 8, kPercentRow = 11 };
// Counts from 0 in the order of ShownReply::panel, so one value serves both as the argument of
// field() and as the index into that list. Reordering it breaks capture() and the comparisons
// together.
enum PanelLine { kPanelVoltage, kPanelCurrent, kPanelPower, kPanelCharge, kPanelEnergy, kPanelTemperature };

/// What the window showed for one reply, taken as it was shown.
struct ShownReply {
    // Stays 0 when the table's address cell holds no number; `panel` is then left empty.
    int address = 0;
    QString voltage, current, temperature1, temperature2, charge, energy, percent;
    QStringList panel; // voltage, current, power, charge, energy, temperature
};

/// Calls `onReply` once for every reply the window accepts, after the window
/// has shown it (connected after the window's own handler).
class ReplyWatcher : public QObject {
public:
    // Qt calls directly connected slots in the order they were connected, so constructing the
    // watcher after the window lets the window's handler run first. The callback then sees the
    // table, the panel and the recording already updated.
    ReplyWatcher(MainWindow& window, std::function<void()> onReply) : m_window(window), m_onReply(std::move(onReply))
    {
        // The signal comes with received bytes, not with whole replies, so the assembler's count
        // of accepted frames decides whether a reply has just been completed. Bytes that complete
        // nothing leave the count alone and are passed over.
        connect(&m_window.serialLink(), &SerialLink::byteReceived, this, [this] {
            const std::uint64_t accepted = m_window.replyAssembler().framesAccepted();
            if (accepted == m_seen)
                return;
            // Set before the callback runs, so that a byte handled while the callback is still
            // active cannot report the same reply twice.
            m_seen = accepted;
            m_onReply();
        });
    }

private:
    // Held by reference: the window must outlive the watcher. The tests declare the watcher after
    // the fixture, so it is destroyed first.
    MainWindow& m_window;
    std::function<void()> m_onReply;
    std::uint64_t m_seen = 0;
};

// Reads the widgets at once and copies their texts; called from ReplyWatcher's callback, before a
// further reply can overwrite them.
ShownReply capture(ConsoleFixture& console)
{
    RegisterTableView& table = console.table();
    ShownReply shown;
    shown.address = table.cellText(0, 0).toInt();
    shown.voltage = table.cellText(kVoltageRow, 1);
    shown.current = table.cellText(kCurrentRow, 1);
    shown.temperature1 = table.cellText(kTemperature1Row, 1);
    shown.temperature2 = table.cellText(kTemperature2Row, 1);
    shown.charge = table.cellText(kChargeRow, 1);
    shown.energy = table.cellText(kEnergyRow, 1);
    shown.percent = table.cellText(kPercentRow, 1);
    // Panels are looked up by address, 1 to 3. Any other address leaves the list empty, which the
    // caller detects by its size.
    if (shown.address >= 1 && shown.address <= 3) {
        auto* panel =
            console.control<ChannelPanelView>(QByteArray("分组框" + QByteArray::number(shown.address)).constData());
        for (int line = kPanelVoltage; line <= kPanelTemperature; ++line)
            shown.panel << panel->field(line)->text();
    }
    return shown;
}

/// The number a cell shows, written as a recorded value is: no sign for a
/// positive value, no leading zeros, no unit ("+023.5℃" gives "23.5").
QString shownNumber(const QString& text)
{
    // The greedy 0* gives back one zero when \d+ would otherwise have nothing to match: "+023.5℃"
    // yields "23.5", "00.5" yields "0.5" and "000" yields "0". What follows the number, such as a
    // unit, is ignored.
    static const QRegularExpression number(QStringLiteral("^([+-]?)0*(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    // The returned sentence can equal no recorded value, so the comparison fails and prints what
    // the cell really showed.
    if (!match.hasMatch())
        return QStringLiteral("no number in '%1'").arg(text);
    QString digits = match.captured(2);
    if (digits.startsWith(QLatin1Char('.')))
        digits.prepend(QLatin1Char('0'));
    // A plus sign is dropped and a minus sign kept: "-012.0" becomes "-12.0".
    return (match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + digits;
}

// Comparing text rather than numbers makes the count of decimals matter too: "12.5" and "12.50"
// would not be equal.
QString recorded(const ScaledValue& value)
{
    return QString::fromStdString(formatScaled(value));
}

/// Each meter's registers for read `i`: voltage, current (with its sign and
/// decimals), both temperatures (negative every third read), charge, energy
/// and percentage move, so that no two rows are alike.
void vary(PtyBusServer& bus, int i)
{
    for (int address = 1; address <= 3; ++address) {
        // Distinct for each pair of read and address: read 0 gives 1, 2, 3 and read 1 gives 4, 5,
        // 6. Everything below is derived from it.
        const int n = i * 3 + address;
        // Four and the three meters share no factor, so the second setting comes round to each
        // meter: n = 4 is meter 1 in read 1, n = 8 meter 2 in read 2, n = 12 meter 3 in read 3.
        bus.setRegister(address, 0x02, n % 4 == 0 ? 0x0203 : 0x0313);
        // Stays within 10000 to 14999; n = 1 gives 10037.
        bus.setRegister(address, 0x03, static_cast<std::uint16_t>(10000 + (n * 37) % 5000));
        bus.setRegister(address, 0x04, static_cast<std::uint16_t>((n * 113) % 3000));
        const std::uint16_t temperature = static_cast<std::uint16_t>(150 + n % 200);
        // n is divisible by 3 exactly when the address is 3, so meter 3 gets the 0x1000 form in
        // each read and meters 1 and 2 do not. The magnitude is at most 349, below 0x1000, so the
        // addition cannot disturb it: n = 3 gives 153 and is written as 0x1099.
        bus.setRegister(address, 0x05, n % 3 == 0 ? static_cast<std::uint16_t>(0x1000 + temperature) : temperature);
        bus.setRegister(address, 0x06, static_cast<std::uint16_t>(200 + n % 50));
        bus.setRegister(address, 0x07, static_cast<std::uint16_t>(500 - n % 100));
        // Rises by one with n and so by itself keeps the rows apart, even where the remainders
        // above repeat.
        bus.setRegister(address, 0x08, static_cast<std::uint16_t>(100 + n));
        // Positive up to n = 714, which allows 238 reads; beyond that the cast to 16 bits would
        // wrap. The 100 reads of the longest test end at n = 300, which gives 2900.
        bus.setRegister(address, 0x0B, static_cast<std::uint16_t>(5000 - n * 7));
    }
}

// Puts all three meters into the polling rotation. The tests call it before they open the port.
void tickAllChannels(ConsoleFixture& console)
{
    for (const char* name : {"选择框1", "选择框2", "选择框3"})
        console.control<QCheckBox>(name)->setChecked(true);
}

} // namespace

// Each test builds its own ConsoleFixture and drives the window through its buttons and dialogs.
// Qt Test runs a slot once for each row of the slot with the same name plus _data, and runs init()
// before each of those runs.
class WindowRecordingTest : public QObject {
    Q_OBJECT

private slots:
    // Clears stored settings, so that what one run left behind does not decide how the next one
    // starts.
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void recordButtonAsksForAFileAndStops();
    void everyReplyIsRecordedAsShown();
    void targetThatStopsTakingRowsStopsTheRecording();
    void theDialogAsksBeforeAFileWithContents_data();
    void theDialogAsksBeforeAFileWithContents();
    void closingWhileRecordingAsks_data();
    void closingWhileRecordingAsks();

private:
    SettingsFile m_settings;
};

void WindowRecordingTest::recordButtonAsksForAFileAndStops()
{
    // A fixed time makes the name predictable and shows the zero padding: 8:15:03 becomes 081503.
    QCOMPARE(QFileInfo(RecordingSession::defaultPath(QDateTime(QDate(2026, 12, 22), QTime(8, 15, 3)))).fileName(),
             QStringLiteral("meter-20261222-081503.csv"));

    // The user's documents folder, as the desktop names it, is one of ours.
    QTemporaryDir documents;
    // Opening a file for writing does not create its folder, so the configuration folder must
    // exist first.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile userDirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/user-dirs.dirs"));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents.path()) + "\"\n");
    // Closing flushes the line to disk; QStandardPaths reads the file by itself and would
    // otherwise not see it.
    userDirs.close();
    // A failing check returns from the test at once, so the removal is tied to the scope rather
    // than placed at the end.
    const auto forget = qScopeGuard([&] { userDirs.remove(); });
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents.path());

    ConsoleFixture console;
    auto* button = console.control<QToolButton>("recordButton");
    auto* status = console.control<QLabel>("recordStatus");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chosen.csv"));

    // The save dialog offers a fresh default name in the documents folder;
    // cancelled, nothing starts.
    QString offered;
    // Must be called before the click. The click runs the modal dialog's own event loop and
    // returns only once the dialog is closed, so the answer has to be waiting in the queue
    // already.
    const auto answerDialog = [&](bool accept) {
        // `accept` is captured by value because this parameter is gone by the time the timer
        // fires; the other captures belong to the test function, which is still running.
        QTimer::singleShot(0, &console.window(), [&, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // Makes the name check below fail with a telling text instead of an empty one.
                offered = QStringLiteral("no dialog");
                return;
            }
            offered = dialog->selectedFiles().value(0);
            if (accept) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept(); // public there: Save, as the button does
            } else {
                dialog->reject();
            }
        });
    };
    answerDialog(false);
    button->click();
    QVERIFY2(QRegularExpression(QStringLiteral("^meter-\\d{8}-\\d{6}\\.csv$")).match(QFileInfo(offered).fileName()).hasMatch(),
             qPrintable(offered));
    QCOMPARE(QFileInfo(offered).absolutePath(), QFileInfo(documents.path()).absoluteFilePath());
    QCOMPARE(console.window().recording().state(), RecordingSession::State::Idle);
    QVERIFY(!button->isChecked());
    QVERIFY(!QFileInfo::exists(path));

    answerDialog(true);
    button->click();
    QCOMPARE(console.window().recording().state(), RecordingSession::State::Recording);
    QCOMPARE(console.window().recording().path(), path);
    QVERIFY(button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("停止录制"));
    // The file is created when recording starts, not with the first row, so it exists while the
    // count is still 0.
    QVERIFY2(status->text().contains(QStringLiteral("chosen.csv：0 行")), qPrintable(status->text()));
    QVERIFY(QFileInfo::exists(path));

    // A second click stops without asking.
    button->click();
    QCOMPARE(console.window().recording().state(), RecordingSession::State::Idle);
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("录制"));
    // A recording stopped before any reply still has its header and can be read back.
    QCOMPARE(readCsvFile(path.toStdString()).headerAccepted, true);
}

// Runs a chain in which each reply triggers the next read, keeps what the window showed for each
// one, then compares the file row by row with those snapshots.
void WindowRecordingTest::everyReplyIsRecordedAsShown()
{
    constexpr int kReplies = 100;
    ConsoleFixture console;
    QVERIFY(console.isServing());
    tickAllChannels(console);
    console.click("联机按钮");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("three-meters.csv"));
    QVERIFY(console.window().startRecording(path));

    std::vector<ShownReply> shown;
    int reads = 0;
    // The registers change before the request goes out, so the reply carries the new values. Both
    // happen only after the previous reply has been captured.
    const auto readNext = [&] {
        vary(console.bus(), reads++);
        console.window().poller().requestRead();
    };
    // The next read is queued instead of being sent from inside the byte signal, so the handling
    // of the current reply finishes first. The hundredth reply queues nothing, which ends the
    // chain.
    ReplyWatcher watcher(console.window(), [&] {
        shown.push_back(capture(console));
        if (static_cast<int>(shown.size()) < kReplies)
            QTimer::singleShot(0, &console.window(), readNext);
    });
    // Starts the chain; after this the watcher keeps it going while the wait below runs the event
    // loop.
    readNext();
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(shown.size()), kReplies, 120000);

    const RecordingSession& session = console.window().recording();
    QCOMPARE(session.state(), RecordingSession::State::Recording);
    QCOMPARE(session.rows(), std::uint64_t(kReplies));
    auto* status = console.control<QLabel>("recordStatus");
    QVERIFY2(status->text().contains(QStringLiteral("three-meters.csv")), qPrintable(status->text()));
    QVERIFY2(status->text().contains(QStringLiteral("100 行")), qPrintable(status->text()));
    QVERIFY(console.control<QToolButton>("recordButton")->isChecked());

    const CsvContents file = readCsvFile(path.toStdString());
    // The condition in the message keeps front() away from an empty list, even if the macro
    // evaluates its message when the check holds.
    QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : englishText(file.errors.front()).c_str());
    // Checked before the loop, which indexes the readings up to kReplies.
    QCOMPARE(static_cast<int>(file.readings.size()), kReplies);
    // Indexed directly by address; slot 0 stays unused, and a row counted there would make the sum
    // after the loop fall short.
    int seen[4] = {};
    for (int i = 0; i < kReplies; ++i) {
        const Reading& row = file.readings[static_cast<std::size_t>(i)];
        const ShownReply& reply = shown[static_cast<std::size_t>(i)];
        const QByteArray where = "row " + QByteArray::number(i + 1);
        QVERIFY2(row.address == reply.address, where.constData());
        ++seen[row.address];
        QCOMPARE(recorded(row.voltage), shownNumber(reply.voltage));
        QCOMPARE(recorded(row.current), shownNumber(reply.current));
        QCOMPARE(recorded(row.temperature1), shownNumber(reply.temperature1));
        QCOMPARE(recorded(row.temperature2), shownNumber(reply.temperature2));
        QCOMPARE(recorded(row.charge), shownNumber(reply.charge));
        QCOMPARE(recorded(row.energy), shownNumber(reply.energy));
        QCOMPARE(recorded(row.percent), shownNumber(reply.percent));
        // Guards the indexing below: the list is empty if the shown address was outside 1 to 3.
        QCOMPARE(reply.panel.size(), 6);
        QCOMPARE(recorded(row.voltage), shownNumber(reply.panel[kPanelVoltage]));
        QCOMPARE(recorded(row.current), shownNumber(reply.panel[kPanelCurrent]));
        // Power has no row among the captured table cells, so the panel is the only display it is
        // compared with.
        QCOMPARE(recorded(row.power), shownNumber(reply.panel[kPanelPower]));
        QCOMPARE(recorded(row.charge), shownNumber(reply.panel[kPanelCharge]));
        QCOMPARE(recorded(row.energy), shownNumber(reply.panel[kPanelEnergy]));
        QCOMPARE(recorded(row.temperature1), shownNumber(reply.panel[kPanelTemperature]));
    }
    // The rotation asked each of the three meters in turn.
    QCOMPARE(seen[1] + seen[2] + seen[3], kReplies);
    // A hundred replies shared in turn by three meters give 34, 33 and 33, whichever meter comes
    // first.
    QVERIFY(seen[1] >= 33 && seen[2] >= 33 && seen[3] >= 33);
}

void WindowRecordingTest::targetThatStopsTakingRowsStopsTheRecording()
{
    // The file may grow no further once it holds kRowsBefore rows, as on a
    // full disk: the next row's write fails (EFBIG, the signal ignored).
    constexpr int kRowsBefore = 30;
    constexpr int kRepliesAfter = 10;
    ConsoleFixture console;
    QVERIFY(console.isServing());
    tickAllChannels(console);
    console.click("联机按钮");
    QTemporaryDir folder;
    // A name too long for the status bar: its middle gives way, not the reason.
    const QString name = QStringLiteral("battery-discharge-test-bench-two-long-name-that-goes-on-and-on-cut.csv");
    const QString path = folder.filePath(name);
    QVERIFY(console.window().startRecording(path));

    rlimit unlimited{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // recording can report.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    // The limit and the handler belong to the whole process, so leaving them changed would also
    // affect other files and later tests.
    const auto restoreLimit = [&] {
        setrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, previousHandler);
    };
    // Covers an early return from a failed check; the normal path restores by hand and then
    // dismisses the guard.
    auto restoreOnFailure = qScopeGuard(restoreLimit);

    int replies = 0;
    qint64 sizeAtLimit = -1;
    ReplyWatcher watcher(console.window(), [&] {
        ++replies;
        if (replies == kRowsBefore) {
            // The watcher runs after the window's handler, so the size covers the header and all
            // 30 rows. With the limit exactly there, the next row's write begins at the limit and
            // cannot leave part of a row behind.
            sizeAtLimit = QFileInfo(path).size();
            rlimit limit = unlimited;
            // Only the soft limit is lowered. The hard limit stays, since an ordinary process
            // could not raise it again when restoring.
            limit.rlim_cur = static_cast<rlim_t>(sizeAtLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Goes on past the failure, to 30 + 10 = 40 replies, to show that polling does not depend
        // on the recording.
        if (replies < kRowsBefore + kRepliesAfter)
            QTimer::singleShot(0, &console.window(), [&] { console.window().poller().requestRead(); });
    });
    console.window().poller().requestRead();
    QTRY_COMPARE_WITH_TIMEOUT(replies, kRowsBefore + kRepliesAfter, 120000);
    restoreLimit();
    restoreOnFailure.dismiss();

    // Stopped at the first row that did not fit, said so in the status bar
    // and on the button; the polling went on.
    const RecordingSession& session = console.window().recording();
    QCOMPARE(session.state(), RecordingSession::State::Failed);
    // The row of reply 31 is the first to be refused, and it is not counted.
    QCOMPARE(session.rows(), std::uint64_t(kRowsBefore));
    QVERIFY(!session.failure().isEmpty());
    auto* status = console.control<QLabel>("recordStatus");
    QVERIFY2(status->text().contains(QStringLiteral("录制已停止")), qPrintable(status->text()));
    QVERIFY2(status->text().contains(session.failure()), qPrintable(status->text()));
    QVERIFY2(status->text().contains(QStringLiteral("30 行")), qPrintable(status->text()));
    // The status bar's message label says it too, the reason whole and the
    // file's name cut in its middle; the tool tip holds all of it.
    auto* alarm = console.control<QLabel>("lineAlarm");
    QTRY_VERIFY(alarm->isVisible());
    const QString said = alarm->text();
    QVERIFY2(said.startsWith(QStringLiteral("录制已停止")), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("（%1）").arg(session.failure())), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("batt")) && said.contains(QStringLiteral(".csv")), qPrintable(said));
    // U+2026 is the ellipsis that stands for the part cut out of the name; the full name must not
    // appear in the label.
    QVERIFY2(said.contains(QChar(0x2026)) && !said.contains(name), qPrintable(said));
    QVERIFY(alarm->fontMetrics().horizontalAdvance(said) <= alarm->contentsRect().width());
    QVERIFY2(alarm->toolTip().contains(QStringLiteral("录制已停止：无法写入 %1（%2）").arg(name, session.failure())),
             qPrintable(alarm->toolTip()));
    auto* button = console.control<QToolButton>("recordButton");
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("录制"));
    QCOMPARE(console.window().replyAssembler().framesAccepted(), std::uint64_t(kRowsBefore + kRepliesAfter));

    // What was written stays a whole, readable recording.
    QCOMPARE(QFileInfo(path).size(), sizeAtLimit);
    const CsvContents file = readCsvFile(path.toStdString());
    QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : englishText(file.errors.front()).c_str());
    QCOMPARE(static_cast<int>(file.readings.size()), kRowsBefore);
}

void WindowRecordingTest::theDialogAsksBeforeAFileWithContents_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("offersAppend");
    QTest::addColumn<int>("keptRows"); ///< of the file's one row; -1: the file left as it was
    QTest::newRow("our recording, Append") << true << "appendButton" << true << 1;
    QTest::newRow("our recording, Replace") << true << "replaceButton" << true << 0;
    QTest::newRow("our recording, Cancel") << true << "cancel" << true << -1;
    QTest::newRow("another file, Replace") << false << "replaceButton" << false << 0;
    QTest::newRow("another file, Cancel") << false << "cancel" << false << -1;
}

void WindowRecordingTest::theDialogAsksBeforeAFileWithContents()
{
    QFETCH(bool, ours);
    QFETCH(QString, answer);
    QFETCH(bool, offersAppend);
    QFETCH(int, keptRows);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("existing.csv"));
    Reading earlier;
    earlier.unixMs = earlier.steadyMs = 1797923703120;
    earlier.address = 3;
    // Only the header and row make the file a recording; the plain note has no header, and for it
    // the test expects no offer to append.
    const QByteArray before = ours ? QByteArray::fromStdString(csvHeader() + csvRow(earlier))
                                   : QByteArray("notes about the bench\n");
    {
        // The inner scope closes the file, so its contents are on disk before the window examines
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ConsoleFixture console;
    // The save dialog, then the question about the file it chose.
    bool asked = false;
    bool appendOffered = false;
    // A std::function rather than a plain lambda, because it passes itself to the timer again. It
    // retries every 20 ms until the active modal widget is the message box, since the save dialog
    // may still be the active one.
    std::function<void()> answerQuestion = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(20, &console.window(), answerQuestion);
            return;
        }
        asked = true;
        appendOffered = box->findChild<QPushButton*>(QStringLiteral("appendButton")) != nullptr;
        if (answer == QLatin1String("cancel"))
            box->button(QMessageBox::Cancel)->click();
        else
            box->findChild<QPushButton*>(answer)->click();
    };
    QTimer::singleShot(0, &console.window(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(path);
        // Queued before the dialog is accepted, because the question may open and run its own
        // event loop before control comes back here.
        QTimer::singleShot(0, &console.window(), answerQuestion);
        static_cast<QDialog*>(dialog)->accept();
    });
    console.control<QToolButton>("recordButton")->click();
    // The click has returned, so both dialogs are closed and these flags are final.
    QVERIFY(asked);
    QCOMPARE(appendOffered, offersAppend);
    if (keptRows < 0) {
        QCOMPARE(console.window().recording().state(), RecordingSession::State::Idle);
    } else {
        QCOMPARE(console.window().recording().state(), RecordingSession::State::Recording);
        // Stopping first closes the recording, so the file read next is complete.
        console.control<QToolButton>("recordButton")->click(); // stops
        const CsvContents file = readCsvFile(path.toStdString());
        QVERIFY(file.headerAccepted);
        QCOMPARE(file.readings.size(), std::size_t(keptRows));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After Replace the old bytes are gone. After Append they must still come first, and after
    // Cancel the file must still begin with them.
    if (keptRows != 0)
        QVERIFY(file.readAll().startsWith(before));
}

void WindowRecordingTest::closingWhileRecordingAsks_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("answer"); ///< the button clicked; "escape": Esc pressed
    QTest::addColumn<bool>("closes");
    QTest::newRow("stop and close") << true << "stopAndCloseButton" << true;
    QTest::newRow("keep recording") << true << "keepRecordingButton" << false;
    QTest::newRow("Esc keeps recording") << true << "escape" << false;
    QTest::newRow("not recording: no question") << false << "" << true;
}

void WindowRecordingTest::closingWhileRecordingAsks()
{
    QFETCH(bool, recording);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    // Otherwise closing the only window could ask the application to quit while the test still
    // needs its event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ConsoleFixture console;
    QVERIFY(console.isServing());
    MainWindow& window = console.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.csv"));
    if (recording) {
        tickAllChannels(console);
        console.click("联机按钮");
        QVERIFY(window.startRecording(path));
        window.poller().requestRead();
        // Waits for a row, so that the question and the summary concern a recording that holds
        // data.
        QTRY_VERIFY_WITH_TIMEOUT(window.recording().rows() >= 1, 10000);
    }

    QString asked;
    std::function<void()> answerQuestion = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(20, &window, answerQuestion);
            return;
        }
        asked = box->text();
        if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->findChild<QPushButton*>(answer)->click();
    };
    // Queued only when a question is due: without a message box the answer would go on
    // rescheduling itself every 20 ms.
    if (recording)
        QTimer::singleShot(0, &window, answerQuestion);
    // close() returns only after the question has been answered, and its result tells whether the
    // window accepted the closing.
    QCOMPARE(window.close(), closes);
    QCOMPARE(window.isVisible(), !closes);
    if (!recording) {
        QVERIFY(asked.isEmpty());
        // With nothing recorded there is no summary; an empty string compares equal to the null
        // QString.
        QCOMPARE(window.finishRecording(), QString());
        return;
    }
    QVERIFY2(asked.contains(QStringLiteral("bench.csv")), qPrintable(asked));
    QCOMPARE(window.recording().state(), closes ? RecordingSession::State::Idle : RecordingSession::State::Recording);
    // What the program says as it ends: the recording's summary, its rows as written.
    const QString summary = window.finishRecording();
    // Read after finishRecording(), so the rows are final even where the user chose to keep
    // recording. Polling may have added more than one row, so the expected count comes from the
    // file.
    const CsvContents file = readCsvFile(path.toStdString());
    QVERIFY(file.headerAccepted);
    QVERIFY2(summary.startsWith(QStringLiteral("录制结束 bench.csv：%1 行").arg(file.readings.size())),
             qPrintable(summary));
}

QTEST_MAIN(WindowRecordingTest)
#include "window_recording_test.moc"
