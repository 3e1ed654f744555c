#pragma once

#include <vector>

#include <QPolygonF>
#include <QRect>
#include <QVector>

#include <qcustomplot.h>

namespace meter::trend {

/// How a series of min/max columns (a point for each low and high, columns in
/// time order) is drawn. Where columns stand side by side the line is a band
/// from the lows to the highs: each column becomes one bar from its low to its
/// high, reaching the value the line came in with from the column before and
/// over to the next column. Bars fill the same pixels as the zigzag through
/// the points would, at a third of its cost; a polygon of the band costs more
/// than both. Elsewhere, and across a gap in the data, it is the line through
/// the points.
struct TrendStroke {
    /// Columns at most this far apart (pixels) belong to one band.
    static constexpr double kAdjacentPx = 2.0;

    std::vector<QPolygonF> lines;
    /// Filled in the line's colour.
    std::vector<QRect> bars;

    /// `points` in pixels; the points of one column share their x. A NaN
    /// point breaks the line.
    static TrendStroke of(const QVector<QPointF>& points);
};

/// A QCustomPlot line graph drawn as TrendStroke says.
class TrendGraph : public QCPGraph {
    Q_OBJECT

public:
    TrendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

} // namespace meter::trend
