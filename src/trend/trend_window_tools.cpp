// The trend window's chart tools: series hidden and shown from the legend,
// the value axes zoomed and dragged by hand or scaled by themselves, and the
// per-meter view's lanes.

#include "trend/trend_window.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>

#include <qcustomplot.h>

#include "trend/trend_charts.h"
#include "trend/value_lanes.h"
#include "trend/value_span.h"

namespace meter::trend {

namespace {

/// Ticks only over a lane's values (ValueLanes): the rest of its axis's
/// range belongs to the other lanes.
class LaneTicker : public QCPAxisTicker {
public:
    void setLane(const QCPRange& values) { m_lane = values; }
    // Until setLane is first called the lane is QCPRange's default 0 to 0, which leaves no
    // overlap, so the whole range gets ticks.
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        // The overlap of the axis range and the lane: 0 to 30 with a lane of 10 to 12 puts ticks
        // from 10 to 12. Dragged to 0 to 5, the bounds cross (10 above 5) and the full range is
        // used instead, so the base class never gets an inverted one.
        const QCPRange lane(std::max(range.lower, m_lane.lower), std::min(range.upper, m_lane.upper));
        QCPAxisTicker::generate(lane.upper > lane.lower ? lane : range, locale, formatChar, precision, ticks, subTicks,
                                tickLabels);
    }

private:
    QCPRange m_lane;
};

/// What a hidden series looks like in the legend: there, but faded.
constexpr int kFadedAlpha = 60;
const QColor kFadedText(150, 150, 150);

} // namespace

// Maps a graph back to the id kept in m_hidden: a meter's address, or one of the two constants for
// efficiency and loss. 0 means no series, which is also the answer for null.
int TrendWindow::seriesOf(const QCPGraph* graph) const
{
    if (graph == m_efficiency)
        return kEfficiencySeries;
    if (graph == m_loss)
        return kLossSeries;
    for (const auto& [address, graphs] : m_graphs) {
        if (graph == graphs.voltage || graph == graphs.current || graph == graphs.power)
            return address;
    }
    return 0;
}

void TrendWindow::onLegendClicked(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent* event)
{
    // A Ctrl or Shift click places a cursor, never hides anything.
    if (event != nullptr && event->modifiers() != Qt::NoModifier)
        return;
    // The cast gives null for a click beside the entries as well as for an item that stands for no
    // plottable.
    auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
    if (entry == nullptr)
        return;
    const int series = seriesOf(qobject_cast<const QCPGraph*>(entry->plottable()));
    if (series != 0)
        setSeriesHidden(series, !seriesHidden(series));
}

// The id is remembered even if the meter has no graphs yet; graphsOf calls this again once they
// exist. Repeating a call with the same value is harmless.
void TrendWindow::setSeriesHidden(int series, bool hidden)
{
    if (hidden)
        m_hidden.insert(series);
    else
        m_hidden.erase(series);
    std::vector<QCPGraph*> drawn;
    if (series == kEfficiencySeries)
        drawn = {m_efficiency};
    else if (series == kLossSeries)
        drawn = {m_loss};
    else if (const auto found = m_graphs.find(series); found != m_graphs.end())
        drawn = {found->second.voltage, found->second.current, found->second.power};
    for (QCPGraph* graph : drawn) {
        graph->setVisible(!hidden);
        // The legend draws its icon with the graph's pen.
        QPen pen = graph->pen();
        // Only the alpha changes, so showing the series again restores its own colour.
        QColor colour = pen.color();
        colour.setAlpha(hidden ? kFadedAlpha : 255);
        pen.setColor(colour);
        graph->setPen(pen);
        // Null for a meter's current and power graphs, which were taken out of the legend.
        if (QCPPlottableLegendItem* entry = m_plot->legend->itemWithPlottable(graph))
            entry->setTextColor(hidden ? kFadedText : Qt::black);
    }
    // This only hides axes; scaleLanes shows one again when it finds values for it.
    for (const auto& [graph, axis] : m_laneAxes) {
        if (!graph->visible())
            axis->setVisible(false);
    }
    rescaleValues();
    showCursorStatistics();
    // showReadoutAt leaves hidden series out, so a readout on display has to be rebuilt.
    if (m_readoutAtPointer)
        showReadoutAt(m_readoutKey);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Works in two passes, because a lane's place depends on how many axes have values, known only
// after the first. rescaleValues calls it only in the per-meter view and skips charts scaled by
// hand.
void TrendWindow::scaleLanes(int chart)
{
    QCPAxisRect* rect = m_plot->axisRect(chart);
    const QList<QCPGraph*> graphs = rect->graphs();
    // Top to bottom in the legend's order: the meters, then the loss.
    std::vector<QCPGraph*> order;
    // Indexed by chart, so voltage, current, power must keep the order graphsOf uses for its
    // targets.
    for (const auto& [address, meter] : m_graphs)
        order.push_back(std::array{meter.voltage, meter.current, meter.power}[static_cast<std::size_t>(chart)]);
    if (chart == kPowerChart)
        order.push_back(m_loss);
    std::vector<std::pair<QCPAxis*, QCPRange>> used;
    for (QCPGraph* graph : order) {
        const auto lane = m_laneAxes.find(graph);
        if (lane == m_laneAxes.end() || graph->valueAxis() != lane->second)
            continue;
        const std::optional<QCPRange> span = valueSpan(graphs, lane->second);
        // An axis without values is hidden and takes no lane, leaving its room to the others: if
        // the second of three meters is empty, the third gets lane 1 of 2.
        lane->second->setVisible(span.has_value());
        if (span)
            used.emplace_back(lane->second, *span);
    }
    for (std::size_t lane = 0; lane < used.size(); ++lane) {
        const auto [axis, span] = used[lane];
        const ValueLanes::Range range =
            ValueLanes::axisRange(span.lower, span.upper, static_cast<int>(lane), static_cast<int>(used.size()));
        axis->setRange(range.lower, range.upper);
        // The ticker gets the values' own span, not the wider range just set on the axis, or
        // numbers would run into the neighbouring lanes.
        if (const auto ticker = qSharedPointerDynamicCast<LaneTicker>(axis->ticker()))
            ticker->setLane(span);
    }
}

// Creates the axis on first use and keeps it in m_laneAxes, so switching views back and forth
// reuses it. The axis rect owns it. It starts hidden; placeOnAxes and scaleLanes decide when it
// shows.
QCPAxis* TrendWindow::laneAxisOf(QCPGraph* graph)
{
    const auto found = m_laneAxes.find(graph);
    if (found != m_laneAxes.end())
        return found->second;
    QCPAxis* axis = graph->keyAxis()->axisRect()->addAxis(QCPAxis::atLeft);
    // The axis gets no title, so its colour alone tells which graph it belongs to.
    const QColor colour = graph->pen().color();
    axis->setBasePen(QPen(colour, 0));
    axis->setTickPen(QPen(colour, 0));
    axis->setSubTickPen(QPen(colour, 0));
    axis->setTickLabelColor(colour);
    // Grids of several axes with different scales would overlap in one chart.
    axis->grid()->setVisible(false);
    // Narrow: three or four of them stand side by side left of a chart.
    axis->setSubTicks(false);
    axis->setTickLengthIn(3);
    axis->setPadding(2);
    axis->setTickLabelPadding(2);
    auto ticker = QSharedPointer<LaneTicker>::create();
    // A lane is a third of a chart or less: three ticks are what fit.
    ticker->setTickCount(3);
    axis->setTicker(ticker);
    axis->setVisible(false);
    m_laneAxes.emplace(graph, axis);
    return axis;
}

// Moves the graphs between the shared left axis and their lane axes, following the check box.
// Efficiency is not in the list because it stays on the right axis in both views. No range is set
// here, so a rescale has to follow.
void TrendWindow::placeOnAxes()
{
    const bool lanes = m_perMeterAxes->isChecked();
    std::vector<QCPGraph*> onLeft{m_loss};
    for (const auto& [address, graphs] : m_graphs)
        onLeft.insert(onLeft.end(), {graphs.voltage, graphs.current, graphs.power});
    for (QCPGraph* graph : onLeft) {
        // Without an index this is the first left axis, the shared one; lane axes are added after
        // it.
        QCPAxis* shared = graph->keyAxis()->axisRect()->axis(QCPAxis::atLeft);
        graph->setValueAxis(lanes ? laneAxisOf(graph) : shared);
    }
    for (const auto& [graph, axis] : m_laneAxes)
        axis->setVisible(lanes && graph->visible());
    // The shared axis keeps its title; its numbers would belong to no series.
    for (QCPAxisRect* rect : m_plot->axisRects()) {
        rect->axis(QCPAxis::atLeft)->setTickLabels(!lanes);
        rect->axis(QCPAxis::atLeft)->setTicks(!lanes);
    }
}

// Tests the outer rect, margins included, so that a pointer over an axis's numbers still finds its
// chart. Elsewhere, as over the legend row, the result is -1.
int TrendWindow::chartAt(const QPoint& position) const
{
    for (int chart = 0; chart < kCharts; ++chart) {
        const QCPAxisRect* rect = m_plot->axisRect(chart);
        if (rect->outerRect().contains(position))
            return chart;
    }
    return -1;
}

// Only chooses which axes a drag or wheel step will move; no range changes here, so it has to run
// before the plot handles the event.
void TrendWindow::chooseValueInteraction(const QPoint& position, Qt::KeyboardModifiers modifiers, bool wheel)
{
    const int chart = chartAt(position);
    const QCPAxisRect* under = chart >= 0 ? m_plot->axisRect(chart) : nullptr;
    // left() and right() bound the inner plotting area: if it spans 60 to 500, an x of 40 or 510
    // lies over a value axis.
    const bool onValueAxis = under != nullptr && (position.x() < under->left() || position.x() > under->right());
    const bool values = onValueAxis || (wheel && modifiers.testFlag(Qt::ControlModifier));
    QList<QCPAxis*> timeAxes;
    for (QCPAxisRect* rect : m_plot->axisRects())
        timeAxes << rect->axis(QCPAxis::atBottom);
    for (int index = 0; index < kCharts; ++index) {
        QCPAxisRect* rect = m_plot->axisRect(index);
        if (values && index == chart) {
            QList<QCPAxis*> valueAxes;
            // Visible axes move together, so in the power chart the efficiency axis follows the
            // left ones; hidden axes keep their range.
            for (QCPAxis* axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
                if (axis->visible())
                    valueAxes << axis;
            }
            rect->setRangeDrag(Qt::Vertical);
            rect->setRangeZoom(Qt::Vertical);
            rect->setRangeDragAxes({}, valueAxes);
            rect->setRangeZoomAxes({}, valueAxes);
        } else {
            // Set on every call, so a chart switched to vertical by an earlier gesture goes back
            // to moving the shared time axis.
            rect->setRangeDrag(Qt::Horizontal);
            rect->setRangeZoom(Qt::Horizontal);
            rect->setRangeDragAxes(timeAxes, {});
            rect->setRangeZoomAxes(timeAxes, {});
        }
    }
    if (values) {
        m_manualValues[static_cast<std::size_t>(chart)] = true;
        m_autoValues->setEnabled(true);
    }
}

void TrendWindow::onAutoValuesClicked()
{
    // Cleared before rescaling, since rescaleValues skips charts whose flag is set.
    m_manualValues.fill(false);
    m_autoValues->setEnabled(false);
    rescaleValues();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// The argument is unused because placeOnAxes and rescaleValues read the check box themselves.
void TrendWindow::onPerMeterAxesToggled(bool)
{
    // Ranges zoomed on the other view's axes mean nothing on these.
    m_manualValues.fill(false);
    m_autoValues->setEnabled(false);
    // Must precede the rescale: scaleLanes passes over graphs not yet attached to their lane axis.
    placeOnAxes();
    rescaleValues();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace meter::trend
