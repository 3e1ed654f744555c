#pragma once

// The simulated bus in three pieces:
//  - SimulatedMeter (simulated_meter.h): one slave, its registers and live values;
//  - MeterBus (this file): the line's logic without I/O. It frames the bytes it
//    is fed the way an RTU slave does, lets the addressed meters answer, applies
//    the fault switches and says when each reply may start. Time is passed in,
//    so tests drive it with made-up instants;
//  - PacedLine (paced_line.h) spaces reply bytes at the baud rate, and
//    PtyBusServer (pty_bus_server.h) runs both on a pseudo-terminal on a
//    background thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/line_schedule.h"
#include "sim/request_framer.h"
#include "sim/request_stats.h"
#include "sim/simulated_meter.h"

namespace meter::sim {

/// Each switch is off at 0. Replies are numbered 1, 2, 3, ... from the start
/// or from the last `MeterBus::setFaults`; text-mode lines are not replies.
struct FaultOptions {
    int dropEvery = 0;     ///< the Nth, 2Nth, ... reply is not sent
    int corruptEvery = 0;  ///< the Nth, 2Nth, ... reply goes out with both CRC bytes inverted
    int garbageBytes = 0;  ///< this many 0xFF bytes go out in front of ...
    int garbageEvery = 0;  ///< ... every Mth reply (both must be set)
    int stopAfter = 0;     ///< after N replies every meter falls silent
    int hangUpAfter = 0;   ///< the line is closed once the Nth reply is out
    std::optional<int> replyAddress{}; ///< every reply carries this slave address (CRC to match)
    bool refuseWrites = false; ///< a write is not stored and gets exception 04 (slave device failure)
};

/// A battery discharge: the meter at `address` reads `amps` (its sign is the
/// meter's own) and a voltage falling in a straight line from `startVolts` to
/// `endVolts` over `seconds` from the bus's start, then staying at `endVolts`.
/// No noise on a scripted meter, so a test knows when the cut-off comes.
struct Discharge {
    int address = 1;
    double amps = 0;
    double startVolts = 0;
    double endVolts = 0;
    double seconds = 1;
};

/// Another master on the same line, as a listener on a bus tap would hear it.
struct SecondMaster {
    std::vector<int> addresses{1};
    int everyMs = 1000;       ///< a request starts this often (later when the line is busy)
    int start = 0;            ///< the registers it reads: start ...
    int count = 35;           ///< ... and how many
    struct Write {
        int address = 1;
        int reg = 0;
        int value = 0;
    };
    std::optional<Write> write; ///< every `writeEvery`th request is this write instead (function 06)
    int writeEvery = 10;
};

struct BusOptions {
    std::vector<int> addresses{1, 2, 3};
    /// Off: replies go out at once and whole, for fast tests. The silence gap
    /// that ends a short request is kept either way.
    bool pacing = true;
    int baud = 9600;
    double turnaroundMs = 3.0;
    FaultOptions faults;
    /// Voltage and current step on every read reply, so that no two replies
    /// in a row carry the same values.
    bool vary = false;
    /// Replies handed over in pieces of `chunkBytes`, `chunkMs` apart (0: whole or paced).
    int chunkBytes = 0;
    double chunkMs = 0;
    /// A request whose first byte comes sooner than this after the end of the
    /// last reply is ignored (0: none is).
    double minRequestGapMs = 0;
    std::vector<Discharge> discharges;
    std::optional<SecondMaster> secondMaster;
};

/// Bytes for the line, not to start before `notBefore`. A transmission
/// without bytes only carries the hang-up.
struct Transmission {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point notBefore;
    bool isReply = false;   ///< a Modbus answer (counted), not a text-mode line
    bool hangUpAfter = false;
    std::size_t garbage = 0; ///< how many of the first bytes are garbage sent before the reply
    bool corrupted = false;  ///< the reply's CRC was spoilt on purpose
};

class MeterBus {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = std::chrono::nanoseconds;

    /// The longest request: address, function, four data bytes, CRC.
    static constexpr std::size_t kMaxRequest = RequestFramer::kMaxRequest;

    /// `start` is when the bus is switched on; live values and text lines
    /// follow once a second from then.
    MeterBus(BusOptions options, TimePoint start);

    /// Bytes read from the line at `at`, in order.
    void receive(std::span<const std::uint8_t> bytes, TimePoint at);
    /// Lets time pass: ends a request whose silence gap is over, runs the
    /// once-a-second updates that are due.
    void advance(TimePoint now);
    /// The next instant `advance` has something to do.
    TimePoint nextDeadline() const;
    /// What the meters want to send, oldest first; the queue is emptied.
    std::vector<Transmission> takeTransmissions();

    /// A whole request that came by another way than the line (a TCP
    /// connection: its own framing, no half duplex); the answers to it, due
    /// at `at`, instead of queued for the line.
    std::vector<Transmission> requestWhole(const std::vector<std::uint8_t>& frame, TimePoint at);
    /// Counts bytes that arrived by another way than the line.
    void countBytes(std::size_t count) { m_stats.addBytes(count); }

    /// Every request frame so far, and every byte received.
    const RequestStats& requestStats() const { return m_stats; }
    /// The stamps of the requests ended since the last call, oldest first.
    std::vector<RequestStamp> takeStamps();

    /// The first meter at `address`, or nullptr.
    SimulatedMeter* meterAt(int address);
    const SimulatedMeter* meterAt(int address) const;
    const std::vector<SimulatedMeter>& meters() const { return m_meters; }

    /// Replaces the switches and restarts their reply count; a meter silenced
    /// by `stopAfter` speaks again.
    void setFaults(const FaultOptions& faults);
    const FaultOptions& faults() const { return m_options.faults; }
    /// Off freezes every register at its present value (writes still land).
    void setLiveValues(bool live) { m_liveValues = live; }
    bool liveValues() const { return m_liveValues; }

    const BusOptions& options() const { return m_options; }
    /// Request frames ended so far, whatever their content.
    std::uint64_t framesReceived() const { return m_framesReceived; }

    /// How the line hands over the bytes the meters send.
    LineSchedule lineSchedule() const;

    /// One 8N1 character on the wire: 10 bits.
    static Duration byteTime(int baud);
    /// The silence that ends a request: 3.5 characters of 11 bits.
    static Duration silenceGap(int baud);

private:
    void receiveByte(std::uint8_t byte, TimePoint at, std::vector<EndedFrame>& ended);
    void endFrames(std::vector<EndedFrame>& ended);
    RequestFate handleFrame(const std::vector<std::uint8_t>& frame, TimePoint end, std::vector<Transmission>* direct);
    std::vector<std::uint8_t> answer(SimulatedMeter& meter, const std::vector<std::uint8_t>& frame, TimePoint at);
    bool queueReply(std::vector<std::uint8_t> reply, TimePoint end, std::vector<Transmission>* direct);
    /// Onto the line after whatever is on it; returns when its last byte is out.
    TimePoint send(Transmission t);
    void runSecond(TimePoint at);
    void followScripts(TimePoint at);
    void pollAsSecondMaster(TimePoint now);
    std::vector<std::uint8_t> secondMasterRequest();

    BusOptions m_options;
    std::vector<SimulatedMeter> m_meters;
    LineSchedule m_schedule;
    Duration m_gap;
    Duration m_turnaround;
    Duration m_minRequestGap;
    TimePoint m_start;
    RequestFramer m_framer;
    TimePoint m_lineInFree{};
    TimePoint m_lineOutFree{};
    std::optional<TimePoint> m_lastReplyEnd; // the last byte of the latest reply on the line
    TimePoint m_nextSecond;
    TimePoint m_nextMasterPoll;
    std::uint64_t m_masterPolls = 0;
    std::deque<Transmission> m_outbox;
    std::vector<RequestStamp> m_stamps;
    RequestStats m_stats;
    std::uint64_t m_framesReceived = 0;
    std::uint64_t m_replyNumber = 0;
    bool m_silenced = false;
    bool m_liveValues = true;
};

} // namespace meter::sim
