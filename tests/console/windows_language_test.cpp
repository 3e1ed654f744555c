// The windows beside the form in both languages: the record strip (idle,
// recording, stopped by a failed write), the live trend window, a recorded
// file's trend window and the traffic window, each switched live both ways
// and started in English: every text translated with its numbers as they
// were, every control with a tool tip, nothing clipped or run off.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <qcustomplot.h>

#include "console_fixture.h"
#include "console/recording_session.h"
#include "text_fit.h"
#include "traffic/traffic_monitor.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_window.h"
#include "trend/trend_window.h"

using namespace meter::console;
using namespace meter::traffic;
using namespace meter::traffic_view;
using namespace meter::trend;
using namespace meter::operation;
using namespace meter::registers;

namespace {

constexpr int kWaitMs = 15000;

enum class Shown { StripIdle, StripRecording, StripStopped, StripFailed, Trend, TrendFile, Traffic };

/// Texts that change by themselves: the power path goes blank 2 s after the
/// last reply, whichever language it is in.
bool changesByItself(const QString& where)
{
    return where.startsWith(QStringLiteral("trendPowerPath "));
}

/// The numbers of a text, in order: translating must leave them as they were.
QStringList numbersOf(const QString& text)
{
    QStringList numbers;
    static const QRegularExpression kNumber(QStringLiteral("[0-9][0-9.]*"));
    for (const QRegularExpressionMatch& match : kNumber.globalMatch(text))
        numbers << match.captured();
    return numbers;
}

/// Reads `reads` times with the read button, each once the last one's reply
/// is in; a click the console declined while it waited is made again.
bool read(ConsoleFixture& console, int reads)
{
    const SlaveCounters& total = console.window().trafficFeed().monitor().counters().total();
    for (int done = 0; done < reads; ++done) {
        const std::uint64_t ok = total.repliesOk;
        QDeadlineTimer deadline(kWaitMs);
        do {
            console.click("读取数据");
            if (QTest::qWaitFor([&] { return total.repliesOk > ok; }, 2000))
                break;
        } while (!deadline.hasExpired());
        if (total.repliesOk <= ok)
            return false;
    }
    return true;
}

/// The pointer over the chart at the newest reading, for the readout of each
/// meter's values.
void pointAtTheChart(TrendWindow& trend)
{
    trend.refreshNow();
    QCustomPlot* plot = trend.plot();
    const QCPGraph* newest = plot->graph(plot->graphCount() - 1);
    QCPAxis* time = plot->axisRect(0)->axis(QCPAxis::atBottom);
    const double key = newest->data()->isEmpty() ? time->range().center() : (newest->data()->constEnd() - 1)->key;
    const QPointF at(time->coordToPixel(key), plot->axisRect(0)->center().y());
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
}

QString joined(const QStringList& faults)
{
    return faults.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Shown)

class WindowsLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void everyTextTranslatedAndFitting_data();
    void everyTextTranslatedAndFitting();

private:
    /// Opens what `shown` names, with readings of meters 1, 2 and 3 behind it.
    QWidget* open(ConsoleFixture& console, Shown shown);

    SettingsFile m_settings;
    QTemporaryDir m_folder;
};

QWidget* WindowsLanguageTest::open(ConsoleFixture& console, Shown shown)
{
    MainWindow& window = console.window();
    for (const char* box : {"选择框1", "选择框2", "选择框3"})
        console.click(box);
    console.click("联机按钮");
    if (!QTest::qWaitFor([&console] { return console.linkState() == LinkState::Ready; }, kWaitMs))
        return nullptr;
    // A long file name, which the strip shortens in the middle.
    const QString recorded =
        QDir(m_folder.path()).filePath(QStringLiteral("meter-20261222-095500-bench-3-long-run-before-delivery.csv"));
    if (shown == Shown::StripRecording || shown == Shown::StripStopped || shown == Shown::TrendFile)
        window.startRecording(recorded);
    if (shown == Shown::StripFailed)
        window.startRecording(QStringLiteral("/dev/full"));
    if (shown == Shown::Trend)
        window.trendWindow().show();
    if (shown == Shown::Traffic)
        window.openTraffic();
    if (!read(console, 6))
        return nullptr;

    switch (shown) {
    case Shown::StripStopped:
        console.click("recordButton"); // stops: the summary is shown
        return console.control<QToolBar>("recordingStrip");
    case Shown::StripIdle:
    case Shown::StripRecording:
    case Shown::StripFailed:
        if (shown == Shown::StripFailed && window.recording().state() != RecordingSession::State::Failed)
            return nullptr;
        return console.control<QToolBar>("recordingStrip");
    case Shown::Trend:
        pointAtTheChart(window.trendWindow());
        return &window.trendWindow();
    case Shown::TrendFile: {
        console.click("recordButton"); // stops the recording
        QFile file(recorded);
        if (!file.open(QIODevice::Append))
            return nullptr;
        file.write("not,a,row\r\n");
        file.close();
        TrendWindow* trend = window.openRecordedFile(recorded);
        // Read in the background: the texts are the ones shown once it is read.
        if (!QTest::qWaitFor([trend] { return !trend->loading(); }, kWaitMs))
            return nullptr;
        pointAtTheChart(*trend);
        return trend;
    }
    case Shown::Traffic:
        // Twice: the counters come up to date every second refresh.
        window.trafficWindow()->refresh();
        window.trafficWindow()->refresh();
        return window.trafficWindow();
    }
    return nullptr;
}

void WindowsLanguageTest::everyTextTranslatedAndFitting_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<bool>("startedInEnglish");
    const std::pair<const char*, Shown> windows[] = {
        {"record strip idle", Shown::StripIdle},     {"record strip recording", Shown::StripRecording},
        {"record strip stopped", Shown::StripStopped},
        {"record strip failed", Shown::StripFailed}, {"trend window", Shown::Trend},
        {"recorded file", Shown::TrendFile},         {"traffic window", Shown::Traffic},
    };
    for (const auto& [name, shown] : windows) {
        QTest::addRow("%s, switched live", name) << shown << false;
        QTest::addRow("%s, --lang en", name) << shown << true;
    }
}

void WindowsLanguageTest::everyTextTranslatedAndFitting()
{
    QFETCH(Shown, shown);
    QFETCH(bool, startedInEnglish);
    QVERIFY(m_folder.isValid());
    FixtureSetup setup;
    if (shown == Shown::Traffic) {
        // Spoiled, prefixed and dropped replies, for the verdicts of faults.
        setup.bus.faults.corruptEvery = 3;
        setup.bus.faults.garbageBytes = 3;
        setup.bus.faults.garbageEvery = 4;
        setup.bus.faults.dropEvery = 5;
    }
    if (startedInEnglish)
        setup.console.language = TextLanguage::English;
    ConsoleFixture console(std::move(setup));
    QVERIFY(console.isServing());
    QWidget* root = open(console, shown);
    QVERIFY(root);
    QStringList faults;

    std::map<QString, QString> chinese;
    if (!startedInEnglish) {
        chinese = shownTexts(root);
        QTRY_VERIFY2((faults = unfitTexts(root)).isEmpty(), qPrintable(joined(faults)));
        console.click("languageButton");
        QTRY_COMPARE(console.control<QPushButton>("串口模式切换")->text(), QStringLiteral("Meter mode"));
    }
    const std::map<QString, QString> english = shownTexts(root);
    for (const auto& [where, text] : english)
        QVERIFY2(!holdsChinese(text), qPrintable(QStringLiteral("%1: \"%2\"").arg(where, text)));
    QTRY_VERIFY2((faults = unfitTexts(root)).isEmpty(), qPrintable(joined(faults)));
    if (startedInEnglish)
        return;

    QStringList lost;
    for (const auto& [where, text] : chinese) {
        if (!english.count(where))
            lost << where;
    }
    for (const auto& [where, text] : english) {
        if (!chinese.count(where))
            lost << where;
    }
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("shown in one language only: ") + lost.join(QStringLiteral(", "))));
    for (const auto& [where, text] : chinese) {
        const QString now = english.at(where);
        if (holdsChinese(text))
            QVERIFY2(now != text, qPrintable(QStringLiteral("%1: \"%2\" stayed").arg(where, text)));
        if (!where.endsWith(QStringLiteral(" tip")) && !changesByItself(where))
            QVERIFY2(numbersOf(now) == numbersOf(text),
                     qPrintable(QStringLiteral("%1: \"%2\" became \"%3\"").arg(where, text, now)));
    }

    console.click("languageButton");
    QTRY_COMPARE(console.control<QPushButton>("串口模式切换")->text(), QStringLiteral("仪表模式切换"));
    const std::map<QString, QString> back = shownTexts(root);
    for (const auto& [where, text] : chinese) {
        if (!changesByItself(where))
            QCOMPARE(back.count(where) ? back.at(where).toUtf8() : QByteArray(), text.toUtf8());
    }
    QTRY_VERIFY2((faults = unfitTexts(root)).isEmpty(), qPrintable(joined(faults)));
}

QTEST_MAIN(WindowsLanguageTest)
#include "windows_language_test.moc"
