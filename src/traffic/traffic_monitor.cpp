#include "traffic/traffic_monitor.h"

#include <algorithm>

#include "traffic/frame_classifier.h"
#include "protocol/line_timing.h"
#include "traffic/frame_boundary.h"
#include "protocol/request_frame.h"

namespace meter::traffic {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

/// A request that a slave answers: a broadcast and the mode command get none.
bool awaitsAnswer(const Classification& c)
{
    return c.address > 0 && c.verdict != Verdict::ModeCommand;
}

TrafficFrame makeFrame(protocol::LineChunk::Direction direction, TrafficFrame::TimePoint start, TrafficFrame::TimePoint end,
                       std::int64_t unixMs, std::vector<std::uint8_t> bytes, const Classification& c)
{
    TrafficFrame frame;
    frame.direction = direction;
    frame.start = start;
    frame.end = end;
    frame.unixMs = unixMs;
    frame.bytes = std::move(bytes);
    frame.verdict = c.verdict;
    frame.address = c.address;
    frame.fields = c.fields;
    if (direction == protocol::LineChunk::Direction::Rx)
        frame.duration = end - start;
    return frame;
}

} // namespace

TrafficMonitor::TrafficMonitor(TrafficOptions options)
    : m_options(options), m_characterTime(protocol::characterTime(options.baud)), m_gap(protocol::frameGap(options.baud)),
      m_log(options.capacity)
{
}

void TrafficMonitor::onChunk(const protocol::LineChunk& chunk)
{
    if (chunk.bytes.empty())
        return;
    if (chunk.direction == protocol::LineChunk::Direction::Tx) {
        advance(chunk.at);
        onTransmitted(chunk);
    } else {
        onReceived(chunk);
    }
}

void TrafficMonitor::advance(TimePoint now)
{
    if (m_pending && now - m_pending->lastRead >= m_gap)
        onSilence(now, Silence::Heard);
    if (m_request && !m_pending && now >= m_request->sentAt + m_options.replyTimeout)
        endWait(m_request->sentAt + m_options.replyTimeout);
}

const std::vector<std::uint8_t>& TrafficMonitor::requestBytes() const
{
    static const std::vector<std::uint8_t> kNoRequest;
    return m_request ? m_request->bytes : kNoRequest;
}

void TrafficMonitor::flushReceived()
{
    if (m_pending)
        onSilence(m_pending->lastRead, Silence::RunEnds);
}

void TrafficMonitor::setListening(bool listening)
{
    if (listening == m_options.listening)
        return;
    flushReceived();
    m_pending.reset();
    m_request.reset();
    m_options.listening = listening;
}

std::optional<TrafficMonitor::TimePoint> TrafficMonitor::nextDeadline() const
{
    if (m_pending) {
        const TimePoint gapOver = m_pending->lastRead + m_gap;
        if (awaitsRest())
            return std::max(gapOver, waitBound());
        return gapOver;
    }
    if (m_request)
        return m_request->sentAt + m_options.replyTimeout;
    return std::nullopt;
}

void TrafficMonitor::onTransmitted(const protocol::LineChunk& chunk)
{
    if (m_pending)
        onSilence(chunk.at, Silence::LineTaken);
    // A new request while the last one still waits: that one got nothing.
    if (m_request)
        endWait(chunk.at);

    // A write returns once the driver has the bytes; they then take their
    // time on the wire, and the request ends when its last byte is out.
    const auto onTheWire = m_characterTime * static_cast<std::int64_t>(chunk.bytes.size());
    const TimePoint end = chunk.at + onTheWire;
    const Classification c = classifyTransmission(chunk.bytes);
    if (awaitsAnswer(c))
        m_request = Request{chunk.bytes, end, chunk.unixMs + duration_cast<milliseconds>(onTheWire).count(), chunk.at};
    m_lineFreeAt = std::max(m_lineFreeAt, end);
    log(makeFrame(protocol::LineChunk::Direction::Tx, chunk.at, end, chunk.unixMs, chunk.bytes, c));
}

void TrafficMonitor::onReceived(const protocol::LineChunk& chunk)
{
    // A read returns when its last byte is in; at the line's speed the first
    // one began that many characters earlier, though not before the line was
    // free, nor after the read (a pseudo-terminal outruns any baud rate).
    // Without this, an adapter that hands over bytes in bursts (a USB one
    // every few milliseconds) would seem to leave gaps inside a reply.
    const auto spread = m_characterTime * static_cast<std::int64_t>(chunk.bytes.size());
    const TimePoint start = std::min(std::max(chunk.at - spread, m_lineFreeAt), chunk.at);
    // Several bytes in one read waited in the device: the reader was not
    // watching, and may have woken late, so the silence before them is only
    // known to be at most this long. Only a longer one, beyond what a late
    // wake-up explains, ends the frame before them.
    if (m_pending && chunk.bytes.size() > 1 && start - m_pending->lastRead < m_gap + kLateReadAllowance)
        m_pending->lastRead = start;
    advance(start);
    if (!m_pending)
        m_pending = Pending{{}, start, start, unixMsAt(start, chunk)};
    m_pending->bytes.insert(m_pending->bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    m_pending->lastRead = chunk.at;
    m_lineFreeAt = std::max(m_lineFreeAt, chunk.at);
    // A whole frame with more bytes behind it has ended: the next one began.
    // Without this a line that never falls silent between frames (a fast
    // pseudo-terminal, a late reader) would pile them all into one.
    while (m_pending) {
        const FrameBoundary boundary = frameBoundary(m_pending->bytes, requestBytes(), m_options.listening);
        if (boundary.kind != FrameBoundary::Kind::Complete || boundary.length >= m_pending->bytes.size())
            break;
        splitOff(boundary.length, false);
    }
}

void TrafficMonitor::onSilence(TimePoint now, Silence silence)
{
    while (m_pending) {
        const FrameBoundary boundary = frameBoundary(m_pending->bytes, requestBytes(), m_options.listening);
        if (boundary.kind == FrameBoundary::Kind::Complete) {
            if (boundary.length == m_pending->bytes.size())
                break;
            // A late read held the end of one frame and the start of the next.
            splitOff(boundary.length, false);
            continue;
        }
        if (boundary.kind == FrameBoundary::Kind::Partial || awaitsRest()) {
            if (silence == Silence::RunEnds)
                return;
            if (silence == Silence::Heard && now < waitBound())
                return;
        }
        if (!m_options.listening || !splitOffStray())
            break;
    }
    if (m_pending)
        endReceived();
}

TrafficMonitor::TimePoint TrafficMonitor::waitBound() const
{
    // No reply can begin once its request's time-out has run out, and the
    // rest of another master's request would not take longer either.
    if (m_request)
        return m_request->sentAt + m_options.replyTimeout;
    return m_pending->start + m_options.replyTimeout;
}

void TrafficMonitor::splitOff(std::size_t length, bool stray)
{
    Pending& pending = *m_pending;
    const auto cut = pending.bytes.begin() + static_cast<std::ptrdiff_t>(length);
    std::vector<std::uint8_t> front(pending.bytes.begin(), cut);
    pending.bytes.erase(pending.bytes.begin(), cut);
    const TimePoint frontStart = pending.start;
    const std::int64_t frontUnixMs = pending.unixMs;
    const TimePoint frontEnd =
        std::min(frontStart + m_characterTime * static_cast<std::int64_t>(length), pending.lastRead);
    pending.start = frontEnd;
    pending.unixMs += duration_cast<milliseconds>(frontEnd - frontStart).count();
    if (!stray) {
        logReceived(std::move(front), frontStart, frontEnd, frontUnixMs);
        return;
    }
    Classification c{Verdict::StrayBytes, m_request ? m_request->bytes[0] : -1, static_cast<int>(length)};
    c.strayLength = length;
    log(makeFrame(protocol::LineChunk::Direction::Rx, frontStart, frontEnd, frontUnixMs, std::move(front), c));
}

bool TrafficMonitor::awaitsRest() const
{
    const std::span<const std::uint8_t> bytes = m_pending->bytes;
    if (frameBoundary(bytes, requestBytes(), m_options.listening).kind == FrameBoundary::Kind::Partial)
        return true;
    // Noise in front of a reply: the reply behind it is waited for as one
    // without noise would be, so a late last byte does not cut it in two.
    const std::span<const std::uint8_t> request = requestBytes();
    if (request.empty())
        return false;
    const std::size_t last = std::min(bytes.size(), kMaxFrameLength);
    for (std::size_t skip = 1; skip < last; ++skip) {
        const auto rest = bytes.subspan(skip);
        if (rest[0] == request[0] && frameBoundary(rest, request, false).kind == FrameBoundary::Kind::Partial)
            return true;
    }
    return false;
}

bool TrafficMonitor::splitOffStray()
{
    const std::span<const std::uint8_t> bytes = m_pending->bytes;
    const std::size_t last = std::min(bytes.size(), kMaxFrameLength);
    for (std::size_t skip = 1; skip < last; ++skip) {
        if (frameBoundary(bytes.subspan(skip), requestBytes(), true).kind == FrameBoundary::Kind::Complete) {
            splitOff(skip, true);
            return true;
        }
    }
    return false;
}

void TrafficMonitor::endReceived()
{
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    logReceived(std::move(pending.bytes), pending.start, pending.lastRead, pending.unixMs);
}

void TrafficMonitor::endWait(TimePoint at)
{
    TrafficFrame frame;
    frame.direction = protocol::LineChunk::Direction::Rx;
    frame.start = frame.end = at;
    frame.unixMs = m_request->unixMs + duration_cast<milliseconds>(at - m_request->sentAt).count();
    frame.verdict = Verdict::NoReply;
    frame.address = m_request->bytes[0];
    // A sender that gave up after its whole time-out, counted from its write,
    // sends its next request a few milliseconds before the time-out runs out
    // here (counted from the line): the row says the time-out it waited, not
    // "within 991 ms". A request given up sooner says how long it waited.
    frame.fields.waitedMs = at - m_request->writtenAt >= m_options.replyTimeout
                                ? static_cast<int>(m_options.replyTimeout.count())
                                : static_cast<int>(duration_cast<milliseconds>(at - m_request->sentAt).count());
    m_request.reset();
    log(std::move(frame));
}

void TrafficMonitor::logReceived(std::vector<std::uint8_t> bytes, TimePoint start, TimePoint end,
                                 std::int64_t unixMs)
{
    if (m_options.listening && isOverheardRequest(bytes)) {
        // Another master's request: the one before it got no answer.
        if (m_request)
            endWait(std::max(start, m_request->sentAt));
        const Classification c = classifyTransmission(bytes);
        if (awaitsAnswer(c))
            m_request = Request{bytes, end, unixMs + duration_cast<milliseconds>(end - start).count()};
        TrafficFrame frame = makeFrame(protocol::LineChunk::Direction::Rx, start, end, unixMs, std::move(bytes), c);
        frame.duration.reset();
        log(std::move(frame));
        return;
    }

    const Classification c = classifyReceived(bytes, requestBytes());
    if (c.verdict == Verdict::StrayBytes) {
        std::vector<std::uint8_t> rest(bytes.begin() + static_cast<std::ptrdiff_t>(c.strayLength), bytes.end());
        bytes.resize(c.strayLength);
        const TimePoint restStart =
            std::min(start + m_characterTime * static_cast<std::int64_t>(c.strayLength), end);
        log(makeFrame(protocol::LineChunk::Direction::Rx, start, restStart, unixMs, std::move(bytes), c));
        logReceived(std::move(rest), restStart, end,
                    unixMs + duration_cast<milliseconds>(restStart - start).count());
        return;
    }

    TrafficFrame frame = makeFrame(protocol::LineChunk::Direction::Rx, start, end, unixMs, std::move(bytes), c);
    std::optional<std::vector<std::uint8_t>> answered;
    if (isAnswer(c.verdict) && m_request) {
        // A start at or before the request's end is no time the meter took:
        // the line's clock was not kept (a late stamp of the write on a
        // loaded machine, or a line faster than its baud rate), and the
        // time is not known.
        if (start > m_request->sentAt)
            frame.responseTime = start - m_request->sentAt;
        answered = std::move(m_request->bytes);
        m_request.reset();
    }
    const TrafficFrame& logged = log(std::move(frame));
    if (c.verdict == Verdict::ReplyOk && answered && m_exchangeListener)
        m_exchangeListener(Exchange{std::move(*answered), logged});
}

bool TrafficMonitor::isOverheardRequest(std::span<const std::uint8_t> bytes) const
{
    // A write's echo is the request again: with a write waiting, it answers it.
    const FrameBoundary answer = frameBoundary(bytes, requestBytes(), false);
    if (answer.kind == FrameBoundary::Kind::Complete && answer.length == bytes.size())
        return false;
    return isWholeRequest(bytes);
}

const TrafficFrame& TrafficMonitor::log(TrafficFrame frame)
{
    frame.number = m_nextNumber++;
    m_counters.count(frame);
    if (m_listener)
        m_listener(frame);
    m_log.push(std::move(frame));
    return m_log.newest();
}

std::int64_t TrafficMonitor::unixMsAt(TimePoint at, const protocol::LineChunk& chunk) const
{
    return chunk.unixMs - duration_cast<milliseconds>(chunk.at - at).count();
}

} // namespace meter::traffic
