// meter-console --record as a script or a desktop shortcut uses it: a file it
// cannot make is an error before any window shows; a good one fills with rows.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "recording/csv_reader.h"

using namespace meter::recording;

namespace {

constexpr int kProcessTimeoutMs = 60000;

struct Run {
    int exitCode = -1;
    QString errors;
};

Run runConsole(const QStringList& arguments)
{
    QProcess console;
    console.start(QStringLiteral(METER_CONSOLE_PROGRAM), arguments);
    Run run;
    if (!console.waitForFinished(kProcessTimeoutMs)) {
        console.kill();
        console.waitForFinished();
        run.errors = QStringLiteral("did not finish");
        return run;
    }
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
};

void RecordingCommandLineTest::fileThatCannotBeMadeIsAnError_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/meter.csv");
    QTest::newRow("a folder") << QStringLiteral(".");
}

void RecordingCommandLineTest::fileThatCannotBeMadeIsAnError()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    const Run run = runConsole({QStringLiteral("--record"), path});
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
    QVERIFY2(file.errors.empty(), file.errors.empty() ? "" : file.errors.front().what.c_str());
    QVERIFY2(file.readings.size() >= 2, qPrintable(QString::number(file.readings.size())));
    for (const Reading& reading : file.readings) {
        QVERIFY(reading.address >= 1 && reading.address <= 3);
        QVERIFY(reading.voltage.known());
    }
}

QTEST_GUILESS_MAIN(RecordingCommandLineTest)
#include "recording_command_line_test.moc"
