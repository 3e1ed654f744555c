// The trend chart's time range: following the newest reading, pausing where
// the operator dragged, and the spans.

#include <QTest>

#include "recording/trend_viewport.h"

using namespace meter::recording;

using Span = TrendViewport::Span;
using Range = TrendViewport::Range;

// Qt Test carries column values in QVariant, which needs these types declared. The macro has to
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Span)
Q_DECLARE_METATYPE(Range)

class TrendViewportTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot ending in _data first, then the slot of the same name once for each
    // row it added.
    void followingShowsTheSpanEndingAtTheNewest_data();
    void followingShowsTheSpanEndingAtTheNewest();
    void draggingPausesUntilFollowIsTickedAgain();
    void spanChosenWhilePausedKeepsTheRightEdge();
    void spanKeys();
};

void TrendViewportTest::followingShowsTheSpanEndingAtTheNewest_data()
{
    QTest::addColumn<Span>("span");
    QTest::addColumn<qint64>("oldest");
    QTest::addColumn<qint64>("newest");
    QTest::addColumn<Range>("expected");

    const qint64 t = 1'766'390'400'000; // 2025-12-22 08:00 UTC
    // The right edge is the newest reading and the left edge one span before it: 600'000 - 60'000
    // = 540'000.
    QTest::newRow("1 min") << Span::OneMinute << t << t + 600'000 << Range{t + 540'000, t + 600'000};
    // The span is not cut to the data, so the range begins 595'000 ms before the oldest reading.
    QTest::newRow("10 min, less data than the span")
        << Span::TenMinutes << t << t + 5'000 << Range{t + 5'000 - 600'000, t + 5'000};
    QTest::newRow("1 h") << Span::OneHour << t << t + 7'200'000 << Range{t + 3'600'000, t + 7'200'000};
    QTest::newRow("24 h") << Span::OneDay << t << t + 90'000'000 << Range{t + 3'600'000, t + 90'000'000};
    QTest::newRow("all") << Span::All << t << t + 90'000'000 << Range{t, t + 90'000'000};
    // A single reading would give a range of zero width, so the right edge is held at least 1000
    // ms after the left.
    QTest::newRow("all of one reading still has width") << Span::All << t << t << Range{t, t + 1000};
}

void TrendViewportTest::followingShowsTheSpanEndingAtTheNewest()
{
    QFETCH(Span, span);
    QFETCH(qint64, oldest);
    QFETCH(qint64, newest);
    QFETCH(Range, expected);

    // The same whether the span is chosen before or after the data arrives.
    TrendViewport before;
    before.setSpan(span);
    before.setDataExtent(oldest, newest);
    QVERIFY(before.follows());
    QCOMPARE(before.range(), expected);

    TrendViewport after;
    after.setDataExtent(oldest, newest);
    after.setSpan(span);
    QCOMPARE(after.range(), expected);

    // A newer reading moves the whole range along.
    after.setDataExtent(oldest, newest + 2'500);
    // Under All the left edge stays on the oldest reading and only the right one moves; a fixed
    // span shifts both edges by 2'500.
    const Range moved = span == Span::All ? Range{oldest, std::max(newest + 2'500, oldest + 1000)}
                                          : Range{expected.from + 2'500, expected.to + 2'500};
    QCOMPARE(after.range(), moved);
}

void TrendViewportTest::draggingPausesUntilFollowIsTickedAgain()
{
    TrendViewport viewport;
    viewport.setSpan(Span::OneMinute);
    viewport.setDataExtent(0, 100'000);

    // Dragged backwards (given right to left): it stays there as data comes in.
    QVERIFY(!viewport.custom());
    // The reversed ends are put in order, and a range set by the user turns following off by
    // itself.
    viewport.setUserRange({30'000, 10'000});
    QVERIFY(!viewport.follows());
    QVERIFY(viewport.custom());
    QCOMPARE(viewport.range(), (Range{10'000, 30'000}));
    viewport.setDataExtent(0, 160'000);
    QCOMPARE(viewport.range(), (Range{10'000, 30'000}));

    viewport.setFollow(true);
    // The one-minute span outlives the drag: following again gives 160'000 - 60'000 = 100'000 as
    // the left edge.
    QCOMPARE(viewport.range(), (Range{100'000, 160'000}));
    QVERIFY(!viewport.custom());

    // Paused by the check box alone, it stays where it was.
    viewport.setFollow(false);
    // Had it still followed, the range would now be 340'000 to 400'000.
    viewport.setDataExtent(0, 400'000);
    QCOMPARE(viewport.range(), (Range{100'000, 160'000}));
}

void TrendViewportTest::spanChosenWhilePausedKeepsTheRightEdge()
{
    TrendViewport viewport;
    viewport.setDataExtent(0, 10'000'000);
    viewport.setUserRange({5'000'000, 5'060'000});
    QVERIFY(viewport.custom());

    // Choosing a span replaces the dragged range but does not resume following, so the hour is
    // counted back from 5'060'000 and not from the newest reading.
    viewport.setSpan(Span::OneHour);
    QVERIFY(!viewport.follows());
    QVERIFY(!viewport.custom());
    QCOMPARE(viewport.range(), (Range{5'060'000 - 3'600'000, 5'060'000}));

    // All is every reading, wherever the view was.
    viewport.setSpan(Span::All);
    QCOMPARE(viewport.range(), (Range{0, 10'000'000}));
}

void TrendViewportTest::spanKeys()
{
    // Each span must survive the trip to its key and back. QCOMPARE wants both sides of one type,
    // hence the explicit optional.
    for (Span span : TrendViewport::kSpans)
        QCOMPARE(TrendViewport::spanFromKey(TrendViewport::spanKey(span)), std::optional<Span>(span));
    QCOMPARE(TrendViewport::spanFromKey("2h"), std::optional<Span>());
    QCOMPARE(TrendViewport::spanFromKey(""), std::optional<Span>());
}

// The viewport needs no window, so the test runs without a GUI application. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TrendViewportTest)
#include "trend_viewport_test.moc"
