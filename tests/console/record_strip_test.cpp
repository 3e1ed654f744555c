// The record strip on its own: what a stopped recording says, in the strip
// and in the status bar's alarm label, and how it gives the label back.

#include <signal.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QToolButton>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include "console/record_strip.h"
#include "console/recording_control.h"
#include "language/language_switcher.h"
#include "recording/csv_reader.h"
#include "recording/reading.h"
#include "widgets/message_label.h"

using namespace meter::console;
using meter::registers::TextLanguage;

namespace {

/// A window with the strip, a line whose alarm the test sets, and a clock it moves.
struct StripRig {
    QMainWindow window;
    meter::widgets::MessageLabel* alarm = new meter::widgets::MessageLabel(&window);
    QString lineAlarm = QStringLiteral("COM1 地址 2 无应答 (08:00:00)");
    std::uint64_t lineEvents = 0;
    std::int64_t now = 1'000'000;
    RecordStrip strip{window, *alarm,
                      RecordStrip::Line{.alarmText = [this] { return lineAlarm; },
                                        .alarmEvents = [this] { return lineEvents; }},
                      [this] { return now; }};

    QLabel& status() const { return *strip.control().statusLabel(); }
    void record(int rows)
    {
        for (int i = 0; i < rows; ++i) {
            meter::recording::Reading reading;
            reading.unixMs = 1797923703120 + i;
            reading.steadyMs = now;
            reading.address = 1 + i % 3;
            strip.record(reading);
        }
    }
};

} // namespace

class RecordStripTest : public QObject {
    Q_OBJECT

private slots:
    void stoppedRecordingSaysWhatItCameTo_data();
    void stoppedRecordingSaysWhatItCameTo();
    void failedRecordingOutranksTheLineUntilItsNews();
    void finishEndsARunningRecordingOnly();
};

void RecordStripTest::stoppedRecordingSaysWhatItCameTo_data()
{
    QTest::addColumn<QList<int>>("gapsMs");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("said");
    QTest::newRow("no gap") << QList<int>{} << false << QStringLiteral("录制结束 run.csv：3 行，用时 1:02:03");
    QTest::newRow("two gaps") << QList<int>{1200, 2000} << false
                              << QStringLiteral("录制结束 run.csv：3 行，用时 1:02:03，断线 2 次共 3.2 秒未录制");
    QTest::newRow("two gaps, English") << QList<int>{1200, 2000} << true
                                       << QStringLiteral("Recording ended run.csv: 3 rows in 1:02:03; the line away 2× "
                                                         "for 3.2 s, not recorded");
}

void RecordStripTest::stoppedRecordingSaysWhatItCameTo()
{
    QFETCH(QList<int>, gapsMs);
    QFETCH(bool, english);
    QFETCH(QString, said);
    meter::language::LanguageSwitcher languages;
    languages.setLanguage(english ? TextLanguage::English : TextLanguage::Chinese);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    StripRig rig;
    QVERIFY(rig.strip.start(path));
    rig.record(2);
    for (int gap : gapsMs)
        rig.strip.noteGap(std::chrono::milliseconds(gap));
    rig.record(1);
    rig.now += 3723'000 + 400; // 1 h 2 min 3.4 s
    rig.strip.control().recordButton()->click();

    QVERIFY(!rig.strip.recording());
    // The strip says it whole, or up to where its room ends; the tool tip
    // holds all of it with the whole path.
    QTRY_VERIFY2(rig.status().text() == said ||
                     (rig.status().text().endsWith(QChar(0x2026)) && said.startsWith(rig.status().text().chopped(1))),
                 qPrintable(rig.status().text()));
    const QString shownInStrip = rig.status().text();
    QCOMPARE(rig.status().toolTip(), QString(said).replace(QStringLiteral("run.csv"), path));
    // The status bar's alarm label says it as well, as news of little weight ...
    QCOMPARE(rig.alarm->message(), said);
    QCOMPARE(rig.strip.alarmRank(), StatusRank::Info);
    QCOMPARE(meter::recording::readCsvFile(path.toStdString()).readings.size(), std::size_t(3));
    // ... until the line has news of its own.
    ++rig.lineEvents;
    rig.alarm->refresh();
    QCOMPARE(rig.alarm->message(), rig.lineAlarm);
    QCOMPARE(rig.strip.alarmRank(), StatusRank::LineAlarm);
    QCOMPARE(rig.status().text(), shownInStrip);

    // A new recording has no summary yet; its gaps are its own.
    QVERIFY(rig.strip.start(folder.filePath(QStringLiteral("next.csv"))));
    QVERIFY(!rig.strip.session().summary());
    rig.strip.stop();
    QCOMPARE(rig.strip.session().summary()->gaps, 0);
    QCOMPARE(rig.strip.session().summary()->rows, std::uint64_t(0));
}

void RecordStripTest::failedRecordingOutranksTheLineUntilItsNews()
{
    // The file may grow no further after two rows, as on a full disk: the
    // third row's write fails (EFBIG, the signal ignored).
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full.csv"));
    StripRig rig;
    QVERIFY(rig.strip.start(path));
    rig.record(2);
    rlimit unlimited{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, previousHandler);
    });
    rlimit limit = unlimited;
    limit.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (int i = 0; i < 50 && rig.strip.recording(); ++i)
        rig.record(1);
    QCOMPARE(rig.strip.session().state(), RecordingSession::State::Failed);
    QCOMPARE(rig.strip.session().rows(), std::uint64_t(2));
    QVERIFY2(rig.alarm->message().startsWith(QStringLiteral("录制已停止：无法写入 full.csv（")),
             qPrintable(rig.alarm->message()));
    QCOMPARE(rig.strip.alarmRank(), StatusRank::WriteFailed);
    const auto& summary = rig.strip.session().summary();
    QVERIFY(summary && summary->failed);
    QVERIFY2(rig.status().toolTip().contains(RecordingControl::summaryText(*summary, path)),
             qPrintable(rig.status().toolTip()));
    ++rig.lineEvents;
    rig.alarm->refresh();
    QCOMPARE(rig.alarm->message(), rig.lineAlarm);
    QCOMPARE(rig.strip.alarmRank(), StatusRank::LineAlarm);
}

void RecordStripTest::finishEndsARunningRecordingOnly()
{
    QTemporaryDir folder;
    StripRig rig;
    // Stopped by the operator before the end: nothing for the program to say.
    QVERIFY(rig.strip.start(folder.filePath(QStringLiteral("early.csv"))));
    rig.strip.stop();
    QCOMPARE(rig.strip.finish(), QString());

    const QString path = folder.filePath(QStringLiteral("late.csv"));
    QVERIFY(rig.strip.start(path));
    rig.record(2);
    rig.now += 5000;
    QCOMPARE(rig.strip.finish(), QStringLiteral("录制结束 late.csv：2 行，用时 0:00:05"));
    QCOMPARE(rig.strip.session().state(), RecordingSession::State::Idle);
    QCOMPARE(meter::recording::readCsvFile(path.toStdString()).readings.size(), std::size_t(2));
}

QTEST_MAIN(RecordStripTest)
#include "record_strip_test.moc"
