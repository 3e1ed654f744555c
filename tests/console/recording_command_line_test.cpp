// meter-console --record as a script or a desktop shortcut uses it: a file it
// cannot make is an error before any window shows; a good one fills with rows.

#include <csignal>
#include <set>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "recording/csv_reader.h"

using namespace meter::recording;

namespace {

// Runs the console program as a child process and judges it from outside: by its exit code, its
// standard error, the CSV file it leaves and the lock files of its port. Runs that should end by
// themselves go through runConsole, which blocks and hands back a Run. The signal test drives its
// own QProcess instead, because it has to look at the recording and the locks while the program is
// still running. That test also needs the folder named by METER_SERIAL_LOCK_DIR to exist and to
// hold no files when it begins.
constexpr int kProcessTimeoutMs = 60000;

// An exit code of -1 means there was no normal exit, so a comparison with 0 or 2 fails after a
// timeout or a crash.
struct Run {
    int exitCode = -1;
    QString errors;
};

// Blocks until the program ends or the timeout passes. A program that could not be started also
// comes back as "did not finish", since waitForFinished is false for it too.
Run runConsole(const QStringList& arguments)
{
    QProcess console;
    console.start(QStringLiteral(METER_CONSOLE_PROGRAM), arguments);
    Run run;
    if (!console.waitForFinished(kProcessTimeoutMs)) {
        // The second wait collects the killed child, so that the QProcess is not destroyed while
        // its process still runs.
        console.kill();
        console.waitForFinished();
        run.errors = QStringLiteral("did not finish");
        return run;
    }
    // After a crash exitCode() means nothing, so it is read for a normal exit only.
    run.exitCode = console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(console.readAllStandardError());
    return run;
}

} // namespace

class RecordingCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void fileThatCannotBeMadeIsAnError_data();
    void fileThatCannotBeMadeIsAnError();
    void recordsFromTheStart();
    void unattendedRunRecordsEveryMeterAndASignalClosesCleanly_data();
    void unattendedRunRecordsEveryMeterAndASignalClosesCleanly();
    void startOptionMistakesExitWithTwo_data();
    void startOptionMistakesExitWithTwo();
};

void RecordingCommandLineTest::fileThatCannotBeMadeIsAnError_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/meter.csv");
    // "." resolves to the temporary folder itself: the path exists, but it cannot be opened as a
    // file to write.
    QTest::newRow("a folder") << QStringLiteral(".");
}

void RecordingCommandLineTest::fileThatCannotBeMadeIsAnError()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    const Run run = runConsole({QStringLiteral("--record"), path});
    // A program that opened its window and stayed would run into the timeout and give -1 here. The
    // message must repeat the path as it was passed, so for the folder row it ends in "/.".
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(QStringLiteral("cannot record to ") + path), qPrintable(run.errors));
}

void RecordingCommandLineTest::recordsFromTheStart()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("started.csv"));
    // The screenshot run connects, polls the three simulated meters once a
    // second and quits after the delay.
    const Run run = runConsole({QStringLiteral("--simulate"), QStringLiteral("--record"), path,
                                QStringLiteral("--screenshot"), folder.filePath(QStringLiteral("window.png")),
                                QStringLiteral("--screenshot-delay"), QStringLiteral("3500")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const CsvContents file = readCsvFile(path.toStdString());
    QVERIFY(file.headerAccepted);
    // front() on an empty vector is undefined and the message may be evaluated even when the check
    // holds, hence the second test of empty().
    QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : englishText(file.errors.front()).c_str());
    // The bound is low because the number of polls that fit into 3500 ms depends on how quickly
    // the program starts.
    QVERIFY2(file.readings.size() >= 2, qPrintable(QString::number(file.readings.size())));
    for (const Reading& reading : file.readings) {
        QVERIFY(reading.address >= 1 && reading.address <= 3);
        QVERIFY(reading.voltage.known());
    }
}

void RecordingCommandLineTest::unattendedRunRecordsEveryMeterAndASignalClosesCleanly_data()
{
    QTest::addColumn<int>("signal");
    // A session's logout, Ctrl+C, and the terminal it was started from closing.
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void RecordingCommandLineTest::unattendedRunRecordsEveryMeterAndASignalClosesCleanly()
{
    QFETCH(int, signal);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    // The child inherits this variable, so the test and the program look at the same folder.
    const QDir locks(qEnvironmentVariable("METER_SERIAL_LOCK_DIR"));
    QVERIFY2(locks.exists(), qPrintable(locks.path()));
    const auto lockFiles = [&locks] { return locks.entryList(QDir::Files); };
    // Starting from an empty folder means that a lock seen later comes from this run.
    QVERIFY2(lockFiles().isEmpty(), qPrintable(lockFiles().join(QLatin1Char(' '))));

    // No clicks: the options connect, tick the three channels and start
    // auto-refresh once a second.
    QProcess console;
    console.start(QStringLiteral(METER_CONSOLE_PROGRAM),
                  {QStringLiteral("--simulate"), QStringLiteral("--connect"), QStringLiteral("--interval"),
                   QStringLiteral("1"), QStringLiteral("--meters"), QStringLiteral("1,2,3"), QStringLiteral("--record"),
                   path});
    // After a failed start processId() would be 0, and kill with 0 signals the test's own process
    // group.
    QVERIFY(console.waitForStarted(kProcessTimeoutMs));
    // Reads the whole file anew at each call, while the program is still writing it. The wait
    // below can therefore succeed only if rows reach the file during the recording and not just at
    // its end.
    const auto addresses = [&path] {
        std::set<int> seen;
        for (const Reading& reading : readCsvFile(path.toStdString()).readings)
            seen.insert(reading.address);
        return seen;
    };
    QTRY_VERIFY_WITH_TIMEOUT(addresses() == (std::set<int>{1, 2, 3}), 30000);
    // Checked once rows have arrived, when the port must have been opened; any earlier the check
    // would race with the start.
    QVERIFY2(!lockFiles().isEmpty(), "the open port holds its lock");

    // The window closes as if closed by hand.
    ::kill(static_cast<pid_t>(console.processId()), signal);
    QVERIFY(console.waitForFinished(kProcessTimeoutMs));
    const QString errors = QString::fromLocal8Bit(console.readAllStandardError());
    // By default each of these signals ends a process at once, which QProcess reports as
    // CrashExit. NormalExit shows that the program caught the signal and left by itself.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QVERIFY2(console.exitCode() == 0, qPrintable(errors));
    QVERIFY2(lockFiles().isEmpty(), qPrintable(lockFiles().join(QLatin1Char(' '))));
    const CsvContents file = readCsvFile(path.toStdString());
    QVERIFY(file.headerAccepted);
    QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : meter::recording::englishText(file.errors.front()).c_str());
    // One row for each of the three addresses waited for above is the least the file can hold.
    QVERIFY(file.readings.size() >= 3);
    // And says what the recording came to, in the program's language.
    const QString rows = QString::number(file.readings.size());
    // Looks only for the file name and the row count, which do not depend on the language of the
    // sentence around them.
    QVERIFY2(errors.contains(QStringLiteral("run.csv")) && errors.contains(rows), qPrintable(errors));
}

void RecordingCommandLineTest::startOptionMistakesExitWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // /dev/null can be opened, which leaves the port number as the mistake.
    QTest::newRow("COM25") << QStringList{QStringLiteral("--port"), QStringLiteral("COM25=/dev/null")}
                           << QStringLiteral("only COM1 to COM20");
    QTest::newRow("--com COM21") << QStringList{QStringLiteral("--com"), QStringLiteral("COM21")}
                                 << QStringLiteral("--com wants COM1 to COM20");
    QTest::newRow("--com word") << QStringList{QStringLiteral("--com"), QStringLiteral("ttyUSB0")}
                                << QStringLiteral("--com wants");
    QTest::newRow("interval 0") << QStringList{QStringLiteral("--interval"), QStringLiteral("0")}
                                << QStringLiteral("--interval wants seconds above 0");
    QTest::newRow("interval word") << QStringList{QStringLiteral("--interval"), QStringLiteral("fast")}
                                   << QStringLiteral("not 'fast'");
    // Channel 1 is valid, but one bad entry is enough to refuse the whole list.
    QTest::newRow("meter 4") << QStringList{QStringLiteral("--meters"), QStringLiteral("1,4")}
                             << QStringLiteral("--meters wants channels 1 to 3");
    // The message quotes the whole argument, not just the word that failed.
    QTest::newRow("meters word") << QStringList{QStringLiteral("--meters"), QStringLiteral("1,two")}
                                 << QStringLiteral("not '1,two'");
}

void RecordingCommandLineTest::startOptionMistakesExitWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const Run run = runConsole(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
}

// No GUI application is needed here, as the windows belong to the child process.
QTEST_GUILESS_MAIN(RecordingCommandLineTest)
#include "recording_command_line_test.moc"
