// The trend window fed with readings as the console makes them: a series per
// meter and quantity, the spans and following, zoom by the wheel, the drawing
// held to the chart's width, the power path, the PNG, the remembered choices
// and recorded files read back.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <qcustomplot.h>

#include "../console/console_fixture.h"
#include "protocol/line_timing.h"
#include "protocol/reply_frame.h"
#include "recording/csv_format.h"
#include "recording/reading_from_frame.h"
#include "settings/settings_store.h"
#include "trend/trend_window.h"
#include "trend_readings.h"

using namespace meter::console;
using namespace meter::protocol;
using namespace meter::recording;
using namespace meter::settings;
using namespace meter::trend;
using namespace trend_test;

// QTest::addColumn and QFETCH carry the span through a QVariant, and that needs the enum known as
// a metatype. The macro specialises a template of Qt's, so it stands outside the namespaces and
// ahead of its first use.
Q_DECLARE_METATYPE(TrendViewport::Span)

namespace {

// Taken from chart 0 alone. The range is in plot keys, which are seconds since the epoch, so the
// tests compare it with keyOf() of a time in milliseconds.
QCPRange timeRange(const TrendWindow& window)
{
    return window.plot()->axisRect(0)->axis(QCPAxis::atBottom)->range();
}

/// The graphs drawn against the left axis of chart 0 (voltage), 1 (current), 2 (power).
QList<QCPGraph*> meterGraphs(const TrendWindow& window, int chart)
{
    // Kept in the order the axis rect holds them, and the tests use the index as the meter: with
    // meters 1, 2, 3 and 7 fed, index 2 is meter 3 in each chart.
    QList<QCPGraph*> graphs;
    for (QCPGraph* graph : window.plot()->axisRect(chart)->graphs()) {
        // Two other curves share chart 2. The efficiency drops out by its axis, being drawn
        // against the right one; the loss is in watts on the same left axis as the meters, so only
        // its object name tells it apart.
        if (graph->valueAxis() == window.plot()->axisRect(chart)->axis(QCPAxis::atLeft) &&
            graph->objectName() != QLatin1String("trendLoss"))
            graphs << graph;
    }
    return graphs;
}

// Found by its axis, not by a name: the first graph of chart 2 drawn against the right axis. It is
// null when there is none, and the tests use the result unchecked, so they call it only once the
// window has its graphs.
QCPGraph* efficiencyGraph(const TrendWindow& window)
{
    for (QCPGraph* graph : window.plot()->axisRect(2)->graphs()) {
        if (graph->valueAxis() == window.plot()->axisRect(2)->axis(QCPAxis::atRight))
            return graph;
    }
    return nullptr;
}

QString powerPathText(const TrendWindow& window)
{
    // Looked up by object name and used unchecked: renaming the label in the window would crash
    // the tests here rather than fail a comparison.
    return window.findChild<QLabel*>(QStringLiteral("trendPowerPath"))->text();
}

void wheel(QWidget* widget, int delta)
{
    // Half the width puts the pointer in the middle of the time range, so a zoom around it trims
    // both ends. A delta of 120 is one notch of an ordinary mouse wheel in Qt's units.
    const QPointF at(widget->width() / 2.0, widget->height() / 4.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent runs the handler before it returns, so the callers can read the new range on the
    // next line without turning the event loop.
    QCoreApplication::sendEvent(widget, &event);
}

/// A live window shown on a made-up clock that reads `now`.
std::unique_ptr<TrendWindow> liveWindowOn(SettingsStore& store, const std::int64_t& now)
{
    auto window = std::make_unique<TrendWindow>(TrendWindow::Mode::Live, store);
    // The clock goes on reading the caller's variable: a test moves time by changing `now`, with
    // no further call to the window. The variable must therefore outlive the window, which is why
    // the tests declare it first.
    window->setClock(clockReading(now));
    window->resize(900, 600);
    window->show();
    return window;
}

/// The history keeps single-precision values.
bool nearly(double a, double b)
{
    // The tolerance is a millionth of the expected value, and never less than 1e-6. For 12.305
    // that is about 1.2e-5, well above the rounding of a float there (under 1e-6) and well below
    // the last decimal shown, 0.001. QCOMPARE on doubles is far stricter and would fail on such
    // values.
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data fills the rows for
// the slot of the same name. The windows here are built on the one m_store, so what one test
// chooses could reach the next, and init() is there to prevent that.
class TrendWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row. A live window takes up the stored span and follow
    // choice, so without this a test that expects following to be on at the start would depend on
    // what ran before it.
    void init() { m_settings.remove(); }
    // Runs once after the last test, so that no settings stay behind for another run.
    void cleanupTestCase() { m_settings.remove(); }

    void aSeriesForEveryMeterThatAnswers();
    void spansFollowAndTheWheel();
    void aSilenceShowsWhileFollowing();
    void aPausedViewStaysPutWhileTheClockRuns();
    void timeAxisTellsTheClock_data();
    void timeAxisTellsTheClock();
    void drawnAsManyColumnsAsTheChartIsWide();
    void powerPath();
    void readoutAtThePointer();
    void cursorsTellWhatLiesBetweenThem();
    void savedAsPng();
    void choicesAreRemembered();
    void geometryRememberedAcrossARestart_data();
    void geometryRememberedAcrossARestart();
    void geometryNotWrittenWhenNeverOpened();
    void recordedFiles_data();
    void recordedFiles();
    void aRecordingOpensWholeAndAZoomIsCustom();
    void pathsThatAreNoRecordingAreSaid_data();
    void pathsThatAreNoRecordingAreSaid();
    void aLargeFileLoadsWhileTheWindowAnswers();

private:
    // Gives a test the stored value under a key, so it can check what was saved and not just what
    // a window still holds.
    SettingsFile m_settings;
    SettingsStore m_store;
};

void TrendWindowTest::aSeriesForEveryMeterThatAnswers()
{
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    // Thirty rounds a second apart. The address goes into the hundreds of millivolts and the round
    // into the last digits, so a value found in a graph tells both its meter and its round.
    for (int i = 0; i < 30; ++i) {
        for (int address : {1, 2, 3, 7})
            window.addReading(readingOf(address, 12000 + address * 100 + i, 1000 + address, kStartMs + i * 1000));
    }
    window.show();
    // Readings are not drawn the moment they arrive but when a refresh is due. Forcing one here
    // means the graphs can be examined at once.
    window.refreshNow();

    // Three charts of one graph a meter, each meter in one colour of its own.
    std::set<QRgb> colours;
    for (int chart = 0; chart < 3; ++chart) {
        const QList<QCPGraph*> graphs = meterGraphs(window, chart);
        QCOMPARE(graphs.size(), 4);
        for (int i = 0; i < graphs.size(); ++i) {
            // Chart 0 is the reference: the same index must have the same colour in all three
            // charts. Together with the set of four colours below, that means one colour a meter
            // and no colour shared by two.
            QCOMPARE(graphs[i]->pen().color(), meterGraphs(window, 0)[i]->pen().color());
            QCOMPARE(graphs[i]->data()->size(), 30);
        }
    }
    for (QCPGraph* graph : meterGraphs(window, 0))
        colours.insert(graph->pen().color().rgb());
    QCOMPARE(colours.size(), std::size_t(4));
    // The legend: the four meters, then the loss and the efficiency.
    QCPLegend* legend = window.plot()->legend;
    // Each meter has three graphs but one entry, so 4 meters + loss + efficiency make 6. Twelve
    // meter graphs each with an entry would give 14.
    QCOMPARE(legend->itemCount(), 6);
    QCOMPARE(legend->itemWithPlottable(meterGraphs(window, 0)[0])->plottable()->name(), QStringLiteral("仪表1 输入"));
    QCOMPARE(legend->itemWithPlottable(meterGraphs(window, 0)[3])->plottable()->name(), QStringLiteral("仪表7"));
    QCOMPARE(legend->item(4), legend->itemWithPlottable(window.findChild<QCPGraph*>(QStringLiteral("trendLoss"))));
    QCOMPARE(legend->item(5), legend->itemWithPlottable(efficiencyGraph(window)));

    // Meter 3's values at their clock times: voltage, current, V x I as the
    // panel writes it (three decimals).
    const auto voltage = meterGraphs(window, 0)[2]->data();
    const auto power = meterGraphs(window, 2)[2]->data();
    QCOMPARE(voltage->at(5)->key, keyOf(kStartMs + 5000));
    // Meter 3 in round 5 was fed 12000 + 300 + 5 = 12305 mV and 1000 + 3 = 1003 mA. The raw
    // product is 12.341915 W; the graph must hold 12.342, and the two lie further apart than
    // nearly() allows, so an unrounded product fails.
    QVERIFY(nearly(voltage->at(5)->value, 12.305));
    QVERIFY(nearly(meterGraphs(window, 1)[2]->data()->at(5)->value, 1.003));
    QVERIFY(nearly(power->at(5)->value, 12.342));
    // The time axis tells clock times.
    QVERIFY(qSharedPointerDynamicCast<QCPAxisTickerDateTime>(
        window.plot()->axisRect(2)->axis(QCPAxis::atBottom)->ticker()));
}

void TrendWindowTest::spansFollowAndTheWheel()
{
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    // With this clock the view ends at the newest reading and not at the machine's present time.
    // The ranges compared below, which end at `newest`, rest on that.
    window.setClock(clockBeforeTheReadings);
    window.resize(900, 600);
    window.show();
    std::int64_t newest = kStartMs;
    for (int i = 0; i <= 600; ++i) {
        newest = kStartMs + i * 1000;
        window.addReading(readingOf(1, 12000 + i % 50, 1000, newest));
    }
    auto* span = window.findChild<QComboBox*>(QStringLiteral("trendSpan"));
    auto* follow = window.findChild<QCheckBox*>(QStringLiteral("trendFollow"));
    QVERIFY(follow->isChecked());

    // The enum value doubles as the index in the box, so the items must stand in the order of
    // TrendViewport::Span. Adding or moving a span means changing both.
    span->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneMinute));
    QCOMPARE(timeRange(window), QCPRange(keyOf(newest - 60'000), keyOf(newest)));
    // Readings on both edges of the view count: 0 s to 60 s at one a second is 61 points.
    QCOMPARE(meterGraphs(window, 0)[0]->data()->size(), 61);

    // A new reading: the chart moves along by itself once the refresh is due.
    newest += 1000;
    window.addReading(readingOf(1, 12100, 1000, newest));
    // No refreshNow() here, on purpose: the check is that the window redraws by its own timer. The
    // macro turns the event loop while it waits, which lets that timer fire.
    QTRY_COMPARE_WITH_TIMEOUT(timeRange(window), QCPRange(keyOf(newest - 60'000), keyOf(newest)), 10000);

    span->setCurrentIndex(static_cast<int>(TrendViewport::Span::All));
    QCOMPARE(timeRange(window), QCPRange(keyOf(kStartMs), keyOf(newest)));

    // The wheel zooms in around the pointer and pauses following; new
    // readings leave the view where it is.
    wheel(window.plot(), 120);
    const QCPRange zoomed = timeRange(window);
    QVERIFY(zoomed.size() < keyOf(newest) - keyOf(kStartMs));
    QVERIFY(!follow->isChecked());
    QVERIFY(!window.viewport().follows());
    // Five seconds of new readings would push the right edge of a following view by five seconds.
    // The refresh after the loop is forced, so an unchanged range means the view held still and
    // not that the redraw had yet to come.
    for (int i = 0; i < 5; ++i) {
        newest += 1000;
        window.addReading(readingOf(1, 12100, 1000, newest));
    }
    window.refreshNow();
    QCOMPARE(timeRange(window), zoomed);

    // Ticking follow again goes back to the newest reading.
    follow->setChecked(true);
    // Following brings back the chosen span too, not just the right edge: the box was on All, so
    // the view is again the whole record and the zoomed width is gone.
    QCOMPARE(timeRange(window), QCPRange(keyOf(kStartMs), keyOf(newest)));
}

void TrendWindowTest::aSilenceShowsWhileFollowing()
{
    std::int64_t now = kStartMs;
    const std::unique_ptr<TrendWindow> shown = liveWindowOn(m_store, now);
    TrendWindow& window = *shown;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneMinute));
    // Steps back from the end past NaN values, which QCustomPlot draws as a break in the line and
    // which are no readings. Gives 0.0 when the graph has no real value at all.
    const auto lastKey = [](const QCPGraph* graph) {
        for (auto point = graph->data()->constEnd(); point != graph->data()->constBegin();) {
            --point;
            if (!std::isnan(point->value))
                return point->key;
        }
        return 0.0;
    };
    // `now` is captured by reference, so the same check serves each later moment. Both edges must
    // match: the view keeps its width of a minute while it moves.
    const auto followsTheClock = [&window, &now] {
        return timeRange(window) == QCPRange(keyOf(now - 60'000), keyOf(now));
    };

    // 20 s of both meters, a reading a second each; then meter 1 falls silent
    // for 30 s while meter 2 goes on answering.
    for (int i = 0; i <= 50; ++i) {
        // The clock and the readings advance together, ending at 50 s. Meter 1 has 21 readings up
        // to 20 s and meter 2 has 51, so the minute shown holds a silence of 30 s at its right end
        // for meter 1 only.
        now = kStartMs + i * 1000;
        if (i <= 20)
            window.addReading(readingOf(1, 12000, 1000, now, now));
        window.addReading(readingOf(2, 11000, 900, now, now));
    }
    const std::int64_t lastOfMeter1 = kStartMs + 20'000;
    QTRY_VERIFY_WITH_TIMEOUT(followsTheClock(), 10000);
    QCPGraph* meter1 = meterGraphs(window, 0)[0];
    QCPGraph* meter2 = meterGraphs(window, 0)[1];
    QCOMPARE(lastKey(meter1), keyOf(lastOfMeter1));
    QCOMPARE(lastKey(meter2), keyOf(now));

    // Drawn: no line of meter 1 after its last reading, meter 2's up to now.
    const auto drawnBetween = [&window](const QCPGraph* graph, std::int64_t fromMs, std::int64_t toMs) {
        // Renders the plot afresh at each call and looks for one pixel of exactly the line's
        // colour in the columns between the two times. Pixels blended by smoothing do not match,
        // so a find means the line itself is there; the scan stays within the height of chart 0.
        const QImage image = window.plot()->toPixmap().toImage();
        const QRgb colour = graph->pen().color().rgb();
        const int left = qRound(graph->keyAxis()->coordToPixel(keyOf(fromMs)));
        const int right = qRound(graph->keyAxis()->coordToPixel(keyOf(toMs)));
        const QRect chart = window.plot()->axisRect(0)->rect();
        for (int x = left; x <= right; ++x) {
            for (int y = chart.top(); y <= chart.bottom(); ++y) {
                if (image.valid(x, y) && image.pixel(x, y) == colour)
                    return true;
            }
        }
        return false;
    };
    // The stretches stop or start a second away from the last reading. The line has a width and
    // the pixel positions are rounded, so a stretch starting right at that reading could catch the
    // line's own end.
    QVERIFY(drawnBetween(meter1, lastOfMeter1 - 10'000, lastOfMeter1 - 1000));
    QVERIFY(!drawnBetween(meter1, lastOfMeter1 + 1000, now));
    QVERIFY(drawnBetween(meter2, now - 10'000, now - 1000));

    // Then both fall silent: the right edge still moves with the clock alone.
    now += 30'000;
    QTRY_VERIFY_WITH_TIMEOUT(followsTheClock(), 10000);
    QCOMPARE(lastKey(meter1), keyOf(lastOfMeter1));
    QCOMPARE(lastKey(meter2), keyOf(kStartMs + 50'000));
    QVERIFY(drawnBetween(meter2, kStartMs + 40'000, kStartMs + 49'000));
    QVERIFY(!drawnBetween(meter2, kStartMs + 51'000, now));
    QVERIFY(!drawnBetween(meter1, lastOfMeter1 + 1000, now));

    // The readout at the right edge: no value for a meter silent there. Meter 2
    // comes back first, so the edge has a value of it but none of meter 1.
    now += 1000;
    window.addReading(readingOf(2, 11000, 900, now, now));
    QTRY_VERIFY_WITH_TIMEOUT(followsTheClock(), 10000);
    QCPAxis* time = window.plot()->axisRect(0)->axis(QCPAxis::atBottom);
    // One pixel in from the right edge keeps the pointer inside the chart after rounding, while
    // still reading practically the present moment.
    const QPoint edge(qRound(time->coordToPixel(keyOf(now))) - 1, window.plot()->axisRect(0)->center().y());
    QTest::mouseMove(window.plot(), edge);
    auto* readout = window.findChild<QLabel*>(QStringLiteral("trendReadout"));
    QTRY_VERIFY2_WITH_TIMEOUT(readout->text().contains(QStringLiteral("仪表2 输出: 11.000 V")), qPrintable(readout->text()), 5000);
    // Checked only after meter 2's value has turned up, so the text is known to be that of the
    // edge. An empty readout would also lack meter 1 and prove nothing.
    QVERIFY2(!readout->text().contains(QStringLiteral("仪表1")), qPrintable(readout->text()));
}

void TrendWindowTest::aPausedViewStaysPutWhileTheClockRuns()
{
    std::int64_t now = kStartMs;
    const std::unique_ptr<TrendWindow> shown = liveWindowOn(m_store, now);
    TrendWindow& window = *shown;
    for (int i = 0; i <= 20; ++i) {
        now = kStartMs + i * 1000;
        window.addReading(readingOf(1, 12000, 1000, now, now));
    }
    window.refreshNow();
    auto* follow = window.findChild<QCheckBox*>(QStringLiteral("trendFollow"));
    // Unticking must freeze the view where it stands, so its right edge is still the clock's time
    // at that moment, 20 s after the start.
    follow->setChecked(false);
    const QCPRange paused = timeRange(window);
    QCOMPARE(paused.upper, keyOf(now));

    // Neither the clock nor a redraw moves it.
    now += 30'000;
    // The redraw is forced with the clock 30 s further on. Without it the range could look unmoved
    // merely because no refresh had come.
    window.refreshNow();
    QCOMPARE(timeRange(window), paused);
    // Following again: the edge is the clock's "now", past the last reading.
    follow->setChecked(true);
    // The clock stands at 50 s and the last reading at 20 s, so an edge taken from the newest
    // reading would be 30 s short here.
    QCOMPARE(timeRange(window).upper, keyOf(now));
}

void TrendWindowTest::timeAxisTellsTheClock_data()
{
    QTest::addColumn<TrendViewport::Span>("span");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("twoDays"); // whatever the time zone

    QTest::newRow("1 min: seconds") << TrendViewport::Span::OneMinute << QStringLiteral("HH:mm:ss") << false;
    QTest::newRow("10 min: seconds") << TrendViewport::Span::TenMinutes << QStringLiteral("HH:mm:ss") << false;
    QTest::newRow("1 h: minutes") << TrendViewport::Span::OneHour << QStringLiteral("HH:mm") << false;
    QTest::newRow("24 h: minutes") << TrendViewport::Span::OneDay << QStringLiteral("HH:mm") << false;
    // Thirty hours hold a midnight in any time zone, so two dates are certain in this row alone,
    // and the ticks need the day as well as the time.
    QTest::newRow("all of 30 h: the day under each tick")
        << TrendViewport::Span::All << QStringLiteral("HH:mm\nMM-dd") << true;
}

void TrendWindowTest::timeAxisTellsTheClock()
{
    QFETCH(TrendViewport::Span, span);
    QFETCH(QString, format);
    QFETCH(bool, twoDays);

    // Thirty hours of one meter, a reading a minute.
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.resize(900, 600);
    window.show();
    constexpr std::int64_t kMinute = 60'000;
    const std::int64_t newest = kStartMs + 30 * 60 * kMinute;
    for (std::int64_t at = kStartMs; at <= newest; at += kMinute)
        window.addReading(readingOf(1, 12000, 1000, at));
    // Set after the readings are in, so the view is worked out from the full thirty hours: All
    // covers 1801 readings, the shorter spans only the end of them.
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(static_cast<int>(span));

    // Only the lowest chart labels the shared axis: the clock at the ticks,
    // the date (or dates) once in the axis label.
    QCPAxis* time = window.plot()->axisRect(2)->axis(QCPAxis::atBottom);
    QVERIFY(time->tickLabels());
    QVERIFY(!window.plot()->axisRect(0)->axis(QCPAxis::atBottom)->tickLabels());
    // The pointer is kept and asked again after the zoom at the end. The window therefore has to
    // change the format on this same ticker; putting a new ticker on the axis would leave this one
    // with its old format.
    const auto ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(time->ticker());
    QVERIFY(ticker);
    QCOMPARE(ticker->dateTimeFormat(), format);
    const QCPRange keys = time->range();
    // Keys are seconds as doubles, turned back into milliseconds by rounding. Plain truncation
    // could lose a millisecond and, for an edge at midnight, name the day before.
    const QString first = QDateTime::fromMSecsSinceEpoch(std::llround(keys.lower * 1000)).toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = QDateTime::fromMSecsSinceEpoch(std::llround(keys.upper * 1000)).toString(QStringLiteral("yyyy-MM-dd"));
    // False in a row means "not known", not "one day": a 24 h view may well cross midnight. So
    // only the true row insists on two dates, and the label check below takes whichever form the
    // dates call for.
    if (twoDays)
        QVERIFY(first != last);
    QCOMPARE(time->label(), first != last ? QStringLiteral("时间 (%1 – %2)").arg(first, last) : QStringLiteral("时间 (%1)").arg(last));

    // Zoomed in from there, the ticks tell seconds again.
    for (int i = 0; i < 30 && time->range().size() > 15 * 60; ++i)
        wheel(window.plot(), 120);
    QVERIFY(time->range().size() <= 15 * 60);
    QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("HH:mm:ss"));
}

void TrendWindowTest::drawnAsManyColumnsAsTheChartIsWide()
{
    // A day of one meter at one reading every 2 s, and one spike up and one
    // down, each a single reading.
    constexpr int kReadings = 43'200;
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.resize(1200, 700);
    for (int i = 0; i < kReadings; ++i) {
        // The normal readings stay within 12.000 to 12.006 V, so the two spikes are the only
        // values far from the band. Each is one reading out of 43,200, which taking every n-th
        // reading or an average would lose or flatten.
        int millivolts = 12000 + i % 7;
        if (i == 10'001)
            millivolts = 15000;
        if (i == 30'003)
            millivolts = 9000;
        window.addReading(readingOf(1, millivolts, 1000, kStartMs + std::int64_t(i) * 2000));
    }
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(static_cast<int>(TrendViewport::Span::All));

    const auto data = meterGraphs(window, 0)[0]->data();
    const int width = window.plot()->axisRect(0)->width();
    // Two points a pixel column are enough for its lowest and highest value. In a window 1200 px
    // wide that is at most 2400 points for 43,200 readings, or at least 36 readings to each
    // column.
    QVERIFY2(data->size() <= 2 * width, qPrintable(QStringLiteral("%1 points, %2 px").arg(data->size()).arg(width)));
    // The lower limit catches the opposite mistake: thinning so hard that the line no longer has
    // detail in about every other column.
    QVERIFY2(data->size() >= width / 2, qPrintable(QStringLiteral("%1 points, %2 px").arg(data->size()).arg(width)));
    double low = 1e9;
    double high = -1e9;
    for (const QCPGraphData& point : *data) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    QVERIFY(nearly(high, 15.0));
    QVERIFY(nearly(low, 9.0));
    // And drawn: at each spike's time and height the pixels are the line's.
    QCPGraph* graph = meterGraphs(window, 0)[0];
    const QImage image = window.plot()->toPixmap().toImage();
    const QRgb colour = graph->pen().color().rgb();
    // Looks in a box of 5 by 5 pixels around the expected spot, since the coordinates are rounded
    // and a peak one column wide may land a pixel aside. The colour must match exactly.
    const auto drawnAt = [&](std::int64_t unixMs, double value) {
        const int x = qRound(graph->keyAxis()->coordToPixel(keyOf(unixMs)));
        const int y = qRound(graph->valueAxis()->coordToPixel(value));
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == colour)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(drawnAt(kStartMs + 10'001LL * 2000, 15.0));
    QVERIFY(drawnAt(kStartMs + 30'003LL * 2000, 9.0));
    QVERIFY(!drawnAt(kStartMs + 20'000LL * 2000, 13.0)); // nothing else goes that high
    // Zoomed to a minute, every reading is drawn as it came.
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))
        ->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneMinute));
    // 60 s at one reading every 2 s, both edges included: 60 / 2 + 1 = 31. Nothing is merged once
    // there are fewer readings than columns.
    QCOMPARE(meterGraphs(window, 0)[0]->data()->size(), 31);
}

void TrendWindowTest::powerPath()
{
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.show();

    // Meters read in turn, one every 3 s: meter 1 answered 6 s ago, and still
    // its round gives the efficiency.
    std::int64_t now = meter::protocol::steadyNowMs();
    // Volts times amps: 20 W at meter 1, 15 W at meter 2, 8 W at meter 3. So 15 / 20 is 75.0 % and
    // 20 − 15 is 5.000 W.
    window.addReading(readingOf(1, 10000, 2000, kStartMs, now - 6000));
    window.addReading(readingOf(2, 10000, 1500, kStartMs + 3000, now - 3000));
    window.addReading(readingOf(3, 8000, 1000, kStartMs + 6000, now));
    window.refreshNow();
    QVERIFY2(powerPathText(window).contains(QStringLiteral("P(2)/P(1)：75.0 %")), qPrintable(powerPathText(window)));
    QVERIFY2(powerPathText(window).contains(QStringLiteral("P(1)−P(2)：5.000 W")), qPrintable(powerPathText(window)));

    // The next round: 16 W out of 20 W in, 8 W into the load.
    now = meter::protocol::steadyNowMs();
    window.addReading(readingOf(1, 10000, 2000, kStartMs + 9000, now));
    window.addReading(readingOf(2, 10000, 1600, kStartMs + 9100, now));
    window.addReading(readingOf(3, 8000, 1000, kStartMs + 9200, now));
    window.refreshNow();
    QVERIFY2(powerPathText(window).contains(QStringLiteral("80.0 %")), qPrintable(powerPathText(window)));
    QVERIFY2(powerPathText(window).contains(QStringLiteral("8.000 W")), qPrintable(powerPathText(window)));
    const auto efficiency = efficiencyGraph(window)->data();
    QVERIFY(!efficiency->isEmpty());
    QVERIFY(nearly((efficiency->constEnd() - 1)->value, 80.0));
    // Six readings in two rounds give two points: one figure a round, not a new one with each
    // reading that arrives.
    QCOMPARE(efficiency->size(), 2);
    // The loss of each round on the power chart's watts.
    const auto loss = window.findChild<QCPGraph*>(QStringLiteral("trendLoss"))->data();
    QCOMPARE(loss->size(), 2);
    QVERIFY(nearly(loss->at(0)->value, 5.0));
    QVERIFY(nearly(loss->at(1)->value, 4.0));
    // On its own axis at the power chart's right, ten points wide at the
    // least: an efficiency that hardly moves is drawn as a calm line.
    const QCPRange percent = efficiencyGraph(window)->valueAxis()->range();
    QVERIFY(efficiencyGraph(window)->valueAxis()->axisType() == QCPAxis::atRight);
    // The points are 75 and 80 %, only 5 apart, so a range fitted tightly to them would fail the
    // width of 10. The strict comparisons keep the last point off the very edge.
    QVERIFY2(percent.lower < 80.0 && percent.upper > 80.0 && percent.size() >= 10.0,
             qPrintable(QStringLiteral("%1..%2").arg(percent.lower).arg(percent.upper)));

    // When the meters fall silent the figure goes blank by itself.
    QTRY_VERIFY_WITH_TIMEOUT(powerPathText(window).contains(QStringLiteral("P(2)/P(1)：-")), 10000);
    QVERIFY(powerPathText(window).contains(QStringLiteral("P(3)：-")));
}

void TrendWindowTest::cursorsTellWhatLiesBetweenThem()
{
    // Half an hour of 12 V and 2 A read once a second: 1.000 Ah and 12.000 Wh.
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.resize(900, 700);
    constexpr int kSeconds = 30 * 60;
    for (int i = 0; i <= kSeconds; ++i)
        window.addReading(readingOf(1, 12000, 2000, kStartMs + i * 1000LL));
    // Meter 2's current rises by 1 mA a second, 0 to 1.8 A: its mean is 0.9 A.
    for (int i = 0; i <= kSeconds; ++i)
        window.addReading(readingOf(2, 10000, i, kStartMs + i * 1000LL));
    window.show();
    window.refreshNow();
    // The label is fetched anew at each use, so the checks see its present text and state.
    const auto stats = [&window] { return window.findChild<QLabel*>(QStringLiteral("trendCursorStats")); };
    QVERIFY(stats()->isHidden());

    // Set later one first: the values read from the earlier to the later.
    window.setCursors(kStartMs + kSeconds * 1000LL, kStartMs);
    // The first cursor is at 30 min and the second at 0. Values must still run forward in time;
    // taken in the order given, meter 2's current would read as a fall from 1.800 to 0.000.
    const QString text = stats()->text();
    QVERIFY2(text.contains(QStringLiteral("相隔 0:30:00.000")), qPrintable(text));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Each meter and quantity has a line of its own that starts with both names. A missing line
    // comes back as an empty string, so the contains() after it fails and prints the text.
    const auto lineOf = [&lines](const QString& start) {
        for (const QString& line : lines) {
            if (line.startsWith(start))
                return line;
        }
        return QString();
    };
    // 2 A for half an hour is 1 Ah, and 12 V x 2 A = 24 W for half an hour is 12 Wh. These follow
    // from time and value, not from the count of 1801 readings.
    QVERIFY2(lineOf(QStringLiteral("仪表1 输入 电流")).contains(QStringLiteral("积分 1.000 Ah")), qPrintable(text));
    QVERIFY2(lineOf(QStringLiteral("仪表1 输入 功率")).contains(QStringLiteral("积分 12.000 Wh")), qPrintable(text));
    QVERIFY2(lineOf(QStringLiteral("仪表1 输入 电压")).contains(QStringLiteral("12.000 → 12.000 V，差 0.000")),
             qPrintable(text));
    const QString rising = lineOf(QStringLiteral("仪表2 输出 电流"));
    QVERIFY2(rising.contains(QStringLiteral("0.000 → 1.800 A，差 1.800，最小 0.000，最大 1.800，平均 0.900")),
             qPrintable(rising));
    // The mean of 0.9 A over 0.5 h is 0.45 Ah. A steady current cannot tell a proper integral from
    // last value times duration; this ramp can, as 1.8 A x 0.5 h would give 0.900.
    QVERIFY2(rising.contains(QStringLiteral("积分 0.450 Ah")), qPrintable(rising));

    // Ctrl+click moves the first cursor (the one at 30 min) to where the
    // pointer is, 10 min in; the second stays at the start.
    QWidget* plot = window.plot();
    QCPAxis* time = window.plot()->axisRect(0)->axis(QCPAxis::atBottom);
    // A click lands on a whole pixel, and a pixel covers a stretch of time, so the cursor may end
    // up slightly before or after ten minutes. That is why the check below accepts 0:09: as well
    // as 0:10:.
    const int x = qRound(time->coordToPixel(keyOf(kStartMs + 600'000)));
    const QPoint at(x, window.plot()->axisRect(0)->center().y());
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ControlModifier, at);
    const QString moved = stats()->text();
    QVERIFY2(moved.contains(QStringLiteral("相隔 0:10:")) || moved.contains(QStringLiteral("相隔 0:09:")),
             qPrintable(moved));

    window.clearCursors();
    // Clearing takes the label away altogether and does not leave an old interval on show.
    QVERIFY(stats()->isHidden());
}

void TrendWindowTest::readoutAtThePointer()
{
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.resize(900, 600);
    window.show();
    for (int i = 0; i <= 60; ++i) {
        // Only the reading at 30 s has 12.345 V; its neighbours a second away have 12.000. Meter 2
        // answers half a second later, so it has no reading at the instant pointed at, and the
        // readout has to find one nearby.
        window.addReading(readingOf(1, i == 30 ? 12345 : 12000, 1500, kStartMs + i * 1000));
        window.addReading(readingOf(2, 11000, 1200, kStartMs + i * 1000 + 500));
    }
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneMinute));
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCPAxis* time = window.plot()->axisRect(0)->axis(QCPAxis::atBottom);
    const int x = static_cast<int>(std::lround(time->coordToPixel(keyOf(kStartMs + 30'000))));
    const int y = window.plot()->axisRect(0)->center().y();
    QTest::mouseMove(window.plot(), QPoint(x, y));
    auto* readout = window.findChild<QLabel*>(QStringLiteral("trendReadout"));
    // The expected text is waited for, since the readout need not change within the mouse call
    // itself. On failure the pointer's position is printed with the text.
    QTRY_VERIFY2_WITH_TIMEOUT(readout->text().contains(QStringLiteral("12.345 V")),
                              qPrintable(readout->text() + QStringLiteral(" at %1,%2").arg(x).arg(y)), 5000);
    // 12.345 V x 1.5 A is 18.5175 W, shown as 18.518: three decimals, rounded as on the power
    // chart.
    QVERIFY2(readout->text().contains(QStringLiteral("仪表1 输入: 12.345 V 1.500 A 18.518 W")), qPrintable(readout->text()));
    QVERIFY2(readout->text().contains(QStringLiteral("仪表2 输出: 11.000 V 1.200 A 13.200 W")), qPrintable(readout->text()));
    QVERIFY2(readout->text().contains(QStringLiteral("08:00:30")), qPrintable(readout->text()));
    // A line under the pointer on each chart, at the instant read.
    const auto pointerLines = [&window] {
        // Hidden lines are left out, because the window may keep its line items and only switch
        // them off. What counts is what can be seen.
        QList<QCPItemStraightLine*> shown;
        for (QCPItemStraightLine* line : window.findChildren<QCPItemStraightLine*>(QStringLiteral("trendPointerLine"))) {
            if (line->visible())
                shown << line;
        }
        return shown;
    };
    QCOMPARE(pointerLines().size(), 3);
    // Half a second is less than the distance between two readings of meter 1, so a line on a
    // neighbouring reading would not pass.
    QVERIFY(std::abs(pointerLines()[0]->point1->coords().x() - keyOf(kStartMs + 30'000)) < 0.5);

    // The pointer leaves: no values of an instant nobody points at, no line.
    QEvent leave(QEvent::Leave);
    // The leave event is sent straight to the plot and handled before the call returns, so the
    // checks after it need no waiting.
    QCoreApplication::sendEvent(window.plot(), &leave);
    // A voltage in the readout is followed by a space and the current, as in "12.345 V 1.500 A",
    // so "V " stands for any value still shown.
    QVERIFY2(!readout->text().contains(QStringLiteral("V ")), qPrintable(readout->text()));
    QVERIFY(pointerLines().isEmpty());
}

void TrendWindowTest::savedAsPng()
{
    TrendWindow window(TrendWindow::Mode::Live, m_store);
    window.setClock(clockBeforeTheReadings);
    window.resize(800, 600);
    for (int i = 0; i < 100; ++i)
        window.addReading(readingOf(1, 12000 + i, 1000, kStartMs + i * 1000));
    window.show();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trend.png"));
    QVERIFY(window.savePng(path));

    QImage image(path);
    // The picture has the plot's size as seen on screen, neither scaled nor including the controls
    // around it.
    QCOMPARE(image.size(), window.plot()->size());
    // Meter 1's line is in it.
    const QRgb colour = meterGraphs(window, 0)[0]->pen().color().rgb();
    bool found = false;
    // Stops at the first pixel of exactly the line's colour. An empty or blank picture of the
    // right size would pass the size check but not this one.
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == colour;
    }
    QVERIFY(found);

    // The folder does not exist, and savePng() must report that by returning false.
    QVERIFY(!window.savePng(folder.filePath(QStringLiteral("no-such-folder/trend.png"))));
}

void TrendWindowTest::choicesAreRemembered()
{
    {
        TrendWindow window(TrendWindow::Mode::Live, m_store);
        window.setClock(clockBeforeTheReadings);
        window.show();
        window.setGeometry(120, 90, 777, 555);
        window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneHour));
        // Both choices differ from what a live window starts with, so finding them later shows
        // they were stored and not just defaulted.
        window.findChild<QCheckBox*>(QStringLiteral("trendFollow"))->setChecked(false);
        // Closed and then destroyed at the end of the block, so the values read below come from
        // the settings and not from a living window.
        window.close();
    }
    QCOMPARE(m_settings.stored(QStringLiteral("trend/span")), QStringLiteral("1h"));
    QCOMPARE(m_settings.stored(QStringLiteral("trend/follow")), QStringLiteral("0"));

    TrendWindow again(TrendWindow::Mode::Live, m_store);
    again.setClock(clockBeforeTheReadings);
    QCOMPARE(again.viewport().span(), TrendViewport::Span::OneHour);
    // The spans run 1 min, 10 min, 1 h, so index 2 is the hour: the box must agree with the
    // viewport and not only the viewport with the store.
    QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("trendSpan"))->currentIndex(), 2);
    QVERIFY(!again.findChild<QCheckBox*>(QStringLiteral("trendFollow"))->isChecked());
    QVERIFY(!again.viewport().follows());
    QCOMPARE(again.size(), QSize(777, 555));

    // A file window neither takes nor leaves the live window's choices.
    TrendWindow file(TrendWindow::Mode::File, m_store);
    QCOMPARE(file.viewport().span(), TrendViewport::Span::All);
    // Index 0 is the one-minute span. Choosing it in a file window must leave the stored "1h" as
    // the live window wrote it.
    file.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(0);
    QCOMPARE(m_settings.stored(QStringLiteral("trend/span")), QStringLiteral("1h"));
}

void TrendWindowTest::geometryRememberedAcrossARestart_data()
{
    QTest::addColumn<bool>("openAtQuit");
    // In this row the trend window is already hidden when the console goes, so its geometry must
    // survive from the closing; in the next row no close comes before the quit.
    QTest::newRow("closed, then the console quits") << false;
    QTest::newRow("the console quits with it open") << true;
}

void TrendWindowTest::geometryRememberedAcrossARestart()
{
    QFETCH(bool, openAtQuit);
    const QRect placed(130, 100, 780, 560);
    {
        // The block is one run of the console: the fixture's destruction at its end stands for
        // quitting. The second fixture below starts afresh and has only the settings to take the
        // geometry from.
        ConsoleFixture console;
        TrendWindow& trend = console.window().trendWindow();
        trend.show();
        trend.setGeometry(placed);
        // A window system may apply a geometry later than the call. Waiting for it makes sure the
        // placed rectangle, and not an earlier one, is what gets saved.
        QTRY_COMPARE(trend.geometry(), placed);
        if (!openAtQuit)
            trend.close();
    }
    QVERIFY(!m_settings.stored(QStringLiteral("trend/geometry")).isEmpty());
    ConsoleFixture console;
    TrendWindow& trend = console.window().trendWindow();
    trend.show();
    QTRY_COMPARE(trend.geometry(), placed);
}

void TrendWindowTest::geometryNotWrittenWhenNeverOpened()
{
    {
        ConsoleFixture console;
        console.click("联机按钮"); // the settings file is written
        QTRY_VERIFY(!m_settings.stored(QStringLiteral("Modbus_com")).isEmpty());
    }
    // Checked again after the console has gone. Without a settings file every key reads as empty,
    // and the checks for missing geometry below would pass for the wrong reason.
    QVERIFY(!m_settings.stored(QStringLiteral("Modbus_com")).isEmpty());
    QVERIFY2(m_settings.stored(QStringLiteral("trend/geometry")).isEmpty(),
             qPrintable(m_settings.stored(QStringLiteral("trend/geometry"))));
    QVERIFY(m_settings.stored(QStringLiteral("traffic/geometry")).isEmpty());
}

void TrendWindowTest::recordedFiles_data()
{
    const auto row = [](int i) {
        return QByteArray::fromStdString(csvRow(readingOf(1 + i % 3, 12000 + i, 1000, kStartMs + i * 1000)));
    };
    QByteArray good = QByteArray::fromStdString(csvHeader());
    for (int i = 0; i < 6; ++i)
        good += row(i);

    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("readings");
    QTest::addColumn<QStringList>("said");

    QTest::newRow("whole") << good << 6 << QStringList{QStringLiteral("已读取 6 个读数")};
    QByteArray badLine = QByteArray::fromStdString(csvHeader()) + row(0) + row(1) + "not,a,row\r\n" + row(2);
    QTest::newRow("a bad line") << badLine << 3 << QStringList{QStringLiteral("已读取 3 个读数"), QStringLiteral("第 4 行")};
    QByteArray badNumber = good;
    badNumber.replace(",12.003,", ",12.0x3,");
    QTest::newRow("a bad number") << badNumber << 5 << QStringList{QStringLiteral("第 5 行")};
    QByteArray cut = good;
    cut.chop(20);
    QTest::newRow("cut off") << cut << 5 << QStringList{QStringLiteral("已读取 5 个读数"), QStringLiteral("第 7 行")};
    QTest::newRow("not ours") << QByteArray("date,value\r\n2026-01-01,3\r\n") << 0
                              << QStringList{QStringLiteral("不是本程序的记录文件"), QStringLiteral("第 1 行")};
    QTest::newRow("empty") << QByteArray() << 0 << QStringList{QStringLiteral("不是本程序的记录文件")};
    QByteArray reversed = QByteArray::fromStdString(csvHeader());
    // Each row after the first is earlier than the one before it, so 5 of the 6 are out of order.
    // They are reported but none is thrown away.
    for (int i = 5; i >= 0; --i)
        reversed += row(i);
    QTest::newRow("rows in reverse time order") << reversed << 6
                                                << QStringList{QStringLiteral("已读取 6 个读数"),
                                                               QStringLiteral("其中 5 行不按时间顺序")};
    // Header and rows are both written in the older layout; a recording in it must still open
    // without its user having to say so.
    QByteArray oldFormat = QByteArray::fromStdString(csvHeader(CsvLayout::RepliesV1));
    for (int i = 0; i < 4; ++i)
        oldFormat += QByteArray::fromStdString(
            csvRow(readingOf(1 + i % 3, 12000 + i, 1000, kStartMs + i * 1000), CsvLayout::RepliesV1));
    QTest::newRow("the first format") << oldFormat << 4 << QStringList{QStringLiteral("已读取 4 个读数")};
}

void TrendWindowTest::recordedFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, readings);
    QFETCH(QStringList, said);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recorded.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    TrendWindow window(TrendWindow::Mode::File, m_store);
    window.loadFile(path);
    window.show();
    // loadFile() returns before the file is read, so the checks wait for loading to end.
    QTRY_VERIFY(!window.loading());
    QCOMPARE(window.series().readings(), std::uint64_t(readings));
    QVERIFY(window.windowTitle().contains(QStringLiteral("recorded.csv")));
    auto* message = window.findChild<QLabel*>(QStringLiteral("trendMessage"));
    QVERIFY(message->isVisible());
    for (const QString& part : said)
        QVERIFY2(message->text().contains(part), qPrintable(message->text()));
    int drawn = 0;
    // Lower than any key, so the first point of a graph always passes. It is set back after each
    // graph, because each meter has its own run of times and the next one starts early again.
    double previousKey = -1e300;
    for (QCPGraph* graph : meterGraphs(window, 0)) {
        drawn += graph->data()->size();
        for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point) {
            QVERIFY2(point->key >= previousKey || point == graph->data()->constBegin(), "drawn in time order");
            previousKey = point->key;
        }
        previousKey = -1e300;
    }
    // With so few readings nothing is merged for drawing, so the points of all meters add up to
    // exactly the readings kept. For the rows with none, there is nothing to draw and the sum is
    // 0.
    QCOMPARE(drawn, readings);
}

void TrendWindowTest::aRecordingOpensWholeAndAZoomIsCustom()
{
    // Half an hour of readings: longer than the live window's 10-minute span.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("half-hour.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(csvHeader()));
    const std::int64_t last = kStartMs + 1'800'000;
    // One reading every 10 s for 1800 s, both ends included, makes 181 rows.
    for (std::int64_t at = kStartMs; at <= last; at += 10'000)
        file.write(QByteArray::fromStdString(csvRow(readingOf(1, 12000, 1000, at))));
    file.close();

    TrendWindow window(TrendWindow::Mode::File, m_store);
    window.resize(900, 600);
    window.loadFile(path);
    window.show();
    QTRY_VERIFY(!window.loading());
    auto* span = window.findChild<QComboBox*>(QStringLiteral("trendSpan"));
    // The item's data is compared and not its position, since the box also has an entry that
    // stands for no span.
    QCOMPARE(span->currentData().toInt(), static_cast<int>(TrendViewport::Span::All));
    QTRY_COMPARE(timeRange(window), QCPRange(keyOf(kStartMs), keyOf(last)));

    // Zoomed, the box says the view is the operator's own, not a span.
    wheel(window.plot(), 120);
    QVERIFY(timeRange(window).size() < keyOf(last) - keyOf(kStartMs));
    QVERIFY(window.viewport().custom());
    QCOMPARE(span->currentText(), QStringLiteral("自定义"));

    // Choosing a span leaves the custom view for that span.
    span->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneMinute));
    QVERIFY(!window.viewport().custom());
    QCOMPARE(span->currentData().toInt(), static_cast<int>(TrendViewport::Span::OneMinute));
    // Only the width is compared, 60 s in keys; where in the recording that minute lies is left
    // open.
    QCOMPARE(timeRange(window).size(), keyOf(60'000) - keyOf(0));

    // Picking the custom item by hand is no span: the box goes back to the span shown.
    span->setCurrentIndex(span->count() - 1);
    QCOMPARE(span->currentData().toInt(), static_cast<int>(TrendViewport::Span::OneMinute));
    QCOMPARE(timeRange(window).size(), keyOf(60'000) - keyOf(0));
}

void TrendWindowTest::pathsThatAreNoRecordingAreSaid_data()
{
    // `kind` decides what the test sets up and is also the file name used; `said` is the part of
    // the message that tells this case from the others.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder") << "folder" << "是文件夹";
    QTest::newRow("/dev/zero") << "zero" << "是设备";
    QTest::newRow("a FIFO with no writer") << "fifo" << "命名管道";
    QTest::newRow("a loop of links") << "loop" << "循环的符号链接";
    QTest::newRow("a missing file") << "missing" << "不存在";
}

void TrendWindowTest::pathsThatAreNoRecordingAreSaid()
{
    // From the window's own Open button as from --open: said in the window,
    // which never waits on the path and closes when asked.
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir folder;
    // For "missing" nothing more is done: the folder is new, so no file of that name is in it.
    QString path = folder.filePath(kind);
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    if (kind == QLatin1String("zero"))
        path = QStringLiteral("/dev/zero");
    // Opening a FIFO for reading blocks until someone opens it for writing, and here nobody does.
    // A window that simply opened the path would hang.
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
    // A link that points to itself can never be resolved to a file.
    if (kind == QLatin1String("loop"))
        QVERIFY(QFile::link(path, path));
    TrendWindow window(TrendWindow::Mode::File, m_store);
    window.loadFile(path);
    window.show();
    // The short limit is part of the check: /dev/zero has no end and the FIFO never answers, so
    // the window has to turn them down without reading them through.
    QTRY_VERIFY_WITH_TIMEOUT(!window.loading(), 3000);
    auto* message = window.findChild<QLabel*>(QStringLiteral("trendMessage"));
    QVERIFY2(message->text().contains(QStringLiteral("无法打开")), qPrintable(message->text()));
    QVERIFY2(message->text().contains(said), qPrintable(message->text()));
    QCOMPARE(window.series().readings(), std::uint64_t(0));
    QVERIFY(window.close());
}

void TrendWindowTest::aLargeFileLoadsWhileTheWindowAnswers()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        std::string text = csvHeader();
        constexpr int kRows = 150'000;
        for (int i = 0; i < kRows; ++i) {
            text += csvRow(readingOf(1 + i % 3, 12000 + i % 500, 1000, kStartMs + i * 87));
            // Written out in pieces of about 1 MiB, so the text of 150,000 rows is never held in
            // memory as a whole. The rest goes out after the loop, and the end of the block closes
            // the file before it is loaded.
            if (text.size() > (1 << 20)) {
                file.write(text.data(), static_cast<qint64>(text.size()));
                text.clear();
            }
        }
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    TrendWindow window(TrendWindow::Mode::File, m_store);
    window.show();
    // The window's thread stays free while the file is read: a timer of it
    // keeps coming, so a click would be answered.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worstGap = 0;
    QTimer tick;
    tick.setInterval(20);
    // Each tick measures the time since the one before. A window thread held up by the reading
    // could not run the 20 ms timer, and the delay would show as one long gap. The values captured
    // by reference are declared before the timer and so outlive it.
    connect(&tick, &QTimer::timeout, &window, [&] {
        worstGap = std::max(worstGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    window.loadFile(path);
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("trendLoadProgress"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("trendLoadCancel"));
    // Checked directly after loadFile(), before any event is handled: the bar and the button must
    // be there from the start.
    QVERIFY(progress->isVisible() && cancel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window.loading(), 60000);
    // A second leaves room for a slow machine, yet is far above the 20 ms between ticks, so only a
    // real stall fails.
    QVERIFY2(worstGap < 1000, qPrintable(QString::number(worstGap)));
    QVERIFY(!progress->isVisible() && !cancel->isVisible());
    QCOMPARE(window.series().readings(), std::uint64_t(150'000));

    // Cancelled: stops at once and says so; what was read is kept.
    window.loadFile(path);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.loading(), 1000);
    auto* message = window.findChild<QLabel*>(QStringLiteral("trendMessage"));
    QVERIFY2(message->text().contains(QStringLiteral("读取已取消")), qPrintable(message->text()));
    QVERIFY(window.series().readings() < 150'000);

    // Closed while it reads: gone at once, the reading stopped with it.
    auto* closing = new TrendWindow(TrendWindow::Mode::File, m_store);
    closing->setAttribute(Qt::WA_DeleteOnClose);
    closing->show();
    closing->loadFile(path);
    // QPointer turns null when the window is destroyed, which makes the deletion visible without
    // touching a dead object.
    QPointer<TrendWindow> watched(closing);
    QElapsedTimer closed;
    closed.start();
    QVERIFY(closing->close());
    // close() only schedules the deletion; it happens once the event loop turns, which the macro
    // sees to.
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 1000);
    // Timed from before close(), because the limit above counts only the waiting after it: a
    // close() that blocked until the whole file was read would show up here.
    QVERIFY2(closed.elapsed() < 1000, qPrintable(QString::number(closed.elapsed())));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TrendWindowTest)
#include "trend_window_test.moc"
