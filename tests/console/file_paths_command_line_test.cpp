// Paths from anywhere given to meter-console on the command line: whatever is
// at the path (a folder, /dev/zero, a FIFO either way, a socket, a loop of
// links, a file without permission, nothing at all, another program's file),
// the program says what it is and exits 2 within 3 s, before a window shows;
// never blocks, never crashes, never changes a file it refuses. A recording
// of ours given to --record is continued.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "recording/csv_format.h"
#include "recording/csv_reader.h"

using namespace meter::recording;

namespace {

// A hang guard far above the bound under test: a program that blocks is killed after a minute and
// counted as a failed run instead of stalling the suite.
constexpr int kProcessTimeoutMs = 60000;
// The bound the operator is promised; the sanitizers make every start slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kAnswerMs = 10000;
#else
// Compared with a strict less-than, so an answer after exactly 3000 ms already fails.
constexpr qint64 kAnswerMs = 3000;
#endif

// The defaults stand for a run without a usable exit: -1 equals neither the 2 nor the 0 the tests
// ask for, so an early return fails them.
struct Run {
    int exitCode = -1;
    QString errors;
    qint64 elapsedMs = 0;
};

// Runs the program to its end and collects what it left. The language is pinned to English because
// the expected phrases are matched as English text.
Run runConsole(const QStringList& arguments, bool unprivileged = false)
{
    QProcess console;
    // Only root can change its ids, and only root needs to: for an ordinary user the flag changes
    // nothing, as the mode bits already bind them.
    if (unprivileged && ::geteuid() == 0) {
        // Root reads and writes whatever the mode bits say.
        console.setChildProcessModifier([] {
            // Runs in the child before the program is loaded. The group goes first, since setgid
            // would be refused once setuid has given up root. If either fails, 99 differs from the
            // expected 2, so the row fails instead of testing as root.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    // Started before the process, so the measured time includes loading the program.
    QElapsedTimer clock;
    clock.start();
    console.start(QStringLiteral(METER_CONSOLE_PROGRAM), QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + arguments);
    Run run;
    if (!console.waitForFinished(kProcessTimeoutMs)) {
        console.kill();
        console.waitForFinished();
        run.errors = QStringLiteral("did not finish");
        return run;
    }
    run.elapsedMs = clock.elapsed();
    // A crash is mapped to -1, so whatever code QProcess holds for it cannot pass as a real
    // answer.
    run.exitCode = console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(console.readAllStandardError());
    return run;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs initTestCase once before the other slots, so all rows share one set of fixtures.
// Several rows reuse the same one (fifo, loop-a, locked.csv), which works only while refused paths
// are left as they were.
class FilePathsCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedAtOnceWithExitTwo_data();
    void refusedAtOnceWithExitTwo();
    void ourRecordingIsContinued();

private:
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_folder;
    int m_socket = -1;
};

void FilePathsCommandLineTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Reachable by the unprivileged user the permission case runs as.
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    const auto path = [this](const char* name) { return QFile::encodeName(m_folder.filePath(QString::fromLatin1(name))); };
    // No process here opens either end, so a plain blocking open in the program would wait
    // forever, for reading or for writing.
    QVERIFY(::mkfifo(path("fifo").constData(), 0666) == 0);
    // Link targets are resolved relative to the folder holding the link. The two point at each
    // other, so following either never reaches a file.
    QVERIFY(::symlink("loop-b", path("loop-a").constData()) == 0);
    QVERIFY(::symlink("loop-a", path("loop-b").constData()) == 0);
    QVERIFY(::mkdir(path("folder").constData(), 0755) == 0);
    QFile locked(m_folder.filePath(QStringLiteral("locked.csv")));
    QVERIFY(locked.open(QIODevice::WriteOnly));
    // A proper header of ours, so that the missing permission is the only ground for refusal.
    locked.write(QByteArray::fromStdString(csvHeader()));
    locked.close();
    // Done last, because mode 0 would also keep an ordinary owner from opening the file for
    // writing.
    QVERIFY(::chmod(path("locked.csv").constData(), 0) == 0);
    QFile notes(m_folder.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("notes about the bench\n");
    notes.close();
    m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("socket").constData(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    QVERIFY(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(m_socket, 1) == 0);
}

void FilePathsCommandLineTest::cleanupTestCase()
{
    ::close(m_socket);
}

void FilePathsCommandLineTest::refusedAtOnceWithExitTwo_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    // A phrase that must occur somewhere in the error output, not the whole message.
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("unprivileged");
    struct Case {
        const char* row;
        const char* option;
        const char* name;
        const char* said;
        // Rows that leave this out run as the current user.
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"--open a folder", "--open", "folder", "is a folder"},
        {"--open /dev/zero", "--open", "/dev/zero", "is a device"},
        {"--open a FIFO with no writer", "--open", "fifo", "named pipe (FIFO)"},
        {"--open a socket", "--open", "socket", "is a socket"},
        {"--open a loop of links", "--open", "loop-a", "loop of symbolic links"},
        {"--open a file without permission", "--open", "locked.csv", "permission denied", true},
        {"--open a missing file", "--open", "missing.csv", "does not exist"},
        {"--record a FIFO with no reader", "--record", "fifo", "named pipe (FIFO)"},
        {"--record a folder", "--record", "folder", "is a folder"},
        {"--record /dev/null", "--record", "/dev/null", "is a device"},
        {"--record a loop of links", "--record", "loop-a", "loop of symbolic links"},
        {"--record another program's file", "--record", "notes.txt", "did not write"},
        {"--record a file without permission", "--record", "locked.csv", "permission denied", true},
        {"--trace a FIFO with no reader", "--trace", "fifo", "named pipe (FIFO)"},
        {"--trace a socket", "--trace", "socket", "is a socket"},
        {"--trace another program's file", "--trace", "notes.txt", "did not write"},
    };
    for (const Case& c : cases)
        QTest::newRow(c.row) << QString::fromLatin1(c.option) << QString::fromLatin1(c.name)
                             << QString::fromLatin1(c.said) << c.unprivileged;
}

void FilePathsCommandLineTest::refusedAtOnceWithExitTwo()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(QString, said);
    QFETCH(bool, unprivileged);
    // Absolute names such as /dev/zero are used as they stand; others, such as fifo, are looked up
    // in the temporary folder.
    const QString path = name.startsWith(QLatin1Char('/')) ? name : m_folder.filePath(name);
    const QByteArray notesBefore = contentsOf(m_folder.filePath(QStringLiteral("notes.txt")));
    const Run run = runConsole({option, path}, unprivileged);
    // Checked first, as it separates a refusal (2) from a timeout or crash (-1) and from a failed
    // change of user (99).
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(path), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    QVERIFY2(run.elapsedMs < kAnswerMs, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(contentsOf(m_folder.filePath(QStringLiteral("notes.txt"))), notesBefore);
}

void FilePathsCommandLineTest::ourRecordingIsContinued()
{
    const QString path = m_folder.filePath(QStringLiteral("kept.csv"));
    Reading earlier;
    earlier.unixMs = earlier.steadyMs = 1797923703120;
    earlier.address = 2;
    earlier.voltage = {12.5, 1};
    // Header and row must name the same layout, or the columns would not match when the file is
    // read back.
    const std::string kept = csvHeader(CsvLayout::RepliesV1) + csvRow(earlier, CsvLayout::RepliesV1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(kept));
    file.close();
    const Run run = runConsole({QStringLiteral("--simulate"), QStringLiteral("--record"), path,
                                QStringLiteral("--screenshot"), m_folder.filePath(QStringLiteral("window.png")),
                                QStringLiteral("--screenshot-delay"), QStringLiteral("3500")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QByteArray now = contentsOf(path);
    // The old bytes must survive as an exact prefix, so new rows may only be appended.
    QVERIFY(now.startsWith(QByteArray::fromStdString(kept)));
    QCOMPARE(now.count("unix_ms"), 1); // one header: continued, not mixed
    const CsvContents contents = readCsvFile(path.toStdString());
    // front() on an empty list is undefined, hence the second check inside the message.
    QVERIFY2(contents.errors.empty(), contents.errors.empty() ? "" : englishText(contents.errors.front()).c_str());
    // One kept reading plus at least two new ones: a file that was merely left alone would give 1
    // and fail.
    QVERIFY2(contents.readings.size() >= 3, qPrintable(QString::number(contents.readings.size())));
    QCOMPARE(contents.readings.front(), earlier);
}

// The test itself needs no GUI application object; any window belongs to the child process.
QTEST_GUILESS_MAIN(FilePathsCommandLineTest)
#include "file_paths_command_line_test.moc"
