// The trend window's chart tools through the real window: a silence drawn as
// a gap (live and from a recorded file), one axis per meter, the value axes
// zoomed and dragged by hand and back to automatic, series hidden from the
// legend, and a range exported to a recording and to a PNG.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <qcustomplot.h>

#include "../console/console_fixture.h"
#include "recording/csv_format.h"
#include "recording/csv_reader.h"
#include "recording/round_pairing.h"
#include "settings/settings_store.h"
#include "trend_readings.h"
#include "trend/trend_window.h"

using namespace meter::recording;
using namespace meter::settings;
using namespace meter::trend;
using namespace trend_test;

namespace {

/// A reading of meter `address` at `seconds` after the start: meter 1 at
/// 12 V 2 A, meter 2 at 11 V 1.8 A, meter 3 at 10 V −1.5 A.
Reading meterReading(int address, double seconds)
{
    const int volts[] = {12000, 11000, 10000};
    const int amps[] = {2000, 1800, -1500};
    const auto ms = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    return readingOf(address, volts[address - 1], amps[address - 1], kStartMs + ms, ms);
}

/// The meters read in turn every `period` s from `from` to `to` s, leaving
/// out meter `silent` (0: none) from `silentFrom` to `silentTo` s.
std::vector<Reading> rotation(std::vector<int> meters, double period, double from, double to, int silent = 0,
                              double silentFrom = 0, double silentTo = 0)
{
    std::vector<Reading> readings;
    std::size_t turn = 0;
    for (double at = from; at <= to + 1e-9; at += period, ++turn) {
        const int address = meters[turn % meters.size()];
        if (address == silent && at > silentFrom && at < silentTo)
            continue;
        readings.push_back(meterReading(address, at));
    }
    return readings;
}

QList<QCPGraph*> meterGraphs(const TrendWindow& window, int chart)
{
    QList<QCPGraph*> graphs;
    for (QCPGraph* graph : window.plot()->axisRect(chart)->graphs()) {
        if (graph->valueAxis()->axisType() == QCPAxis::atLeft && graph->objectName() != QLatin1String("trendLoss"))
            graphs << graph;
    }
    return graphs;
}

/// The keys of the NaN points (the line's breaks) of a graph.
QList<double> breaksOf(const QCPGraph& graph)
{
    QList<double> keys;
    for (auto point = graph.data()->constBegin(); point != graph.data()->constEnd(); ++point) {
        if (std::isnan(point->value))
            keys << point->key;
    }
    return keys;
}

/// The pixel rows a graph's values take on its axis, top first.
QCPRange pixelsOf(const QCPGraph& graph)
{
    bool found = false;
    const QCPRange values = graph.getValueRange(found);
    return QCPRange(graph.valueAxis()->coordToPixel(values.upper), graph.valueAxis()->coordToPixel(values.lower));
}

void wheel(QWidget* widget, QPoint at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

/// The same reading, whatever the steady clock said (a file has none).
bool sameReading(const Reading& a, Reading b)
{
    b.steadyMs = a.steadyMs;
    return a == b;
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// `readings` in a recording of `layout`, one row a reading or a round.
QByteArray recordingOf(const std::vector<Reading>& readings, CsvLayout layout)
{
    QByteArray contents = QByteArray::fromStdString(csvHeader(layout));
    RoundPairing rounds;
    for (const Reading& reading : readings) {
        if (layout != CsvLayout::Rounds)
            contents += QByteArray::fromStdString(csvRow(reading, layout));
        else if (const auto closed = rounds.add(reading).closed)
            contents += QByteArray::fromStdString(csvRoundRow(*closed));
    }
    if (const auto last = rounds.finish(); layout == CsvLayout::Rounds && last)
        contents += QByteArray::fromStdString(csvRoundRow(*last));
    return contents;
}

/// A live window fed `readings`, or a file window reading them back from a
/// recording of `layout` written at `path`; shown and drawn.
void showReadings(meter::trend::TrendWindow& window, const std::vector<Reading>& readings,
                  CsvLayout layout = CsvLayout::Replies, const QString& path = {})
{
    if (window.mode() == TrendWindow::Mode::File) {
        writeFile(path, recordingOf(readings, layout));
        window.loadFile(path);
        window.show();
        QTRY_VERIFY(!window.loading());
    } else {
        for (const Reading& reading : readings)
            window.addReading(reading);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    window.refreshNow();
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Reading>)

class TrendToolsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void aSilenceIsAGap_data();
    void aSilenceIsAGap();
    void perMeterAxesKeepTheMetersApart();
    void valueAxesZoomDragAndComeBack();
    void legendClickHidesAndShows();
    void rangeExportedAsARecording_data();
    void rangeExportedAsARecording();
    void rangeExportedAsAPng();
    void exportThroughTheWindowsDialog();

private:
    /// A window on the test's settings, its clock before the readings, `width` × 700.
    std::unique_ptr<TrendWindow> newWindow(TrendWindow::Mode mode = TrendWindow::Mode::Live, int width = 900)
    {
        auto window = std::make_unique<TrendWindow>(mode, m_store);
        window->setClock(clockBeforeTheReadings);
        window->resize(width, 700);
        return window;
    }

    SettingsFile m_settings;
    SettingsStore m_store;
};

void TrendToolsTest::aSilenceIsAGap_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("inRounds");
    QTest::addColumn<std::vector<Reading>>("readings");
    // The meters whose lines break, between the readings either side of
    // the silence (seconds).
    QTest::addColumn<QList<int>>("broken");
    QTest::addColumn<double>("lastBefore");
    QTest::addColumn<double>("firstAfter");

    // Meters 1 and 2 in turn every 0.5 s: each read once a second.
    const auto meter2Silent = rotation({1, 2}, 0.5, 0, 60, 2, 20, 40);
    QTest::newRow("live, a meter silent") << false << false << meter2Silent << QList<int>{2} << 19.5 << 40.5;
    QTest::newRow("recorded, a meter silent") << true << false << meter2Silent << QList<int>{2} << 19.5 << 40.5;
    // The line closed for half a minute: every meter silent, then a reconnect.
    std::vector<Reading> reconnect = rotation({1, 2}, 0.5, 0, 20);
    const auto after = rotation({1, 2}, 0.5, 50, 70);
    reconnect.insert(reconnect.end(), after.begin(), after.end());
    QTest::newRow("live, the line closed") << false << false << reconnect << QList<int>{1, 2} << 20.0 << 50.0;
    QTest::newRow("recorded, a hole in the file") << true << false << reconnect << QList<int>{1, 2} << 20.0 << 50.0;
    // Rounds of three meters every second; meter 3 not read for 20 rounds.
    const auto meter3Silent = rotation({1, 2, 3}, 1.0 / 3.0, 0, 60, 3, 20, 40);
    QTest::newRow("recorded rounds, a meter missing") << true << true << meter3Silent << QList<int>{3} << 19.0 + 2.0 / 3.0
                                                      << 41.0 - 1.0 / 3.0;
    // A turn without a reply now and then is no silence.
    const auto oneMissed = rotation({1, 2}, 0.5, 0, 60, 2, 29.9, 30.1);
    QTest::newRow("live, one reply missed") << false << false << oneMissed << QList<int>{} << 0.0 << 0.0;
}

void TrendToolsTest::aSilenceIsAGap()
{
    QFETCH(bool, fromFile);
    QFETCH(bool, inRounds);
    QFETCH(std::vector<Reading>, readings);
    QFETCH(QList<int>, broken);
    QFETCH(double, lastBefore);
    QFETCH(double, firstAfter);

    QTemporaryDir folder;
    const std::unique_ptr<TrendWindow> owned = newWindow(fromFile ? TrendWindow::Mode::File : TrendWindow::Mode::Live);
    TrendWindow& window = *owned;
    showReadings(window, readings, inRounds ? CsvLayout::Rounds : CsvLayout::Replies, folder.filePath(QStringLiteral("hole.csv")));
    if (QTest::currentTestFailed())
        return;

    const double start = keyOf(kStartMs);
    for (int chart = 0; chart < 3; ++chart) {
        const QList<QCPGraph*> graphs = meterGraphs(window, chart);
        QVERIFY(graphs.size() >= 2);
        for (int meter = 1; meter <= graphs.size(); ++meter) {
            const QList<double> breaks = breaksOf(*graphs[meter - 1]);
            if (!broken.contains(meter)) {
                QVERIFY2(breaks.isEmpty(), qPrintable(QStringLiteral("meter %1 chart %2: %3 breaks")
                                                          .arg(meter).arg(chart).arg(breaks.size())));
                continue;
            }
            // One break, between the last reading before and the first after.
            QCOMPARE(breaks.size(), 1);
            QVERIFY2(breaks[0] > start + lastBefore && breaks[0] < start + firstAfter,
                     qPrintable(QString::number(breaks[0] - start)));
            // No point of the line inside the silence.
            for (auto point = graphs[meter - 1]->data()->constBegin(); point != graphs[meter - 1]->data()->constEnd(); ++point) {
                if (!std::isnan(point->value))
                    QVERIFY2(point->key <= start + lastBefore + 1e-3 || point->key >= start + firstAfter - 1e-3,
                             qPrintable(QString::number(point->key - start, 'f', 3)));
            }
        }
    }
}

void TrendToolsTest::perMeterAxesKeepTheMetersApart()
{
    const std::unique_ptr<TrendWindow> owned = newWindow(TrendWindow::Mode::Live, 960);
    TrendWindow& window = *owned;
    showReadings(window, rotation({1, 2, 3}, 1.0 / 3.0, 0, 60));
    if (QTest::currentTestFailed())
        return;
    const QList<QCPGraph*> current = meterGraphs(window, 1);
    QCOMPARE(current.size(), 3);
    // One shared axis: meter 3's −1.5 A pushes 2 A and 1.8 A into a sliver.
    QCOMPARE(current[0]->valueAxis(), current[2]->valueAxis());
    const double sharedApart = pixelsOf(*current[1]).lower - pixelsOf(*current[0]).upper;
    QVERIFY2(sharedApart < 0.1 * window.plot()->axisRect(1)->height(), qPrintable(QString::number(sharedApart)));

    auto* perMeter = window.findChild<QCheckBox*>(QStringLiteral("trendPerMeterAxes"));
    perMeter->setChecked(true);
    window.refreshNow();
    // Each meter on an axis of its own, top to bottom in the meters' order,
    // in lanes that do not touch, all inside the chart.
    QVERIFY(current[0]->valueAxis() != current[1]->valueAxis());
    QVERIFY(current[1]->valueAxis() != current[2]->valueAxis());
    const QCPAxisRect* rect = window.plot()->axisRect(1);
    for (int meter = 0; meter < 3; ++meter) {
        const QCPRange pixels = pixelsOf(*current[meter]);
        QVERIFY(current[meter]->valueAxis()->visible());
        QVERIFY2(pixels.lower >= rect->top() && pixels.upper <= rect->bottom(), qPrintable(QString::number(meter)));
        if (meter > 0)
            QVERIFY2(pixels.lower > pixelsOf(*current[meter - 1]).upper + 4,
                     qPrintable(QStringLiteral("meter %1 %2..%3 over %4").arg(meter + 1).arg(pixels.lower).arg(pixels.upper)
                                    .arg(pixelsOf(*current[meter - 1]).upper)));
    }
    // Meter 3's axis tells its own, negative, values.
    QVERIFY2(current[2]->valueAxis()->range().contains(-1.5), qPrintable(QStringLiteral("%1..%2").arg(current[2]->valueAxis()->range().lower).arg(current[2]->valueAxis()->range().upper)));
    QVERIFY(!current[0]->valueAxis()->range().contains(-1.5));
    // The readout keeps the real values.
    QCPAxis* time = rect->axis(QCPAxis::atBottom);
    QTest::mouseMove(window.plot(), QPoint(qRound(time->coordToPixel(keyOf(kStartMs + 30'000))), rect->center().y()));
    auto* readout = window.findChild<QLabel*>(QStringLiteral("trendReadout"));
    QTRY_VERIFY2(readout->text().contains(QStringLiteral("-1.500 A")), qPrintable(readout->text()));
    QVERIFY2(readout->text().contains(QStringLiteral("2.000 A")), qPrintable(readout->text()));

    perMeter->setChecked(false);
    window.refreshNow();
    QCOMPARE(current[0]->valueAxis(), current[2]->valueAxis());
    QCOMPARE(current[0]->valueAxis(), rect->axis(QCPAxis::atLeft));
}

void TrendToolsTest::valueAxesZoomDragAndComeBack()
{
    const std::unique_ptr<TrendWindow> owned = newWindow();
    TrendWindow& window = *owned;
    showReadings(window, rotation({1, 2}, 0.5, 0, 60));
    if (QTest::currentTestFailed())
        return;
    QCPAxisRect* voltageChart = window.plot()->axisRect(0);
    QCPAxis* volts = voltageChart->axis(QCPAxis::atLeft);
    QCPAxis* time = voltageChart->axis(QCPAxis::atBottom);
    const QCPRange automatic = volts->range();
    const QCPRange shownTime = time->range();
    auto* autoValues = window.findChild<QPushButton*>(QStringLiteral("trendAutoValues"));
    QVERIFY(!autoValues->isEnabled());

    // Ctrl+wheel in the chart zooms its values, not the time.
    wheel(window.plot(), voltageChart->center(), 120, Qt::ControlModifier);
    QVERIFY2(volts->range().size() < automatic.size() * 0.95, qPrintable(QString::number(volts->range().size())));
    QCOMPARE(time->range(), shownTime);
    QVERIFY(autoValues->isEnabled());
    // The current chart was not touched.
    const QCPRange amps = window.plot()->axisRect(1)->axis(QCPAxis::atLeft)->range();

    // Dragged on the axis: the values move, the zoom stays.
    const QCPRange zoomed = volts->range();
    const QPoint onAxis(voltageChart->left() - 10, voltageChart->center().y());
    mouse(window.plot(), QEvent::MouseButtonPress, onAxis, Qt::LeftButton);
    mouse(window.plot(), QEvent::MouseMove, onAxis + QPoint(0, 40), Qt::LeftButton);
    mouse(window.plot(), QEvent::MouseButtonRelease, onAxis + QPoint(0, 40), Qt::NoButton);
    QVERIFY2(std::abs(volts->range().center() - zoomed.center()) > zoomed.size() * 0.05,
             qPrintable(QStringLiteral("%1 → %2").arg(zoomed.center()).arg(volts->range().center())));
    QVERIFY(std::abs(volts->range().size() - zoomed.size()) < 1e-9 * zoomed.size() + 1e-12);
    QCOMPARE(time->range(), shownTime);

    // New readings leave the hand-set range alone, but still scale the others.
    const QCPRange dragged = volts->range();
    for (const Reading& reading : rotation({1, 2}, 0.5, 60.5, 70))
        window.addReading(readingOf(reading.address, 20000, 5000, reading.unixMs, reading.steadyMs));
    window.refreshNow();
    QCOMPARE(volts->range(), dragged);
    QVERIFY(window.plot()->axisRect(1)->axis(QCPAxis::atLeft)->range() != amps);

    // Back to automatic: the values' whole range, 20 V included.
    autoValues->click();
    QVERIFY(!autoValues->isEnabled());
    QVERIFY2(volts->range().contains(20.0) && volts->range().contains(11.0),
             qPrintable(QStringLiteral("%1..%2").arg(volts->range().lower).arg(volts->range().upper)));

    // The wheel on the axis zooms the values too; the plain wheel in the
    // chart the time only.
    wheel(window.plot(), onAxis, -120, Qt::NoModifier);
    const QCPRange zoomedOut = volts->range();
    QVERIFY(zoomedOut.size() > automatic.size());
    const QCPRange timeNow = time->range();
    wheel(window.plot(), voltageChart->center(), 120, Qt::NoModifier);
    QVERIFY(time->range().size() < timeNow.size());
    QCOMPARE(volts->range(), zoomedOut);
}

void TrendToolsTest::legendClickHidesAndShows()
{
    const std::unique_ptr<TrendWindow> owned = newWindow();
    TrendWindow& window = *owned;
    showReadings(window, rotation({1, 2}, 0.5, 0, 60));
    if (QTest::currentTestFailed())
        return;
    window.setCursors(kStartMs + 10'000, kStartMs + 50'000);
    auto* stats = window.findChild<QLabel*>(QStringLiteral("trendCursorStats"));
    QVERIFY(stats->text().contains(QStringLiteral("仪表2 输出 电流")));

    QCustomPlot* plot = window.plot();
    const QList<QCPGraph*> volts = meterGraphs(window, 0);
    QCPPlottableLegendItem* entry = plot->legend->itemWithPlottable(volts[1]);
    QVERIFY(entry != nullptr);
    const QCPRange bothMeters = plot->axisRect(1)->axis(QCPAxis::atLeft)->range();

    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
    QVERIFY(window.seriesHidden(2));
    for (int chart = 0; chart < 3; ++chart) {
        QVERIFY(meterGraphs(window, chart)[0]->visible());
        QVERIFY(!meterGraphs(window, chart)[1]->visible());
    }
    // Still in the legend, faded; left out of the statistics and the scaling.
    QVERIFY(plot->legend->hasItemWithPlottable(volts[1]));
    QVERIFY(entry->textColor() != QColor(Qt::black));
    QVERIFY(volts[1]->pen().color().alpha() < 255);
    QVERIFY2(!stats->text().contains(QStringLiteral("仪表2")), qPrintable(stats->text()));
    QVERIFY(stats->text().contains(QStringLiteral("仪表1 输入 电流")));
    const QCPRange meter1Only = plot->axisRect(1)->axis(QCPAxis::atLeft)->range();
    QVERIFY2(!meter1Only.contains(1.8), qPrintable(QStringLiteral("%1..%2").arg(meter1Only.lower).arg(meter1Only.upper)));

    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
    QVERIFY(!window.seriesHidden(2));
    QVERIFY(meterGraphs(window, 1)[1]->visible());
    QCOMPARE(entry->textColor(), QColor(Qt::black));
    QCOMPARE(volts[1]->pen().color().alpha(), 255);
    QVERIFY(stats->text().contains(QStringLiteral("仪表2 输出 电流")));
    QCOMPARE(plot->axisRect(1)->axis(QCPAxis::atLeft)->range(), bothMeters);
}

void TrendToolsTest::rangeExportedAsARecording_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("withCursors");
    QTest::newRow("live, between the cursors") << false << true;
    QTest::newRow("live, the stretch shown") << false << false;
    QTest::newRow("recorded, between the cursors") << true << true;
    QTest::newRow("recorded, the stretch shown") << true << false;
}

void TrendToolsTest::rangeExportedAsARecording()
{
    QFETCH(bool, fromFile);
    QFETCH(bool, withCursors);

    // Ten minutes of three meters, each read every second.
    const std::vector<Reading> readings = rotation({1, 2, 3}, 1.0 / 3.0, 0, 600);
    QTemporaryDir folder;
    const std::unique_ptr<TrendWindow> owned = newWindow(fromFile ? TrendWindow::Mode::File : TrendWindow::Mode::Live);
    TrendWindow& window = *owned;
    showReadings(window, readings, CsvLayout::Replies, folder.filePath(QStringLiteral("run.csv")));
    if (QTest::currentTestFailed())
        return;
    if (withCursors)
        window.setCursors(kStartMs + 400'000, kStartMs + 100'000);
    else
        window.plot()->axisRect(0)->axis(QCPAxis::atBottom)->setRange(keyOf(kStartMs + 200'000), keyOf(kStartMs + 260'000));
    const TrendViewport::Range range = window.exportRange();
    QCOMPARE(range.from, withCursors ? kStartMs + 100'000 : kStartMs + 200'000);
    QCOMPARE(range.to, withCursors ? kStartMs + 400'000 : kStartMs + 260'000);
    std::vector<Reading> expected;
    for (const Reading& reading : readings) {
        if (reading.unixMs >= range.from && reading.unixMs <= range.to)
            expected.push_back(reading);
    }

    const QString path = folder.filePath(QStringLiteral("range.csv"));
    const RangeExport result = window.exportRangeCsv(path);
    QVERIFY(result.written);
    QCOMPARE(result.rows, expected.size());
    auto* said = window.findChild<QLabel*>(QStringLiteral("trendExportMessage"));
    QVERIFY2(said->text().contains(QString::number(expected.size())), qPrintable(said->text()));
    const CsvContents back = readCsvFile(QFile::encodeName(path).toStdString());
    QVERIFY(back.headerAccepted);
    QVERIFY(back.errors.empty());
    QCOMPARE(back.readings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(sameReading(back.readings[i], expected[i]), qPrintable(QString::number(i)));

    // The exported range opens as a recording of its own.
    TrendWindow reopened(TrendWindow::Mode::File, m_store);
    reopened.loadFile(path);
    QTRY_VERIFY(!reopened.loading());
    QCOMPARE(reopened.series().readings(), std::uint64_t(expected.size()));

    // A file that is no recording is never written over unasked.
    const QString notes = folder.filePath(QStringLiteral("notes.csv"));
    writeFile(notes, "my notes\n");
    const RangeExport refused = window.exportRangeCsv(notes);
    QVERIFY(!refused.written);
    QCOMPARE(refused.refusal.refusal, FileRefusal::NotOurs);
    QCOMPARE(fileContents(notes), QByteArray("my notes\n"));
    QVERIFY2(said->text().contains(QStringLiteral("notes.csv")), qPrintable(said->text()));
    // Replacing it is what a confirmed save dialog asks for.
    QVERIFY(window.exportRangeCsv(notes, ExistingFile::Replace).written);
    QCOMPARE(readCsvFile(QFile::encodeName(notes).toStdString()).readings.size(), expected.size());
}

void TrendToolsTest::rangeExportedAsAPng()
{
    const std::unique_ptr<TrendWindow> owned = newWindow();
    TrendWindow& window = *owned;
    showReadings(window, rotation({1, 2, 3}, 1.0 / 3.0, 0, 600));
    if (QTest::currentTestFailed())
        return;
    window.setCursors(kStartMs + 100'000, kStartMs + 160'000);
    QCPAxis* time = window.plot()->axisRect(0)->axis(QCPAxis::atBottom);
    const QCPRange shown = time->range();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("range.png"));
    const QSize charts = window.plot()->size();
    QVERIFY(window.exportRangePng(path));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), charts);
    QVERIFY(QFile(path).size() > 0);
    // The window still shows what it showed.
    QCOMPARE(time->range(), shown);

    // An existing picture is kept unless replacing it was confirmed.
    const QString taken = folder.filePath(QStringLiteral("taken.png"));
    writeFile(taken, "not to be lost");
    QVERIFY(!window.exportRangePng(taken));
    QCOMPARE(fileContents(taken), QByteArray("not to be lost"));
    const QSize now = window.plot()->size();
    QVERIFY(window.exportRangePng(taken, ExistingFile::Replace));
    QCOMPARE(QImage(taken).size(), now);
    QVERIFY(!window.exportRangePng(folder.filePath(QStringLiteral("no-such-folder/range.png"))));
}

void TrendToolsTest::exportThroughTheWindowsDialog()
{
    const std::unique_ptr<TrendWindow> owned = newWindow();
    TrendWindow& window = *owned;
    showReadings(window, rotation({1, 2, 3}, 1.0 / 3.0, 0, 120));
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("steady.csv"));
    auto* exportButton = window.findChild<QPushButton*>(QStringLiteral("trendExportRange"));

    // Answers the save dialog with `path`, and its question about replacing
    // a file with `replace` (Yes, or No and then closing the dialog); polls
    // until the dialog is gone, so that no answer is left pending.
    bool asked = false;
    bool chosen = false;
    bool finished = false;
    QString chosenPath;
    QMessageBox::StandardButton replaceAnswer = QMessageBox::Yes;
    std::function<void()> answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && chosen) {
            finished = true;
            return;
        }
        // Next look first: answering runs the dialog's own question inside.
        QTimer::singleShot(20, &window, answer);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked = true;
            box->button(replaceAnswer)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !chosen) {
            chosen = true;
            dialog->selectFile(chosenPath);
            static_cast<QDialog*>(dialog)->accept(); // as the Save button does
        } else if (dialog) {
            dialog->reject(); // replacing was refused: the dialog stays until closed
        }
    };
    const auto exportTo = [&](const QString& path, QMessageBox::StandardButton replace) {
        asked = chosen = finished = false;
        chosenPath = path;
        replaceAnswer = replace;
        QTimer::singleShot(0, &window, answer);
        exportButton->click();
        QTRY_VERIFY(finished);
    };

    window.setCursors(kStartMs + 10'000, kStartMs + 20'000);
    exportTo(csv, QMessageBox::Yes);
    QVERIFY(!asked);
    const QByteArray first = fileContents(csv);
    QCOMPARE(readCsvFile(QFile::encodeName(csv).toStdString()).readings.size(), std::size_t(31));

    // The same file again: the dialog asks; No leaves it as it was.
    window.setCursors(kStartMs + 10'000, kStartMs + 40'000);
    exportTo(csv, QMessageBox::No);
    QVERIFY(asked);
    QCOMPARE(fileContents(csv), first);
    // Yes replaces it with the new range.
    exportTo(csv, QMessageBox::Yes);
    QVERIFY(asked);
    QCOMPARE(readCsvFile(QFile::encodeName(csv).toStdString()).readings.size(), std::size_t(91));

    // A name ending in .png is the picture of the charts.
    const QString png = folder.filePath(QStringLiteral("steady.png"));
    const QSize charts = window.plot()->size();
    exportTo(png, QMessageBox::Yes);
    QCOMPARE(QImage(png).size(), charts);
}

QTEST_MAIN(TrendToolsTest)
#include "trend_tools_test.moc"
