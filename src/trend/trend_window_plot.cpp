// The trend window's plot: its axes and graphs, the visible range, the
// value axes' policy and the readout under the pointer.

#include "trend/trend_window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "settings/settings_store.h"
#include "trend/trend_charts.h"
#include "trend/trend_graph.h"
#include "trend/value_span.h"
#include "protocol/line_timing.h"
#include "settings/window_geometry.h"

namespace meter::trend {

namespace {

/// Percentage points the efficiency axis shows at the least.
constexpr double kEfficiencyMinSpan = 10.0;

/// Meters 1, 2 and 3 keep the colours of their panels' order; any other
/// address takes the next of the rest.
QColor meterColour(int address)
{
    static const std::array<QColor, 8> kColours{
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
        QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
    };
    return kColours[static_cast<std::size_t>(std::max(address - 1, 0)) % kColours.size()];
}

double keyOf(std::int64_t unixMs)
{
    return static_cast<double>(unixMs) / 1000.0;
}

std::int64_t unixMsOf(double key)
{
    return static_cast<std::int64_t>(std::llround(key * 1000.0));
}

/// Tick labels as fine as the range shown needs: seconds up to a quarter of
/// an hour, minutes up to a day, the day itself beyond. The date of a range
/// within one day goes once into the axis label instead of under every tick.
QString tickFormat(double seconds)
{
    if (seconds <= 15 * 60)
        return QStringLiteral("HH:mm:ss");
    if (seconds <= 24 * 3600)
        return QStringLiteral("HH:mm");
    return QStringLiteral("HH:mm\nMM-dd");
}

/// A column drawn as its low and its high, so that a spike narrower than a
/// pixel still shows.
void setColumns(QCPGraph& graph, const std::vector<recording::TrendColumn>& columns)
{
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(columns.size() * 2));
    for (const recording::TrendColumn& column : columns) {
        const double key = keyOf(column.unixMs);
        // A NaN between the columns either side of a silence breaks the line.
        if (column.breakBefore && !points.isEmpty())
            points.append(QCPGraphData((points.last().key + key) / 2.0, qQNaN()));
        points.append(QCPGraphData(key, column.low));
        if (column.high != column.low)
            points.append(QCPGraphData(key, column.high));
    }
    graph.data()->set(points, true);
}

/// The value of `graph` nearest to `key`, if one lies within `reach`.
std::optional<double> valueNear(const QCPGraph& graph, double key, double reach)
{
    const auto data = graph.data();
    if (data->isEmpty())
        return std::nullopt;
    auto after = data->findBegin(key, false);
    auto best = after;
    if (after == data->constEnd() || (after != data->constBegin() && key - (after - 1)->key < after->key - key))
        best = after - 1;
    if (std::abs(best->key - key) > reach || std::isnan(best->value))
        return std::nullopt;
    return best->value;
}

} // namespace

void TrendWindow::buildPlot()
{
    // The default axis rect becomes the voltage chart and keeps the legend.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->setNoAntialiasingOnDrag(true);
    // Nothing is drawn on the overlay: one paint buffer instead of two full-
    // size ones to clear and blend on every replot.
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    auto* margins = new QCPMarginGroup(m_plot);
    QList<QCPAxis*> timeAxes;
    for (int chart = 0; chart < kCharts; ++chart) {
        QCPAxisRect* rect = chart == 0 ? m_plot->axisRect() : new QCPAxisRect(m_plot);
        if (chart > 0)
            m_plot->plotLayout()->addElement(chart, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeSpec(Qt::LocalTime);
        ticker->setDateTimeFormat(tickFormat(0));
        rect->axis(QCPAxis::atBottom)->setTicker(ticker);
        // The charts share one time axis: only the lowest one labels it.
        rect->axis(QCPAxis::atBottom)->setTickLabels(chart == kPowerChart);
        rect->axis(QCPAxis::atRight)->setVisible(chart == kPowerChart);
        rect->axis(QCPAxis::atRight)->setRange(0, 100);
        // Dotted lines are drawn dot by dot: solid light ones cost a fraction.
        for (QCPAxis* axis : rect->axes())
            axis->grid()->setPen(QPen(QColor(225, 225, 225), 0));
        timeAxes << rect->axis(QCPAxis::atBottom);
    }
    // Dragging or zooming any chart moves all three along the time axis.
    for (QCPAxisRect* rect : m_plot->axisRects()) {
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(timeAxes, {});
        rect->setRangeZoomAxes(timeAxes, {});
    }
    // The legend goes in a row of its own above the charts, one entry beside
    // the next, so that it never hides the newest readings.
    m_plot->legend->setVisible(true);
    m_plot->axisRect(kVoltageChart)->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->legend->setMargins(QMargins(0, 0, 0, 0));
    m_plot->legend->setColumnSpacing(16);

    QCPAxisRect* powerChart = m_plot->axisRect(kPowerChart);
    m_efficiency = new TrendGraph(powerChart->axis(QCPAxis::atBottom), powerChart->axis(QCPAxis::atRight));
    m_efficiency->setPen(QPen(Qt::black, 1));
    m_efficiency->setAntialiased(false);
    m_loss = new TrendGraph(powerChart->axis(QCPAxis::atBottom), powerChart->axis(QCPAxis::atLeft));
    m_loss->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    m_loss->setAntialiased(false);
    m_loss->setObjectName(QStringLiteral("trendLoss"));
}

TrendWindow::MeterGraphs& TrendWindow::graphsOf(int address)
{
    auto found = m_graphs.find(address);
    if (found != m_graphs.end())
        return found->second;
    MeterGraphs graphs;
    std::array<QCPGraph**, kCharts> targets{&graphs.voltage, &graphs.current, &graphs.power};
    const QPen pen(meterColour(address), 1);
    for (int chart = 0; chart < kCharts; ++chart) {
        QCPAxisRect* rect = m_plot->axisRect(chart);
        QCPGraph* graph = new TrendGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        graph->setPen(pen);
        graph->setAntialiased(false);
        graph->setName(meterName(address));
        // One legend entry a meter: its colour is the same on all three charts.
        if (chart != kVoltageChart)
            graph->removeFromLegend();
        *targets[static_cast<std::size_t>(chart)] = graph;
    }
    // The loss and the efficiency stay the legend's last entries.
    m_loss->removeFromLegend();
    m_loss->addToLegend();
    m_efficiency->removeFromLegend();
    m_efficiency->addToLegend();
    MeterGraphs& added = m_graphs.emplace(address, graphs).first->second;
    placeOnAxes();
    if (seriesHidden(address))
        setSeriesHidden(address, true);
    return added;
}

void TrendWindow::applyRange()
{
    const recording::TrendViewport::Range range = m_viewport.range();
    // The view holds whole milliseconds; a range the operator zoomed to is
    // left as it is rather than rounded.
    const QCPRange shown = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->range();
    if (unixMsOf(shown.lower) == range.from && unixMsOf(shown.upper) == range.to)
        return;
    m_applyingRange = true;
    for (QCPAxisRect* rect : m_plot->axisRects())
        rect->axis(QCPAxis::atBottom)->setRange(keyOf(range.from), keyOf(range.to));
    m_applyingRange = false;
}

void TrendWindow::resample()
{
    const QCPRange keys = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->range();
    const recording::TrendViewport::Range range{unixMsOf(keys.lower), unixMsOf(keys.upper)};
    const int columns = std::max(m_plot->axisRect(kVoltageChart)->width(), 1);
    for (auto& [address, graphs] : m_graphs) {
        const recording::TrendSeries::MeterColumns meter = m_series.columns(address, range, columns);
        setColumns(*graphs.voltage, meter.voltage);
        setColumns(*graphs.current, meter.current);
        setColumns(*graphs.power, meter.power);
    }
    setColumns(*m_efficiency, m_series.efficiencyColumns(range, columns));
    setColumns(*m_loss, m_series.lossColumns(range, columns));
    rescaleValues();
}

void TrendWindow::rescaleValues()
{
    const bool lanes = m_perMeterAxes->isChecked();
    for (int chart = 0; chart < kCharts; ++chart) {
        // What the operator zoomed or dragged to stays until asked back.
        if (m_manualValues[static_cast<std::size_t>(chart)])
            continue;
        QCPAxisRect* rect = m_plot->axisRect(chart);
        const QList<QCPGraph*> graphs = rect->graphs();
        for (QCPAxis* axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)}) {
            std::optional<QCPRange> span = valueSpan(graphs, axis);
            if (!span)
                continue;
            // The efficiency moves by tenths of a percent from reply to reply:
            // scaled to those alone it would fill the chart with noise.
            // Widened downwards rather than past 100 %, which no converter reaches.
            if (axis->axisType() == QCPAxis::atRight && span->size() < kEfficiencyMinSpan) {
                const double upper = std::max(span->upper, std::min(span->center() + kEfficiencyMinSpan / 2, 100.0));
                span = QCPRange(upper - kEfficiencyMinSpan, upper);
            }
            const double margin = std::max(span->size() * 0.05, 1e-3);
            axis->setRange(span->lower - margin, span->upper + margin);
        }
        if (lanes)
            scaleLanes(chart);
    }
}

void TrendWindow::onRangeDragged()
{
    if (m_applyingRange)
        return;
    const QCPRange keys = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->range();
    m_viewport.setUserRange({unixMsOf(keys.lower), unixMsOf(keys.upper)});
    showSpan();
    if (m_follow->isChecked()) {
        const QSignalBlocker quiet(m_follow);
        m_follow->setChecked(false);
    }
    followClock();
    resample();
}

void TrendWindow::labelTimeAxis()
{
    QCPAxis* time = m_plot->axisRect(kPowerChart)->axis(QCPAxis::atBottom);
    const QCPRange keys = time->range();
    const QString format = tickFormat(keys.size());
    for (QCPAxisRect* rect : m_plot->axisRects()) {
        const auto ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(rect->axis(QCPAxis::atBottom)->ticker());
        if (ticker && ticker->dateTimeFormat() != format)
            ticker->setDateTimeFormat(format);
    }
    const QString first = QDateTime::fromMSecsSinceEpoch(unixMsOf(keys.lower)).toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = QDateTime::fromMSecsSinceEpoch(unixMsOf(keys.upper)).toString(QStringLiteral("yyyy-MM-dd"));
    const QString dates = first == last ? first : QStringLiteral("%1 – %2").arg(first, last);
    const QString label = tr("时间 (%1)").arg(dates);
    if (time->label() != label)
        time->setLabel(label);
}

void TrendWindow::showReadout(const QPoint& position)
{
    const double key = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
    showReadoutAt(key);
    placePointerLine(key);
}

void TrendWindow::showReadoutAt(double key)
{
    QCPAxisRect* rect = m_plot->axisRect(kVoltageChart);
    const QCPRange keys = rect->axis(QCPAxis::atBottom)->range();
    // Near enough: three pixels, or 5 s, since a meter of three polled once a
    // second answers every 3 s.
    const double reach = std::max(3.0 * keys.size() / std::max(rect->width(), 1), 5.0);
    QString when = QDateTime::fromMSecsSinceEpoch(unixMsOf(key)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QStringList parts;
    for (const auto& [address, graphs] : m_graphs) {
        if (seriesHidden(address))
            continue;
        const auto voltage = valueNear(*graphs.voltage, key, reach);
        const auto current = valueNear(*graphs.current, key, reach);
        const auto power = valueNear(*graphs.power, key, reach);
        if (!voltage && !current && !power)
            continue;
        const auto text = [](const std::optional<double>& value, const QString& unit) {
            // Three decimals, as the panels show voltage, current and power.
            return value ? QString::number(*value, 'f', 3) + unit : QStringLiteral("-");
        };
        parts << QStringLiteral("%1: %2 %3 %4")
                     .arg(meterName(address), text(voltage, QStringLiteral(" V")), text(current, QStringLiteral(" A")),
                          text(power, QStringLiteral(" W")));
    }
    const auto efficiency = seriesHidden(kEfficiencySeries) ? std::optional<double>() : valueNear(*m_efficiency, key, reach);
    if (efficiency)
        when += QStringLiteral("   ") + tr("效率 %1 %").arg(QString::number(*efficiency, 'f', 1));
    const auto loss = seriesHidden(kLossSeries) ? std::optional<double>() : valueNear(*m_loss, key, reach);
    if (loss)
        when += QStringLiteral("   ") + tr("损耗 %1 W").arg(QString::number(*loss, 'f', 3));
    m_readoutAtPointer = true;
    m_readoutKey = key;
    m_readout->setText(when + QLatin1Char('\n') + parts.join(QStringLiteral("   ")));
}

void TrendWindow::showPowerPath()
{
    // A recording has no "now" to be fresh against.
    m_powerPath->setVisible(m_mode == Mode::Live);
    if (m_mode != Mode::Live)
        return;
    const recording::PowerPath path = m_series.powerPathAt(protocol::steadyNowMs(), QDateTime::currentMSecsSinceEpoch());
    const QString efficiency =
        path.efficiency ? QStringLiteral("%1 %").arg(QString::number(*path.efficiency * 100.0, 'f', 1)) : QStringLiteral("-");
    const auto watts = [](const std::optional<double>& value) {
        return value ? QStringLiteral("%1 W").arg(QString::number(*value, 'f', 3)) : QStringLiteral("-");
    };
    m_powerPath->setText(tr("效率 P(2)/P(1)：%1    损耗 P(1)−P(2)：%2    负载功率 P(3)：%3")
                             .arg(efficiency, watts(path.lossW), watts(path.loadPowerW)));
    // Goes blank by itself once the meters have been silent too long.
    const auto blankFrom = m_series.powerPathBlankFromMs();
    if ((path.efficiency || path.lossW || path.loadPowerW) && blankFrom)
        m_powerPathExpiry.start(static_cast<int>(std::clamp<std::int64_t>(*blankFrom - protocol::steadyNowMs() + 1, 1, 3600000)));
}

} // namespace meter::trend
