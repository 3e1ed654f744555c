/*
 * Draws a graph's pixel points as polylines where columns are sparse and as filled bars where they
 * are dense. Points sharing an x are first folded into columns, runs of close columns then become
 * bars, and the remaining columns become line points. The painter draws the lines first, then the
 * bars.
 */
#include "trend/trend_graph.h"

#include <algorithm>
#include <cmath>

namespace meter::trend {

namespace {

struct Column {
    double x = 0.0;
    double entry = 0.0; // where the line comes in and goes out
    double exit = 0.0;
    double top = 0.0; // pixels grow downwards: the high
    double bottom = 0.0;
    bool afterBreak = false;
};

// Points (5,10), (5,4), (5,8) fold into one column: entry 10, exit 8, top 4, bottom 10. After a
// NaN the next point opens a new column even at the same x, so a gap is never folded away.
std::vector<Column> columnsOf(const QVector<QPointF>& points)
{
    std::vector<Column> columns;
    bool broken = false;
    for (const QPointF& point : points) {
        if (std::isnan(point.x()) || std::isnan(point.y())) {
            broken = true;
            continue;
        }
        if (!broken && !columns.empty() && columns.back().x == point.x()) {
            Column& column = columns.back();
            column.exit = point.y();
            column.top = std::min(column.top, point.y());
            column.bottom = std::max(column.bottom, point.y());
            continue;
        }
        columns.push_back({point.x(), point.y(), point.y(), point.y(), point.y(), broken});
        broken = false;
    }
    return columns;
}

} // namespace

TrendStroke TrendStroke::of(const QVector<QPointF>& points)
{
    const std::vector<Column> columns = columnsOf(points);
    TrendStroke stroke;
    QPolygonF line;
    // A polyline needs two points, so a shorter one is dropped.
    const auto endLine = [&] {
        if (line.size() >= 2)
            stroke.lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < columns.size();) {
        if (columns[i].afterBreak)
            endLine();
        // Extends the band while the step is at most 2 px: columns at 10, 12, 14 and 20 give a
        // band from 10 to 14 and a single column at 20.
        std::size_t last = i;
        while (last + 1 < columns.size() && !columns[last + 1].afterBreak &&
               columns[last + 1].x - columns[last].x <= kAdjacentPx)
            ++last;
        if (last == i) {
            // The nearer extreme comes first: entry 10, top 4, bottom 30, exit 8 is drawn 10, 4,
            // 30, 8. Repeated points are skipped.
            const Column& column = columns[i];
            // Down the column from where the line comes in to where it goes on.
            const bool upFirst = column.entry - column.top <= column.bottom - column.entry;
            for (double y : {column.entry, upFirst ? column.top : column.bottom, upFirst ? column.bottom : column.top,
                             column.exit}) {
                if (line.isEmpty() || line.back() != QPointF(column.x, y))
                    line << QPointF(column.x, y);
            }
            ++i;
            continue;
        }
        // Leads the line from an earlier single column up to the band's edge; after the band a new
        // line starts at its last exit.
        line << QPointF(columns[i].x, columns[i].entry);
        endLine();
        double cameIn = columns[i].entry;
        for (std::size_t k = i; k <= last; ++k) {
            const Column& column = columns[k];
            const int left = qRound(column.x);
            // Ends one pixel before the next column: at 10 and 12 the first bar covers 10 to 11.
            // If both round to the same pixel, max keeps the bar one pixel wide.
            const int right = k < last ? std::max(qRound(columns[k + 1].x) - 1, left) : left;
            // Stretching to the previous exit closes the vertical gap between bars: coming in at
            // 20, a column from 5 to 12 gets a bar from 5 to 20.
            const int top = qRound(std::min(column.top, cameIn));
            const int bottom = qRound(std::max(column.bottom, cameIn));
            // A flat stretch is one bar: each costs about as much as a column of pixels.
            QRect* previous = k > i ? &stroke.bars.back() : nullptr;
            if (previous != nullptr && previous->top() == top && previous->bottom() == bottom &&
                previous->right() + 1 >= left)
                previous->setRight(right);
            else
                stroke.bars.emplace_back(QPoint(left, top), QPoint(right, bottom));
            cameIn = column.exit;
        }
        line << QPointF(columns[last].x, columns[last].exit);
        i = last + 1;
    }
    endLine();
    return stroke;
}

void TrendGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    const TrendStroke stroke = TrendStroke::of(lines);
    for (const QPolygonF& line : stroke.lines)
        painter->drawPolyline(line);
    if (stroke.bars.empty())
        return;
    // The bars take the pen's colour as a brush and no outline, which would widen them. The pen is
    // put back afterwards for whatever is painted next.
    const QPen pen = painter->pen();
    painter->setPen(Qt::NoPen);
    painter->setBrush(pen.color());
    painter->drawRects(stroke.bars.data(), static_cast<int>(stroke.bars.size()));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(pen);
}

} // namespace meter::trend
