#pragma once

#include <chrono>
#include <memory>

#include <QObject>
#include <QTimer>

#include "protocol/line_chunk.h"
#include "traffic/trace_file.h"
#include "traffic/traffic_monitor.h"

namespace meter::traffic_view {

/// The traffic monitor behind the console: the link's chunks go in, and each
/// frame, once complete, goes to the trace file (when there is one). It runs
/// whether the traffic window is open or not; the window only reads it.
///
/// The link hands a reply's bytes to this thread in batches, some way behind
/// the reader, so the UI's clock alone cannot say that the line has fallen
/// silent: a frame is ended by the time only once that time lies further back
/// than any batch can be held (kDeliverySlack). A chunk that comes sooner ends
/// it at once, from the line's own times.
class TrafficFeed : public QObject {
    Q_OBJECT
public:
    /// Longer than the link holds back the rest of a 75-byte reply (78 ms at
    /// 9600 baud) plus a busy UI thread's delay.
    static constexpr std::chrono::milliseconds kDeliverySlack{250};

    explicit TrafficFeed(std::shared_ptr<traffic::TraceFile> trace = {}, QObject* parent = nullptr);
    /// Ends the reply in progress, so the trace holds the last one too.
    ~TrafficFeed() override;

    void onChunk(const protocol::LineChunk& chunk);
    /// Told of each frame as it is logged, after the trace file.
    void setFrameTap(traffic::TrafficMonitor::FrameListener tap) { m_tap = std::move(tap); }

    traffic::TrafficMonitor& monitor() { return m_monitor; }
    const traffic::TrafficMonitor& monitor() const { return m_monitor; }
    /// Lines the trace file refused; 0 without a trace file.
    std::uint64_t traceFailures() const { return m_traceFailures; }

private:
    void onTimer();
    void arm();

    traffic::TrafficMonitor m_monitor;
    std::shared_ptr<traffic::TraceFile> m_trace;
    traffic::TrafficMonitor::FrameListener m_tap;
    std::uint64_t m_traceFailures = 0;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_armedFor{};
};

} // namespace meter::traffic_view
