// The meter-console program's --lang option, the program started as a child
// process.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    // Stays -1 unless the program ended by itself, so a run that failed to start, hung or crashed
    // matches neither of the codes the tests expect, 0 and 2.
    int exitCode = -1;
    QString out, err;
};

Run runConsole(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(METER_CONSOLE_PROGRAM), arguments);
    Run run;
    // False after two minutes, but also when the program could not be started. The second wait
    // lets the killed child end before its QProcess is destroyed, and the output stays empty.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The exit code means something only after a normal exit; a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class ConsoleProgramTest : public QObject {
    Q_OBJECT

private slots:
    void helpNamesTheOption();
    void rejectsAnUnknownLanguage();
    void runsInEnglishWithoutRememberingIt();
};

void ConsoleProgramTest::helpNamesTheOption()
{
    const Run run = runConsole({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("--lang <zh|en>")), qPrintable(run.out));
}

void ConsoleProgramTest::rejectsAnUnknownLanguage()
{
    const Run run = runConsole({QStringLiteral("--lang"), QStringLiteral("fr")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("--lang wants zh or en, not 'fr'")), qPrintable(run.err));
}

void ConsoleProgramTest::runsInEnglishWithoutRememberingIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("console.png"));
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ZEPO_12864.ini");
    // A file left by an earlier run would satisfy the exists() check below, or bring in a language
    // key that this run never wrote.
    QFile::remove(file);
    const Run run = runConsole({QStringLiteral("--simulate"), QStringLiteral("--lang"), QStringLiteral("en"),
                                QStringLiteral("--screenshot"), picture, QStringLiteral("--screenshot-delay"),
                                QStringLiteral("500")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // QImage is null when the picture is missing or cannot be decoded, so this checks more than
    // that a file was made.
    QVERIFY(!QImage(picture).isNull());

    // The program connected, so the settings file was written, but the
    // language of one run is not the operator's choice.
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSettings settings(file, QSettings::IniFormat);
    // Finding this key first shows that the settings were really read; in an empty or unreadable
    // file the language key would be absent as well.
    QVERIFY(settings.contains(QStringLiteral("Modbus_com")));
    QVERIFY(!settings.contains(QStringLiteral("ui/language")));
}

// The window lives in the child process, so the test itself needs no GUI application; QImage loads
// the picture without one.
QTEST_GUILESS_MAIN(ConsoleProgramTest)
#include "console_program_test.moc"
