// The traffic list keeps the pixels of cells it drew before, and of a time
// only the part before its last digits: every row it shows must look as it
// does drawn afresh, in every colour a row can have.

#include <array>
#include <chrono>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QtTest>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/traffic_monitor.h"
#include "traffic_view/traffic_list_view.h"
#include "traffic_view/traffic_model.h"

using namespace meter::protocol;
using namespace meter::traffic;
using namespace meter::traffic_view;

class TrafficListPixelsTest : public QObject {
    Q_OBJECT
private slots:
    void keptCellsLookAsDrawnAfresh();
};

namespace {

constexpr int kWidth = 900;

/// Reads 90 ms apart, answered, then some left unanswered: rows whose times
/// share all but their last digits, repeated verdicts and bytes, faults.
void feed(TrafficMonitor& monitor)
{
    using namespace std::chrono;
    const RequestFrame request = buildReadRequest(1);
    std::array<std::uint16_t, kRegisterCount> registers{};
    registers[3] = 12000;
    const std::vector<std::uint8_t> reply = buildReadReply(1, registers);
    auto at = steady_clock::time_point() + hours(1);
    std::int64_t unixMs = 1'800'000'000'500;
    for (int i = 0; i < 24; ++i) {
        monitor.onChunk({LineChunk::Direction::Tx, at, unixMs, {request.begin(), request.end()}});
        if (i % 6 != 5)
            monitor.onChunk({LineChunk::Direction::Rx, at + milliseconds(90), unixMs + 90, reply});
        at += milliseconds(1090);
        unixMs += 1090;
        monitor.advance(at - milliseconds(1));
    }
}

void layOut(TrafficListView& list, int height)
{
    const int digit = list.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int widths[] = {14, 5, 52, 34, 12, 10};
    for (int column = 0; column < TrafficListView::kColumnCount; ++column)
        list.setColumnWidth(column, digit * widths[column]);
    list.resize(kWidth, height);
    // Laid out now; the event loop does not run, so nothing is painted.
    list.show();
}

/// Row `row` as the list paints it now, a row high and the viewport wide:
/// only that row is painted.
QImage rowPixels(TrafficListView& list, int row)
{
    const int top = row * list.rowHeight() - list.verticalScrollBar()->value();
    return list.viewport()->grab(QRect(0, top, list.viewport()->width(), list.rowHeight())).toImage();
}

} // namespace

void TrafficListPixelsTest::keptCellsLookAsDrawnAfresh()
{
    TrafficMonitor monitor;
    feed(monitor);
    TrafficModel model(monitor);
    model.reload();
    QVERIFY(model.rowCount() >= 40);

    TrafficListView warm(model);
    layOut(warm, 560);
    warm.selectRow(model.rowCount() - 3);
    warm.scrollToBottom();
    // Painted three times: each cell seen, then kept, then copied.
    for (int pass = 0; pass < 3; ++pass)
        warm.grab();
    const int firstShown = warm.verticalScrollBar()->value() / warm.rowHeight() + 1;
    QVERIFY(model.rowCount() - firstShown >= 20);

    for (int row = firstShown; row < model.rowCount(); ++row) {
        // A list of its own for each row, so that nothing was drawn before it.
        TrafficListView fresh(model);
        layOut(fresh, 200);
        fresh.selectRow(model.rowCount() - 3);
        fresh.verticalScrollBar()->setValue(row * fresh.rowHeight()); // as near the top as it goes
        const int top = row * fresh.rowHeight() - fresh.verticalScrollBar()->value();
        QVERIFY(top >= 0 && top + fresh.rowHeight() <= fresh.viewport()->height());
        QCOMPARE(fresh.viewport()->width(), warm.viewport()->width());
        QVERIFY2(rowPixels(warm, row) == rowPixels(fresh, row), qPrintable(QStringLiteral("row %1").arg(row)));
    }
}

QTEST_MAIN(TrafficListPixelsTest)
#include "traffic_list_pixels_test.moc"
