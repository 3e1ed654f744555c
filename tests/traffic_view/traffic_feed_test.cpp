// The feed ends a received frame by the UI's clock only once no batch of the
// link can still be on its way: the rest of a reply that the link hands over
// late joins the frame instead of starting one of its own.

#include "traffic_view/traffic_feed.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include <QTest>

using namespace meter::protocol;
using namespace meter::traffic_view;
using namespace std::chrono_literals;

namespace {

LineChunk received(std::chrono::steady_clock::time_point at, std::size_t count, std::uint8_t fill)
{
    LineChunk chunk;
    chunk.direction = LineChunk::Direction::Rx;
    chunk.at = at;
    chunk.bytes.assign(count, fill);
    return chunk;
}

} // namespace

class TrafficFeedTest : public QObject {
    Q_OBJECT
private slots:
    void aLateBatchJoinsTheFrameItBelongsTo();
};

void TrafficFeedTest::aLateBatchJoinsTheFrameItBelongsTo()
{
    TrafficFeed feed;
    // The reader read the first 40 bytes 100 ms ago and the next 35 two
    // milliseconds after them; the UI thread sees the first batch now, and the
    // second one only after its events have run. By the line's times the two
    // are one frame: the gap between them is far below the silence gap.
    const auto readAt = std::chrono::steady_clock::now() - 100ms;
    feed.onChunk(received(readAt, 40, 0x11));
    // A timer already due (the frame's gap is long over by the UI's clock)
    // would fire here and end the frame at 40 bytes.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(feed.monitor().framesLogged(), std::uint64_t(0));

    feed.onChunk(received(readAt + 2ms, 35, 0x22));
    QTRY_VERIFY_WITH_TIMEOUT(feed.monitor().framesLogged() >= 1, 5000);
    const auto& frame = feed.monitor().log().at(0);
    QCOMPARE(frame.bytes.size(), std::size_t(75));
    QCOMPARE(frame.bytes.front(), std::uint8_t(0x11));
    QCOMPARE(frame.bytes.back(), std::uint8_t(0x22));
}

QTEST_GUILESS_MAIN(TrafficFeedTest)
#include "traffic_feed_test.moc"
