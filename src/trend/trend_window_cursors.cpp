// The trend window's two cursors and what the readings between them say.

#include "trend/trend_window.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <qcustomplot.h>

#include "recording/range_statistics.h"
#include "trend/trend_charts.h"

namespace meter::trend {

namespace {

// A missing value becomes a dash, so that it cannot be taken for a measured 0.000.
QString number(const std::optional<double>& value)
{
    // Three decimals, as the panels show voltage, current and power.
    return value ? QString::number(*value, 'f', 3) : QStringLiteral("-");
}

// Hours are not wrapped into days. 3725042 ms is 3725 s and 42 ms, which gives 1:02:05.042; 90000
// s gives 25:00:00.000. `ms` must not be negative, or the parts would each carry a sign; the
// callers pass an ordered difference or a gap above zero.
QString duration(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

/// A line across `rect` at one instant, placed by setAt().
QCPItemStraightLine* newTimeLine(QCustomPlot* plot, QCPAxisRect* rect, const QPen& pen)
{
    // The plot owns the item from its construction on; the vectors of lines in the window only
    // point to it.
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    // Without this both points would refer to the plot's default axes, and the line would not
    // follow the chart it is meant for.
    for (QCPItemPosition* end : {line->point1, line->point2})
        end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    line->setPen(pen);
    return line;
}

/// A vertical line: two points at the instant, any two values.
void setAt(QCPItemStraightLine& line, double key)
{
    // The item is drawn as an endless line through both points, so it crosses the whole chart
    // whatever its value range. The two values only have to differ, or the line would have no
    // direction.
    line.point1->setCoords(key, 0);
    line.point2->setCoords(key, 1);
}

} // namespace

// A press without Ctrl or Shift leaves the cursors alone. With both keys held, Ctrl wins and the
// first cursor moves.
void TrendWindow::onPlotClicked(QMouseEvent* event)
{
    const bool first = event->modifiers().testFlag(Qt::ControlModifier);
    const bool second = event->modifiers().testFlag(Qt::ShiftModifier);
    if (!first && !second)
        return;
    // The voltage chart's time axis serves for a click on any chart, which relies on the charts
    // sharing one time range and lining up horizontally.
    const double key = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->pixelToCoord(event->pos().x());
    // Axis keys are seconds and cursors are milliseconds. Rounding picks the nearest one: 12.3456
    // s becomes 12346 ms, where cutting off would give 12345.
    const auto ms = static_cast<std::int64_t>(std::llround(key * 1000.0));
    m_cursorMs[first ? 0 : 1] = ms;
    placeCursorLines();
    showCursorStatistics();
}

// The instants may come in either order; showCursorStatistics() sorts them for its text.
void TrendWindow::setCursors(std::int64_t firstMs, std::int64_t secondMs)
{
    m_cursorMs[0] = firstMs;
    m_cursorMs[1] = secondMs;
    placeCursorLines();
    showCursorStatistics();
}

void TrendWindow::clearCursors()
{
    m_cursorMs[0].reset();
    m_cursorMs[1].reset();
    placeCursorLines();
    showCursorStatistics();
}

void TrendWindow::placeCursorLines()
{
    // The lines are made once, on first use, then only moved, shown or hidden. They are stored
    // cursor by cursor and chart by chart, the order the index below counts on: with three charts,
    // the second cursor's line on chart 1 is at 1 * 3 + 1 = 4.
    if (m_cursorLines.empty()) {
        for (int cursor = 0; cursor < 2; ++cursor) {
            const QPen pen(cursor == 0 ? QColor(0x00, 0x80, 0x80) : QColor(0x80, 0x00, 0x80), 1, Qt::DashDotLine);
            for (int chart = 0; chart < kCharts; ++chart)
                m_cursorLines.push_back(newTimeLine(m_plot, m_plot->axisRect(chart), pen));
        }
    }
    for (int cursor = 0; cursor < 2; ++cursor) {
        for (int chart = 0; chart < kCharts; ++chart) {
            QCPItemStraightLine* line = m_cursorLines[static_cast<std::size_t>(cursor * kCharts + chart)];
            const auto& ms = m_cursorMs[cursor];
            line->setVisible(ms.has_value());
            if (ms)
                setAt(*line, static_cast<double>(*ms) / 1000.0);
        }
    }
    // A queued replot waits for the event loop, so several changes in a row end in one redraw.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Before the plot sees them: which axes the wheel or a drag is to move.
    if (watched == m_plot && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        chooseValueInteraction(wheel->position().toPoint(), wheel->modifiers(), true);
    }
    if (watched == m_plot && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        chooseValueInteraction(press->position().toPoint(), press->modifiers(), false);
    }
    if (watched == m_plot && event->type() == QEvent::Leave) {
        // Stale values under no pointer would read as the present ones.
        m_readoutAtPointer = false;
        m_readout->setText(tr("把鼠标移到图上，这里显示该时刻各仪表的数值"));
        placePointerLine(std::nullopt);
    }
    // The events handled above are passed on too, so the plot still zooms, drags and reports its
    // clicks.
    return QWidget::eventFilter(watched, event);
}

// `key` is in seconds, as on the time axis, not in milliseconds like the cursors.
void TrendWindow::placePointerLine(std::optional<double> key)
{
    if (m_pointerLines.empty()) {
        // Hiding lines that were never made needs no work, not even a redraw.
        if (!key)
            return;
        for (int chart = 0; chart < kCharts; ++chart) {
            m_pointerLines.push_back(newTimeLine(m_plot, m_plot->axisRect(chart), QPen(QColor(0x60, 0x60, 0x60), 0)));
            m_pointerLines.back()->setObjectName(QStringLiteral("trendPointerLine"));
        }
    }
    for (QCPItemStraightLine* line : m_pointerLines) {
        line->setVisible(key.has_value());
        if (key)
            setAt(*line, *key);
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::showCursorStatistics()
{
    // Statistics need both ends. With one cursor set the label explains how to place them; with
    // none it is emptied and hidden, and takes no room in the layout.
    if (!m_cursorMs[0] || !m_cursorMs[1]) {
        m_cursorStats->setText(m_cursorMs[0] || m_cursorMs[1] ? tr("光标：Ctrl+单击放第一条，Shift+单击放第二条")
                                                               : QString());
        m_cursorStats->setVisible(m_cursorMs[0] || m_cursorMs[1]);
        return;
    }
    const std::int64_t from = std::min(*m_cursorMs[0], *m_cursorMs[1]);
    const std::int64_t to = std::max(*m_cursorMs[0], *m_cursorMs[1]);
    const auto clock = [](std::int64_t ms) {
        // The instants count from the UTC epoch; the text shows them in local time.
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
    };
    QStringList lines;
    // Earlier to later, whichever cursor is which.
    lines << tr("光标 %1 → %2，相隔 %3").arg(clock(from), clock(to), duration(to - from));
    struct Quantity {
        std::size_t channel;
        QString name;
        QString unit;
        QString integralUnit; ///< empty: no integral shown
    };
    // Built on each call, so that the names come out in the language now in use. An empty integral
    // unit keeps the integral out of that line.
    const Quantity quantities[] = {
        {recording::ReadingHistory::kVoltage, tr("电压"), QStringLiteral("V"), QString()},
        {recording::ReadingHistory::kCurrent, tr("电流"), QStringLiteral("A"), QStringLiteral("Ah")},
        {recording::ReadingHistory::kPower, tr("功率"), QStringLiteral("W"), QStringLiteral("Wh")},
    };
    // Set as soon as one quantity of one shown meter reports it, so the closing remark appears
    // once, however many lines it concerns.
    bool fromBuckets = false;
    for (const int address : m_series.addresses()) {
        // What the operator hid is not asked about.
        if (seriesHidden(address))
            continue;
        const recording::HistorySeries* series = m_series.history().series(address);
        // An address may be listed without a history of its own; such a meter gets no lines.
        if (series == nullptr)
            continue;
        for (const Quantity& q : quantities) {
            const recording::RangeStatistics s = recording::rangeStatistics(*series, q.channel, from, to);
            fromBuckets = fromBuckets || s.fromBuckets;
            // All nine values go in with a single arg() call. In a chain of calls, a meter name
            // containing something like %3 would be taken for a placeholder and filled by a later
            // value.
            QString line = tr("%1 %2：%3 → %4 %5，差 %6，最小 %7，最大 %8，平均 %9")
                               .arg(meterName(address), q.name, number(s.atFrom), number(s.atTo), q.unit,
                                    number(s.difference), number(s.min), number(s.max), number(s.mean));
            if (!q.integralUnit.isEmpty())
                line += tr("，积分 %1 %2").arg(number(s.integralHours), q.integralUnit);
            // Mentioned only when part of the range has no readings, so the reader can judge the
            // mean and the integral.
            if (s.gapMs > 0)
                line += tr("，其中 %1 无读数").arg(duration(s.gapMs));
            lines << line;
        }
    }
    if (fromBuckets)
        lines << tr("这段时间较早的读数只留下最小值和最大值：平均值和积分无法算出");
    m_cursorStats->setText(lines.join(QLatin1Char('\n')));
    m_cursorStats->show();
}

} // namespace meter::trend
