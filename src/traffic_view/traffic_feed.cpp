/*
 * Feeds line chunks to the traffic monitor and passes finished frames to the trace file and then
 * to the tap. A chunk can end a frame directly; otherwise the single-shot timer does so after
 * silence. Both paths finish in arm, which sets the timer for the next deadline.
 */
#include "traffic_view/traffic_feed.h"

#include "traffic/trace_line.h"

namespace meter::traffic_view {

TrafficFeed::TrafficFeed(std::shared_ptr<traffic::TraceFile> trace, QObject* parent)
    : QObject(parent), m_trace(std::move(trace))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TrafficFeed::onTimer);
    m_monitor.setFrameListener([this](const traffic::TrafficFrame& frame) {
        if (m_trace && m_trace->isOpen() && !m_trace->writeLine(traffic::traceLine(frame)))
            ++m_traceFailures;
        if (m_tap)
            m_tap(frame);
    });
}

TrafficFeed::~TrafficFeed()
{
    // Done in the destructor's body, while the trace and the tap used by the frame listener still
    // exist.
    m_monitor.flushReceived();
}

void TrafficFeed::onChunk(const protocol::LineChunk& chunk)
{
    m_monitor.onChunk(chunk);
    arm();
}

void TrafficFeed::onTimer()
{
    m_monitor.advance(std::chrono::steady_clock::now() - kDeliverySlack);
    arm();
}

void TrafficFeed::arm()
{
    // Deadlines only move later while a frame grows, so a timer already set
    // for earlier stays: when it fires it sets itself again.
    const auto deadline = m_monitor.nextDeadline();
    if (!deadline)
        return;
    const auto fireAt = *deadline + kDeliverySlack;
    if (m_timer.isActive() && m_armedFor <= fireAt)
        return;
    m_armedFor = fireAt;
    // Rounded up, so the timer is not set short of the deadline; one already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(fireAt - std::chrono::steady_clock::now());
    m_timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

} // namespace meter::traffic_view
