// How the trend chart draws a series of min/max columns: bars where the
// columns stand side by side, the line through the points elsewhere and across
// gaps, and every low and high inside what is drawn.

#include <QTest>

#include "trend/trend_graph.h"

using namespace meter::trend;

namespace {

/// Each column's low and high as the chart hands them over: low first.
QVector<QPointF> columnsAt(const QList<double>& xs, double low, double high, double spikeX = -1, double spikeY = 0)
{
    QVector<QPointF> points;
    for (double x : xs) {
        points << QPointF(x, low);
        points << QPointF(x, x == spikeX ? spikeY : high);
    }
    return points;
}

QList<double> span(double from, double to, double step)
{
    QList<double> xs;
    for (double x = from; x <= to; x += step)
        xs << x;
    return xs;
}

bool covered(const TrendStroke& stroke, int x, int y)
{
    for (const QRect& bar : stroke.bars) {
        if (bar.contains(x, y))
            return true;
    }
    return false;
}

bool barAt(const TrendStroke& stroke, int x)
{
    for (const QRect& bar : stroke.bars) {
        if (bar.left() <= x && x <= bar.right())
            return true;
    }
    return false;
}

} // namespace

class TrendGraphTest : public QObject {
    Q_OBJECT

private slots:
    void sparsePointsAreALine();
    void sideBySideColumnsAreBarsWithTheirSpikes();
    void gapsAndBreaksAreNotFilled();
};

void TrendGraphTest::sparsePointsAreALine()
{
    // One point a column, 10 px apart: the line through them, as they came.
    QVector<QPointF> points;
    for (int i = 0; i < 20; ++i)
        points << QPointF(10.0 * i, 100.0 + (i % 3) * 7.0);
    const TrendStroke stroke = TrendStroke::of(points);
    QVERIFY(stroke.bars.empty());
    QCOMPARE(stroke.lines.size(), std::size_t(1));
    QCOMPARE(stroke.lines[0], QPolygonF(points));
}

void TrendGraphTest::sideBySideColumnsAreBarsWithTheirSpikes()
{
    // 300 columns a pixel apart (pixels grow downwards: the high is the
    // smaller y), one of them with a spike up to y = 5.
    const TrendStroke stroke = TrendStroke::of(columnsAt(span(10, 309, 1), 120, 100, 150, 5));
    QVERIFY(!stroke.bars.empty());
    QVERIFY(stroke.bars.size() <= 300);
    for (int x = 10; x <= 309; ++x) {
        QVERIFY2(covered(stroke, x, 100) && covered(stroke, x, 110) && covered(stroke, x, 120), qPrintable(QString::number(x)));
        QVERIFY(!covered(stroke, x, 121));
    }
    QVERIFY(covered(stroke, 150, 5));
    QVERIFY(!covered(stroke, 148, 5));
    // Flat columns, as a steady current draws them, take one bar.
    const TrendStroke flat = TrendStroke::of(columnsAt(span(0, 999, 1), 50, 50));
    QCOMPARE(flat.bars.size(), std::size_t(1));
    QCOMPARE(flat.bars[0], QRect(QPoint(0, 50), QPoint(999, 50)));
    // Columns that round to every other pixel leave no hole.
    const TrendStroke wide = TrendStroke::of(columnsAt(span(0.4, 100, 1.9), 60, 40));
    for (int x = 1; x <= 99; ++x)
        QVERIFY2(covered(wide, x, 50), qPrintable(QString::number(x)));
}

void TrendGraphTest::gapsAndBreaksAreNotFilled()
{
    // Dense, then no readings for 200 px, then dense again: the gap is one
    // line from where the band left off to where it starts again.
    QList<double> xs = span(0, 99, 1);
    xs << span(300, 399, 1);
    const TrendStroke stroke = TrendStroke::of(columnsAt(xs, 80, 20));
    for (int x = 101; x < 300; ++x)
        QVERIFY2(!barAt(stroke, x), qPrintable(QString::number(x)));
    QVERIFY(barAt(stroke, 99) && barAt(stroke, 300));
    bool bridged = false;
    for (const QPolygonF& line : stroke.lines)
        bridged = bridged || (line.size() == 2 && line.first() == QPointF(99, 20) && line.last() == QPointF(300, 80));
    QVERIFY(bridged);

    // A NaN (no value) breaks the line: nothing joins its two sides.
    QVector<QPointF> points{{0, 10}, {20, 30}, {40, qQNaN()}, {60, 50}, {80, 10}};
    const TrendStroke broken = TrendStroke::of(points);
    QCOMPARE(broken.lines.size(), std::size_t(2));
    QCOMPARE(broken.lines[0], QPolygonF({QPointF(0, 10), QPointF(20, 30)}));
    QCOMPARE(broken.lines[1], QPolygonF({QPointF(60, 50), QPointF(80, 10)}));
}

QTEST_MAIN(TrendGraphTest)
#include "trend_graph_test.moc"
