// The settings file as people and other programs leave it: with a UTF-8
// byte-order mark, with a line QSettings cannot parse, locked by another live
// process; and the operator's choices it keeps from one run to the next.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "console_fixture.h"
#include "settings/ini_file.h"
#include "console/period_timer.h"
#include "protocol/request_frame.h"
#include "console/register_table_view.h"
#include "widgets/settings_status_label.h"
#include "settings/settings_store.h"

using namespace meter::console;
using namespace meter::protocol;
using namespace meter::settings;
using namespace meter::widgets;
using namespace meter::operation;

namespace {

// Bounds the waits on the lock holder and on the event loop. It stays well below kHoldMs, so a
// single wait that runs to its end still finds the holder alive.
constexpr int kWaitMs = 10000;
/// The lock holder lets go by itself after this long, before QLockFile would
/// call its lock stale (30 s): a write that waited for the lock would come
/// back only after the holder had gone.
constexpr int kHoldMs = 25000;

const QByteArray kBom("\xEF\xBB\xBF");

// The request goes into a QByteArray so that it can be compared with the bytes seen on the wire.
// This constructor copies them, so the local frame may go out of scope.
QByteArray readRequest(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// Reads without the Text flag, so the mark and CR LF ends arrive unchanged. A file that cannot be
// opened gives an empty array, just as an empty file does.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A failure ends the run through qFatal; a QVERIFY here would only return
// from this helper and let the test go on with the wrong contents.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Reads the file afresh on each call, so it shows what is on disk and not what a window still
// holds in memory.
QString storedText(const QString& key)
{
    const QVariant value = IniFile(SettingsFile::path()).read().values.value(key);
    // A missing key, or a value that is not a plain string, such as a list, gives a null string.
    // QCOMPARE takes null and empty strings as equal, so callers cannot tell a missing key from an
    // empty value.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Takes the text from the label's own function, in the language current at the time of the call.
// Call it again after a language switch rather than keeping the result.
QString expectedLine(SettingsStatus::Kind kind, int line = 0)
{
    return SettingsStatusLabel::textsFor({kind, line, SettingsFile::path()}).line;
}

/// Run as `settings_file_test --hold-lock PATH`: another program that holds
/// the QLockFile PATH until its standard input closes, kHoldMs at the most.
int holdLock(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The destructor releases the lock and removes its file, so returning from this function is
    // what lets go.
    QLockFile lock(QString::fromLocal8Bit(argv[2]));
    // On failure "held" is never printed, so the parent's check of the first line fails instead of
    // the test running without a lock.
    if (!lock.tryLock(kWaitMs)) {
        std::fprintf(stderr, "cannot take %s\n", argv[2]);
        return 1;
    }
    std::puts("held");
    // Standard output is a pipe here and therefore fully buffered; without the flush the parent
    // would not see "held" until this process ends.
    std::fflush(stdout);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    char c = 0;
    // Ends when poll times out (0) or when read meets the closed pipe (0). A byte received would
    // be dropped and start the wait anew; the test sends none.
    while (::poll(&input, 1, kHoldMs) > 0 && ::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

} // namespace

// The slots that open a window work on the one settings file behind m_settings, so they depend on
// init() for a clean start. The two tests of IniFile alone use temporary folders.
class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and before each data row, so choices stored by
    // one test cannot reach the next.
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void readsWhatQSettingsCan_data();
    void readsWhatQSettingsCan();
    void writeKeepsTheMarkAndTheRest();
    void markedFileAtStartup();
    void badLineIsShownAndNeverRewritten();
    void heldLockPostponesTheWrite();
    void choicesOutliveTheWindow();

private:
    SettingsFile m_settings;
};

// QtTest runs this first and then calls readsWhatQSettingsCan() once for each row. The column
// names must match the QFETCH names there.
void SettingsFileTest::readsWhatQSettingsCan_data()
{
    using Kind = IniSnapshot::Kind;
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<QString>("deviceId"); // Modbus_id as read; null: not there
    QTest::addColumn<QString>("com3");     // ports/COM3

    // Keys under [General] are looked up by their bare name, keys of other sections with the
    // section in front, as in ports/COM3.
    QTest::newRow("plain") << QByteArray("[General]\nModbus_id=3\n[ports]\nCOM3=/dev/ttyUSB2\n") << Kind::Sound << 0
                           << "3" << "/dev/ttyUSB2";
    // A key ahead of any section header belongs to the general group, so Modbus_id is found under
    // the same name as in the row above.
    QTest::newRow("mark, then a key") << kBom + "Modbus_id=3\n[ports]\nCOM3=/dev/ttyUSB2\n" << Kind::Sound << 0 << "3"
                                      << "/dev/ttyUSB2";
    // QSettings alone calls these two faulty.
    QTest::newRow("mark, then a section")
        << kBom + "[General]\nModbus_id=3\n[ports]\nCOM3=/dev/ttyUSB2\n" << Kind::Sound << 0 << "3" << "/dev/ttyUSB2";
    QTest::newRow("mark, then a blank line") << kBom + "\n[General]\nModbus_id=3\n" << Kind::Sound << 0 << "3"
                                             << QString();
    // Lines count from 1: the header is 1, the two keys are 2 and 3, the bad line is 4. The values
    // on both sides of it must still be read.
    QTest::newRow("a line without '='")
        << QByteArray("[General]\nModbus_id=3\nModbus_com=2\nnot a setting\n[ports]\nCOM3=/dev/ttyUSB2\n")
        << Kind::HasError << 4 << "3" << "/dev/ttyUSB2";
    QTest::newRow("a section without ']'") << QByteArray("[General\nModbus_id=7\n") << Kind::HasError << 1 << "7"
                                           << QString();
    // In QSettings' ini format only ';' opens a comment. A '#' line without '=' is therefore a bad
    // line, while the "; comment" row below is sound.
    QTest::newRow("a '#' comment") << QByteArray("[General]\n# mine\nModbus_id=3\n") << Kind::HasError << 2 << "3"
                                   << QString();
    QTest::newRow("cut inside a key") << QByteArray("[General]\nModbus_i") << Kind::HasError << 2 << QString()
                                      << QString();
    QTest::newRow("bad line, CRLF ends") << QByteArray("[General]\r\nModbus_id=3\r\n\r\nbad\r\n[ports]\r\nCOM3=x\r\n")
                                         << Kind::HasError << 4 << "3" << "x";
    // The length is given because the constructor would otherwise stop at the zero byte: 10 bytes
    // for the header line, 12 for the id line, 11 for "Modbus_com=", then the zero and the line
    // end make 35.
    QTest::newRow("a zero byte") << QByteArray("[General]\nModbus_id=3\nModbus_com=\0\n", 35) << Kind::HasError << 3
                                 << "3" << QString();
    // A quoted value runs on over the line ends: no line of it is bad.
    QTest::newRow("quoted over two lines") << QByteArray("[General]\nModbus_id=3\nnote=\"a\nb\"\n") << Kind::Sound << 0
                                           << "3" << QString();
    QTest::newRow("; comment") << QByteArray("; mine\n[General]\nModbus_id=3\n") << Kind::Sound << 0 << "3"
                               << QString();
}

void SettingsFileTest::readsWhatQSettingsCan()
{
    QFETCH(QByteArray, contents);
    QFETCH(IniSnapshot::Kind, kind);
    QFETCH(int, errorLine);
    QFETCH(QString, deviceId);
    QFETCH(QString, com3);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    writeFile(path, contents);

    const IniSnapshot snapshot = IniFile(path).read();
    QCOMPARE(snapshot.kind, kind);
    QCOMPARE(snapshot.errorLine, errorLine);
    QCOMPARE(snapshot.values.value(QStringLiteral("Modbus_id")).toString(), deviceId);
    QCOMPARE(snapshot.values.value(QStringLiteral("ports/COM3")).toString(), com3);
    // The expected flag comes from the row's own bytes, so rows with and without the mark both
    // check it.
    QCOMPARE(snapshot.startsWithBom, contents.startsWith(kBom));
}

void SettingsFileTest::writeKeepsTheMarkAndTheRest()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    writeFile(path, kBom + "[General]\nModbus_id=3\n[ports]\nCOM3=/dev/ttyUSB2\n");
    // Set explicitly so that the permission check after the write does not depend on the umask of
    // whoever runs the test.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const IniFile ini(path);
    // Neither key is in the file yet, and ui/interval needs a new section. The write has to merge
    // them in, which the reads of Modbus_id and ports/COM3 below confirm.
    QCOMPARE(ini.write({{QStringLiteral("Modbus_com"), QStringLiteral("2")}, {QStringLiteral("ui/interval"), "0.5"}},
                       SettingsStore::kLockWaitMs),
             IniFile::WriteResult::Written);
    QVERIFY(fileBytes(path).startsWith(kBom));
    const IniSnapshot after = ini.read();
    QCOMPARE(after.kind, IniSnapshot::Kind::Sound);
    QCOMPARE(after.values.value(QStringLiteral("Modbus_id")).toString(), QStringLiteral("3"));
    QCOMPARE(after.values.value(QStringLiteral("Modbus_com")).toString(), QStringLiteral("2"));
    QCOMPARE(after.values.value(QStringLiteral("ui/interval")).toString(), QStringLiteral("0.5"));
    QCOMPARE(after.values.value(QStringLiteral("ports/COM3")).toString(), QStringLiteral("/dev/ttyUSB2"));
    // Replaced in one rename, but still the owner's alone.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // The write takes a lock beside the file; none may stay behind once it has returned.
    QVERIFY(!QFileInfo::exists(ini.lockPath()));

    // A faulty file is left byte for byte as it was.
    const QByteArray faulty("[General]\nModbus_id=3\nnot a setting\n");
    writeFile(path, faulty);
    QCOMPARE(ini.write({{QStringLiteral("Modbus_com"), QStringLiteral("2")}}, SettingsStore::kLockWaitMs),
             IniFile::WriteResult::Refused);
    // Compared as bytes, because a rewrite that dropped the bad line could still give the same
    // values.
    QCOMPARE(fileBytes(path), faulty);
}

void SettingsFileTest::markedFileAtStartup()
{
    // Saved by an editor that puts a byte-order mark first: COM3 at address 4,
    // COM3 being the device of the [ports] map.
    FixtureSetup setup;
    setup.mapAllPorts = false;
    // The device path is known only once the fixture calls this, and the file must be in place
    // before the window reads its settings.
    setup.beforeWindow = [this](const std::string& devicePath) {
        m_settings.write(kBom + "[General]\nModbus_id=3\nModbus_com=2\n[ports]\nCOM3=" +
                         QByteArray::fromStdString(devicePath) + "\n");
    };
    ConsoleFixture console(setup);
    // The file stores list positions counted from 0, while the boxes show numbers from 1:
    // Modbus_id=3 appears as "4" and Modbus_com=2 as "3".
    QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("4"));
    QCOMPARE(console.control<QComboBox>("串口号")->currentText(), QStringLiteral("3"));
    // isVisibleTo() asks whether the label would show if the window did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(!console.control<QLabel>("settingsStatus")->isVisibleTo(&console.window()));

    // Position 4 is stored as "4". The connect that follows writes it, and that write must keep
    // the mark.
    console.control<QComboBox>("设备ID")->setCurrentIndex(4);
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    QCOMPARE(console.window().serialLink().lastStatus().devicePath, QString::fromStdString(console.bus().devicePath()));
    QCOMPARE(storedText(QStringLiteral("Modbus_id")), QStringLiteral("4"));
    QCOMPARE(storedText(QStringLiteral("ports/COM3")), QString::fromStdString(console.bus().devicePath()));
    QVERIFY(fileBytes(SettingsFile::path()).startsWith(kBom));
    QVERIFY(!console.control<QLabel>("settingsStatus")->isVisibleTo(&console.window()));
}

void SettingsFileTest::badLineIsShownAndNeverRewritten()
{
    // One line QSettings cannot parse: every other value counts, the status
    // bar names the line, and nothing the operator does rewrites the file.
    QByteArray contents;
    FixtureSetup setup;
    setup.mapAllPorts = false;
    // contents is filled here, since it includes the device path, and is captured by reference so
    // that the last check can compare the file with exactly these bytes.
    setup.beforeWindow = [this, &contents](const std::string& devicePath) {
        contents = "[General]\nModbus_id=3\nModbus_com=2\nthis line is no setting\n[ports]\nCOM3=" +
                   QByteArray::fromStdString(devicePath) + "\n[ui]\ninterval=7\n";
        m_settings.write(contents);
    };
    {
        ConsoleFixture console(setup);
        QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("4"));
        QCOMPARE(console.control<QComboBox>("串口号")->currentText(), QStringLiteral("3"));
        QCOMPARE(console.control<QLineEdit>("隔几秒")->text(), QStringLiteral("7"));
        auto* status = console.control<QLabel>("settingsStatus");
        QVERIFY(status->isVisibleTo(&console.window()));
        QCOMPARE(status->text(), expectedLine(SettingsStatus::Kind::FileError, 4));
        // The comparison above takes its expected text from the label's own function; this checks
        // separately that the line number really appears.
        QVERIFY(status->text().contains(QLatin1Char('4')));
        QVERIFY(status->toolTip().contains(SettingsFile::path()));

        // It follows a switch of language both ways, and fits beside the others.
        const QString chinese = status->text();
        // The text must not be cut off, and the link, settings and frame count labels must stand
        // in that order without overlapping. geometry() is relative to the parent, so the
        // comparison holds only while the three share one.
        const auto fits = [&] {
            const QWidget* counts = console.control<QWidget>("frameCounts");
            const QWidget* link = console.control<QWidget>("linkStatus");
            return status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width() &&
                   link->geometry().right() < status->geometry().left() &&
                   status->geometry().right() < counts->geometry().left();
        };
        console.click("languageButton");
        QTRY_VERIFY_WITH_TIMEOUT(status->text() != chinese, kWaitMs);
        QCOMPARE(status->text(), expectedLine(SettingsStatus::Kind::FileError, 4));
        QVERIFY(status->text().contains(QLatin1Char('4')));
        // The CJK blocks of Unicode start at 0x2E80, so a Chinese character left in the line or
        // the tooltip fails here. The tooltip includes the settings path, which must therefore
        // have none either.
        for (const QChar c : status->text() + status->toolTip())
            QVERIFY2(c.unicode() < 0x2E80, qPrintable(status->text()));
        // A changed text leads to a new layout only when the event loop runs, so the fit is waited
        // for rather than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kWaitMs);
        console.click("languageButton");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), chinese, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kWaitMs);

        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Ready);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kWaitMs);
        // Address, tick and interval are all choices that get saved when the file is sound.
        // Disconnecting and connecting again adds another occasion to write.
        console.control<QComboBox>("设备ID")->setCurrentIndex(9);
        console.click("选择框2");
        console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("2"));
        console.click("联机按钮");
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Ready);
        QCOMPARE(status->text(), expectedLine(SettingsStatus::Kind::FileError, 4));
    }
    // Checked after the window is gone, so a write made while closing would be noticed too.
    QCOMPARE(fileBytes(SettingsFile::path()), contents);
}

void SettingsFileTest::heldLockPostponesTheWrite()
{
    // Another live process holds the file's lock. The connect does not wait
    // for it: it comes back while the lock is still held, says the save is
    // postponed, and the choices land once the lock is let go.
    const QString path = SettingsFile::path();
    const QString lockPath = IniFile(path).lockPath();
    // QLockFile cannot create its file in a folder that does not exist, and no window has run yet
    // to make one.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QProcess holder;
    // Starts this same program again; main() sees the option and runs holdLock() instead of the
    // tests.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), lockPath});
    QVERIFY(holder.waitForStarted(kWaitMs));
    QVERIFY(holder.waitForReadyRead(kWaitMs));
    // Waiting for this word before the window is built makes sure the lock is taken first;
    // otherwise the connect could save before there is anything to wait for.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    // Comparing the process id tells the holder's lock from one the window has taken itself.
    // Without a lock file getLockInfo() returns false.
    const auto heldByHolder = [&] {
        qint64 pid = 0;
        QString host;
        QString app;
        return QLockFile(lockPath).getLockInfo(&pid, &host, &app) && pid == holder.processId();
    };

    ConsoleFixture console;
    auto* status = console.control<QLabel>("settingsStatus");
    console.control<QComboBox>("设备ID")->setCurrentIndex(5);
    console.click("联机按钮");
    // Comes straight after the click: had the connect waited for the lock to be given up, the
    // holder would no longer own it here.
    QVERIFY(heldByHolder());
    QCOMPARE(console.linkState(), LinkState::Ready);
    QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    QVERIFY(status->isVisibleTo(&console.window()));
    QCOMPARE(status->text(), expectedLine(SettingsStatus::Kind::Postponed));
    QVERIFY(!QFileInfo::exists(path));

    // Changes meanwhile join the postponed write.
    console.click("选择框1");
    console.click("读取数据");
    // The wait also runs the event loop, giving a timed retry the chance to fire; the file must
    // still not exist afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, kWaitMs);
    QVERIFY(heldByHolder());
    QVERIFY(!QFileInfo::exists(path));

    // Closing the pipe ends the holder's read loop, which releases the lock and exits with 0.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(kWaitMs));
    QCOMPARE(holder.exitCode(), 0);
    // Nothing is clicked after the release, so the window has to carry out the postponed save by
    // itself.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), expectedLine(SettingsStatus::Kind::SavedLate), kWaitMs);
    QCOMPARE(storedText(QStringLiteral("Modbus_id")), QStringLiteral("5"));
    QCOMPARE(storedText(QStringLiteral("Modbus_com")), QStringLiteral("0"));
    // This box was ticked after the save had been postponed, so its presence shows that the later
    // change went in with the earlier ones.
    QCOMPARE(storedText(QStringLiteral("ui/panelTicks")), QStringLiteral("1"));
    QVERIFY(!QFileInfo::exists(lockPath));

    // The next save goes straight in and clears the word.
    console.click("选择框3");
    // The digits of the ticked boxes in a row, 1 and 3, not the number thirteen.
    QCOMPARE(storedText(QStringLiteral("ui/panelTicks")), QStringLiteral("13"));
    QVERIFY(!status->isVisibleTo(&console.window()));
}

void SettingsFileTest::choicesOutliveTheWindow()
{
    {
        ConsoleFixture console;
        QCOMPARE(console.control<QLineEdit>("隔几秒")->text(), QStringLiteral("3"));
        auto* interval = console.control<QLineEdit>("隔几秒");
        interval->selectAll();
        // The default 3 is selected first, so the typed text replaces it. Key events take the
        // operator's path, which setText() would bypass.
        QTest::keyClicks(interval, QStringLiteral("1.5"));
        console.click("选择框1");
        console.click("选择框3");
        console.click("自动读取选择框");
        // Auto-refresh has to be running when this window closes, or finding it off in the next
        // one would prove nothing.
        QVERIFY(console.timer2().isRunning());
    }
    QCOMPARE(storedText(QStringLiteral("ui/interval")), QStringLiteral("1.5"));
    QCOMPARE(storedText(QStringLiteral("ui/panelTicks")), QStringLiteral("13"));

    {
        // Back as they were, but nothing polls by itself: auto-refresh
        // starts unticked, and a connect sends nothing.
        ConsoleFixture console;
        QCOMPARE(console.control<QLineEdit>("隔几秒")->text(), QStringLiteral("1.5"));
        QVERIFY(console.control<QCheckBox>("选择框1")->isChecked());
        QVERIFY(!console.control<QCheckBox>("选择框2")->isChecked());
        QVERIFY(console.control<QCheckBox>("选择框3")->isChecked());
        QVERIFY(!console.control<QCheckBox>("自动读取选择框")->isChecked());
        QVERIFY(!console.timer2().isRunning());
        QVERIFY(!console.timer1().isRunning());
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Ready);
        QVERIFY(!console.timer2().isRunning());
        QVERIFY(console.wire().isEmpty());

        // The restored ticks are the rotation: meter 1 first.
        console.click("读取数据");
        // Compares everything sent so far, so it also fails if more than this one request went
        // out.
        QTRY_COMPARE_WITH_TIMEOUT(console.wire(), readRequest(1), kWaitMs);
        console.click("自动读取选择框");
        // The restored 1.5 seconds become 1500 ms, so the text field's value really reaches the
        // timer.
        QCOMPARE(console.timer2().period(), 1500);
        console.click("选择框1");
        console.click("选择框3");
    }
    // With both boxes unticked nothing may remain stored. A removed key and an empty value both
    // pass here, and the window opened next must start with no ticks.
    QCOMPARE(storedText(QStringLiteral("ui/panelTicks")), QString());

    ConsoleFixture console;
    for (const char* box : {"选择框1", "选择框2", "选择框3"})
        QVERIFY(!console.control<QCheckBox>(box)->isChecked());
}

int main(int argc, char** argv)
{
    // Must come before QApplication: holdLock() makes its own application object, of which a
    // process may have only one, and QTest::qExec() would not know the option.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argc, argv);
    QApplication app(argc, argv);
    SettingsFileTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "settings_file_test.moc"
