#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/meter_bus.h"

namespace meter::sim {

class PacedLine;

/// Serves a `MeterBus` on a pseudo-terminal from a background thread. A
/// client opens `devicePath()` like a serial port. The thread blocks in
/// ppoll() until a byte arrives, the next reply byte is due, a request's
/// silence gap ends or the once-a-second update is due; it never spins.
///
/// Every public function may be called from any thread.
class PtyBusServer {
public:
    explicit PtyBusServer(BusOptions options = {});
    ~PtyBusServer();
    PtyBusServer(const PtyBusServer&) = delete;
    PtyBusServer& operator=(const PtyBusServer&) = delete;

    /// Opens the pseudo-terminal and starts serving. Once only.
    bool start(std::string* error = nullptr);
    /// The slave side, e.g. "/dev/pts/4"; empty before `start`.
    std::string devicePath() const { return m_devicePath; }
    /// Ends the thread and closes the pseudo-terminal. Safe to call twice.
    void stop();
    /// False before `start`, after `stop` and after a hang-up.
    bool isServing() const { return m_serving; }

    /// Every byte read from the line since `start` or the last
    /// `clearReceived`; the oldest are let go past 1 MiB.
    std::vector<std::uint8_t> received() const;
    void clearReceived();
    /// Replies whose last byte has been written (text-mode lines not included).
    std::uint64_t repliesSent() const;
    /// Request frames ended so far, answered or not.
    std::uint64_t framesReceived() const;
    bool waitForReplies(std::uint64_t count, std::chrono::milliseconds timeout) const;
    bool waitForFrames(std::uint64_t count, std::chrono::milliseconds timeout) const;
    /// True once the server no longer serves (after `stop` or a hang-up).
    bool waitForStop(std::chrono::milliseconds timeout) const;

    /// The registers of the first meter at `address`; throws std::out_of_range
    /// when no meter has that address.
    std::array<std::uint16_t, 35> registersOf(int address) const;
    /// As a write from the line would, without a reply. False when no meter has
    /// that address or `reg` is not 0..34.
    bool setRegister(int address, int reg, std::uint16_t value);
    /// Takes effect for the next request; the reply count starts again.
    void setFaults(const FaultOptions& faults);
    /// False freezes all registers, so tests can compare exact numbers.
    void setLiveValues(bool live);

    /// Every request frame and every byte received so far (TCP ones included).
    RequestStats requestStats() const;
    /// Called on the serving thread for each request frame, in order. Set it
    /// before `start`.
    void setRequestLog(std::function<void(const RequestStamp&)> log) { m_requestLog = std::move(log); }

    /// For a TCP front end: a whole request answered by the meters at once;
    /// the replies, not put on the line.
    std::vector<Transmission> answerWhole(const std::vector<std::uint8_t>& frame);
    /// Bytes a TCP front end received, counted with the line's.
    void countReceived(std::size_t bytes);
    const BusOptions& options() const { return m_options; }
    /// How the line hands over the meters' bytes (pacing, chunks).
    LineSchedule lineSchedule() const;

    /// Called on the serving thread after the server closed the line itself
    /// (the hang-up fault). Set it before `start`; `stop` from inside it only
    /// asks, the destructor or a later `stop` joins.
    void setHangUpHandler(std::function<void()> handler) { m_onHangUp = std::move(handler); }

private:
    void run();
    /// Moves the bus on to `now` and queues what it sends; its next deadline.
    MeterBus::Clock::time_point advanceBus(PacedLine& line, MeterBus::Clock::time_point now);
    /// Writes what is due; true when the line is to hang up now.
    bool writeDue(PacedLine& line, MeterBus::Clock::time_point now, bool& writeBlocked);
    /// Waits for the line, a wake-up or the deadline and reads what came;
    /// false when the line is gone.
    bool waitForLine(MeterBus::Clock::time_point deadline, std::vector<std::uint8_t>& buffer, bool& writeBlocked,
                     bool& ignoreMasterUntilDeadline);
    void readLine(std::vector<std::uint8_t>& buffer);
    void waitUntilDrained();
    void closeLine();
    void wake();
    void logStamps(const std::vector<RequestStamp>& stamps);

    const BusOptions m_options;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::mutex m_logMutex;
    MeterBus m_bus;                     // guarded by m_mutex
    std::vector<std::uint8_t> m_received; // guarded by m_mutex
    std::uint64_t m_repliesSent = 0;    // guarded by m_mutex

    std::string m_devicePath;
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up while no client has the line
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_serving{false};
    bool m_started = false;
    std::function<void()> m_onHangUp;
    std::function<void(const RequestStamp&)> m_requestLog;
};

} // namespace meter::sim
