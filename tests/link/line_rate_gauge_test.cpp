/*
 * Feeds a LineRateGauge timed byte counts and checks its reading: the peak bytes in one second,
 * the flood flag and the dropped total. Each row gives a baud rate, the arrivals and the expected
 * result. A new gauge per row keeps the arrivals of other rows out of its counts.
 */
#include "link/line_rate_gauge.h"

#include <utility>
#include <vector>

#include <QTest>

using namespace meter::link;

namespace {

using Clock = LineRateGauge::Clock;
using Arrivals = std::vector<std::pair<int, std::size_t>>; ///< {ms after the start, bytes}

} // namespace

// Lets Qt Test keep an Arrivals in a data column; the alias also hides the comma of std::pair,
// which would split the macro's argument.
Q_DECLARE_METATYPE(Arrivals)

class LineRateGaugeTest : public QObject {
    Q_OBJECT
private slots:
    void floodIsTenTimesWhatTheBaudRateCarries_data();
    void floodIsTenTimesWhatTheBaudRateCarries();
};

void LineRateGaugeTest::floodIsTenTimesWhatTheBaudRateCarries_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<bool>("flooded");
    QTest::addColumn<quint64>("peak");

    // 9600 baud carries 960 bytes a second; ten times that is the limit.
    QTest::newRow("a meter polled back to back") << 9600 << Arrivals{{0, 83}, {90, 83}, {180, 83}} << false << quint64(249);
    QTest::newRow("exactly the limit in a second") << 9600 << Arrivals{{0, 4800}, {999, 4800}} << false << quint64(9600);
    QTest::newRow("one byte over it") << 9600 << Arrivals{{0, 4800}, {999, 4801}} << true << quint64(9601);
    // The window is one second long: 4801 + 4000 = 8801 count together, while the 4800 bytes
    // exactly 1000 ms before the second read no longer do.
    QTest::newRow("the same bytes over two seconds")
        << 9600 << Arrivals{{0, 4800}, {1000, 4801}, {1999, 4000}} << false << quint64(8801);
    QTest::newRow("one huge read") << 9600 << Arrivals{{0, 4096 * 1024}} << true << quint64(4096 * 1024);
    // 1200 baud by itself would give a limit of 1200 bytes, so 9000 pass only because the rate is
    // raised to 9600.
    QTest::newRow("slower baud rates count as 9600") << 1200 << Arrivals{{0, 9000}} << false << quint64(9000);
    QTest::newRow("115200 baud carries more") << 115200 << Arrivals{{0, 100000}} << false << quint64(100000);
    QTest::newRow("but not ten times more") << 115200 << Arrivals{{0, 115201}} << true << quint64(115201);
}

void LineRateGaugeTest::floodIsTenTimesWhatTheBaudRateCarries()
{
    QFETCH(int, baudRate);
    QFETCH(Arrivals, arrivals);
    QFETCH(bool, flooded);
    QFETCH(quint64, peak);

    LineRateGauge gauge(baudRate);
    // Arrival times are computed from one start, so no row has to wait.
    const Clock::time_point start = Clock::now();
    for (const auto& [ms, bytes] : arrivals)
        gauge.received(bytes, start + std::chrono::milliseconds(ms));
    QCOMPARE(gauge.reading().flooded, flooded);
    QCOMPARE(gauge.reading().peakPerSecond, peak);
    QCOMPARE(gauge.reading().droppedBytes, quint64(0));
    gauge.dropped(10);
    gauge.dropped(5);
    QCOMPARE(gauge.reading().droppedBytes, quint64(15));
}

QTEST_GUILESS_MAIN(LineRateGaugeTest)
#include "line_rate_gauge_test.moc"
