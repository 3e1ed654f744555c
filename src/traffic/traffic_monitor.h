#pragma once

// The traffic monitor's core, without I/O and without a clock of its own: it
// is fed the line's chunks and told the time, so tests drive it with made-up
// instants.
//
//   frame_classifier.h  what a frame is: request, reply, exception, error, text
//   frame_boundary.h    how long the frame at the front of received bytes is
//   TrafficMonitor      cuts received bytes into frames by the length the
//                       awaited frame calls for and the silence after it,
//                       pairs each request with its answer, times both and
//                       says "no reply" when the time-out runs out
//   overheard.h         the register values a request and its reply tell
//   TrafficLog          the newest frames, bounded
//   TrafficCounters     per slave address and in total, with ResponseTimes
//   trace_line.h        one frame as one line of text

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "protocol/line_chunk.h"
#include "traffic/traffic_counters.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_log.h"
#include "protocol/line_timing.h"

namespace meter::traffic {

struct TrafficOptions {
    int baud = 9600;
    /// Same as the link's read time-out.
    std::chrono::milliseconds replyTimeout = protocol::kReplyTimeout;
    std::size_t capacity = TrafficLog::kDefaultCapacity;
    /// The console only listens: another master's requests come in among the
    /// received bytes, and are paired with the replies that follow them.
    bool listening = false;
};

/// A request and the good reply that answered it, whoever sent the request.
struct Exchange {
    std::vector<std::uint8_t> request;
    TrafficFrame reply;
};

class TrafficMonitor {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using FrameListener = std::function<void(const TrafficFrame&)>;
    using ExchangeListener = std::function<void(const Exchange&)>;

    /// How late a reader that sleeps while a reply comes in may wake.
    static constexpr std::chrono::milliseconds kLateReadAllowance{20};

    explicit TrafficMonitor(TrafficOptions options = {});

    /// A chunk the link wrote or read, in line order. The time passes up to
    /// the chunk first, as `advance` would.
    void onChunk(const protocol::LineChunk& chunk);
    /// Lets time pass: ends a received frame whose silence gap is over, and
    /// a request's wait once its time-out has run out.
    void advance(TimePoint now);
    /// The bytes received since the last frame ended become a frame now, as
    /// if the line had fallen silent: for the end of a run, so that the last
    /// reply is not lost. A reply still coming in, and a request still
    /// waiting, are left as they are: the run ending is no reason to call
    /// them short or unanswered.
    void flushReceived();
    /// When `advance` next has something to do; empty when nothing waits.
    std::optional<TimePoint> nextDeadline() const;

    /// Told of each frame as it is logged, with its final verdict and times.
    void setFrameListener(FrameListener listener) { m_listener = std::move(listener); }
    /// Told of each reply OK with the request it answers, after the reply's frame.
    void setExchangeListener(ExchangeListener listener) { m_exchangeListener = std::move(listener); }

    const TrafficLog& log() const { return m_log; }
    /// Frames logged since start: the next frame's number.
    std::uint64_t framesLogged() const { return m_nextNumber; }
    const TrafficCounters& counters() const { return m_counters; }
    void clearLog() { m_log.clear(); }
    void resetCounters() { m_counters.reset(); }
    const TrafficOptions& options() const { return m_options; }
    /// The port's reply time-out, from the next request on.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_options.replyTimeout = timeout; }
    /// Between runs: listening or not from now on. What was under way is
    /// ended first, as at the end of a run, and a request still waiting is
    /// forgotten, unjudged.
    void setListening(bool listening);

private:
    struct Pending {
        std::vector<std::uint8_t> bytes;
        TimePoint start{};
        TimePoint lastRead{};
        std::int64_t unixMs = 0;
    };
    struct Request {
        std::vector<std::uint8_t> bytes;
        /// When its last byte was out on the wire; `unixMs` is the same instant.
        TimePoint sentAt{};
        std::int64_t unixMs = 0;
        /// When the write returned: where the sender starts its own time-out.
        TimePoint writtenAt{};
    };

    void onTransmitted(const protocol::LineChunk& chunk);
    void onReceived(const protocol::LineChunk& chunk);
    /// The line fell silent at `now` (or the run ends, or the console
    /// writes: `waitNoLonger`): the received bytes become frames, as many as
    /// their lengths call for, unless they only begin the frame awaited and
    /// its wait is not over.
    enum class Silence : std::uint8_t {
        Heard,     ///< the gap passed: a frame begun is waited for until waitBound()
        RunEnds,   ///< a frame begun stays as it is, unjudged
        LineTaken, ///< the console writes: a frame begun is over
    };
    void onSilence(TimePoint now, Silence silence);
    /// Until then the rest of a frame begun is waited for.
    TimePoint waitBound() const;
    /// The first `length` bytes received become a frame of their own; stray
    /// bytes that stand in front of a frame when `stray`.
    void splitOff(std::size_t length, bool stray);
    /// Listening: bytes that begin no frame, in front of one that is whole,
    /// are split off as stray. False when no whole frame follows them.
    bool splitOffStray();
    /// The bytes so far are a frame begun: a reply still coming, or one still
    /// coming behind noise.
    bool awaitsRest() const;
    void endReceived();
    /// Listening: whole bytes that are a request, not the answer awaited.
    bool isOverheardRequest(std::span<const std::uint8_t> bytes) const;
    /// The request outstanding, or none: what received bytes are judged against.
    const std::vector<std::uint8_t>& requestBytes() const;
    void endWait(TimePoint at);
    void logReceived(std::vector<std::uint8_t> bytes, TimePoint start, TimePoint end, std::int64_t unixMs);
    const TrafficFrame& log(TrafficFrame frame);
    std::int64_t unixMsAt(TimePoint at, const protocol::LineChunk& chunk) const;

    TrafficOptions m_options;
    std::chrono::nanoseconds m_characterTime;
    std::chrono::nanoseconds m_gap;
    std::optional<Pending> m_pending;
    std::optional<Request> m_request;
    /// Until then the line carried something: no byte read later can have
    /// begun before it.
    TimePoint m_lineFreeAt{};
    std::uint64_t m_nextNumber = 0;
    TrafficLog m_log;
    TrafficCounters m_counters;
    FrameListener m_listener;
    ExchangeListener m_exchangeListener;
};

} // namespace meter::traffic
