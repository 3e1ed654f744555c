/*
 * Serves a MeterBus on a pseudo-terminal from one background thread. Each pass of run() advances
 * the bus, moves its transmissions into a PacedLine, writes the bytes that are due and sleeps in
 * ppoll() until the next deadline, incoming bytes or a wake-up through a pipe. Other threads share
 * the bus, the received bytes and the reply count with it under m_mutex, and m_changed tells
 * waiting callers to look again. Request stamps are collected under that mutex but logged after it
 * is released.
 */
#include "sim/pty_bus_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "sim/paced_line.h"
#include "sim/posix_io.h"
#include "sim/pseudo_terminal.h"
#include "protocol/line_timing.h"

namespace meter::sim {

namespace {

constexpr std::size_t kMaxReceived = 1 << 20;
// Text-mode lines that nobody reads pile up in the terminal; past this many
// queued bytes new lines are let go instead of queued.
constexpr std::size_t kMaxBacklog = 4096;

} // namespace

// The bus's time runs from construction, not from start(), so a scripted discharge is already
// under way when the line opens. The bus is built from m_options because the parameter has been
// moved from by then.
PtyBusServer::PtyBusServer(BusOptions options)
    : m_options(std::move(options)), m_bus(m_options, MeterBus::Clock::now())
{
}

PtyBusServer::~PtyBusServer()
{
    stop();
}

bool PtyBusServer::start(std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        closeFd(m_slave);
        closeFd(m_master);
        closeFd(m_wakeRead);
        closeFd(m_wakeWrite);
        return false;
    };
    if (m_started)
        return fail("the server was already started");
    // Set before anything is opened, so a failed attempt uses up the object's one start as well.
    m_started = true;

    std::string path;
    std::string why;
    if (!openPseudoTerminal(m_options.baud, m_master, m_slave, path, why))
        return fail(why);

    int wake[2];
    if (pipe(wake) != 0)
        return fail(errorText("pipe"));
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // The read end must not block or the loop that empties it would hang; the write end must not
    // block or wake() could hang on a full pipe.
    if (!setFlags(m_wakeRead, O_NONBLOCK) || !setFlags(m_wakeWrite, O_NONBLOCK))
        return fail(errorText("fcntl"));

    m_devicePath = path;
    // Set before the thread exists. Set afterwards, it could overwrite the false of a thread that
    // ended at once, and waitForStop() would wait in vain.
    m_serving = true;
    m_thread = std::thread(&PtyBusServer::run, this);
    return true;
}

void PtyBusServer::stop()
{
    // The flag goes first, so that the thread finds it set when the pipe wakes it. The descriptors
    // are closed after the join because the thread uses them until it ends. A second call finds
    // nothing to join and the descriptors at -1.
    m_stopRequested = true;
    wake();
    if (m_thread.get_id() == std::this_thread::get_id())
        return; // called from the hang-up handler: the thread is ending anyway
    if (m_thread.joinable())
        m_thread.join();
    closeLine();
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
}

void PtyBusServer::wake()
{
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &byte, 1); // a full pipe is awake already
    }
}

void PtyBusServer::closeLine()
{
    closeFd(m_master);
    closeFd(m_slave);
    {
        // Changed under the mutex so that a waiter cannot miss it between testing its condition
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_serving = false;
    }
    m_changed.notify_all();
}

void PtyBusServer::run()
{
    using Clock = MeterBus::Clock;
    // Local to this thread, so the queue of paced bytes needs no lock.
    PacedLine line(m_bus.lineSchedule());
    std::vector<std::uint8_t> buffer(4096);
    bool writeBlocked = false; // the terminal is full: wait for POLLOUT, not for deadlines
    bool ignoreMasterUntilDeadline = false;

    while (!m_stopRequested) {
        const Clock::time_point now = Clock::now();
        Clock::time_point deadline = advanceBus(line, now);
        if (!writeBlocked) {
            if (writeDue(line, now, writeBlocked)) {
                // The order matters: the client takes the last reply, the line closes, and then
                // the handler runs. It runs without m_mutex held, so it may call back into the
                // server, stop() included.
                waitUntilDrained();
                closeLine();
                if (m_onHangUp)
                    m_onHangUp();
                return;
            }
            // While the terminal is full, the front byte's instant is already past. Used as a
            // deadline it would make ppoll() return at once, over and over.
            if (const auto next = line.nextDeadline(); next && !writeBlocked)
                deadline = std::min(deadline, *next);
        }
        if (!waitForLine(deadline, buffer, writeBlocked, ignoreMasterUntilDeadline))
            break;
    }
    {
        // Reached after stop() or a failed wait. The terminal stays open here until stop() closes
        // it.
        std::lock_guard lock(m_mutex);
        m_serving = false;
    }
    m_changed.notify_all();
}

MeterBus::Clock::time_point PtyBusServer::advanceBus(PacedLine& line, MeterBus::Clock::time_point now)
{
    MeterBus::Clock::time_point deadline;
    bool framesEnded = false;
    std::vector<RequestStamp> stamps;
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t frames = m_bus.framesReceived();
        m_bus.advance(now);
        framesEnded = m_bus.framesReceived() != frames;
        // Replies and hang-ups are queued however long the backlog is, since the reply count and
        // the closing of the line depend on them; only text lines are dropped.
        for (const Transmission& t : m_bus.takeTransmissions())
            if (t.isReply || t.hangUpAfter || line.pending() < kMaxBacklog)
                line.enqueue(t);
        deadline = m_bus.nextDeadline();
        stamps = m_bus.takeStamps();
    }
    logStamps(stamps);
    if (framesEnded)
        m_changed.notify_all(); // a request ended by its silence gap or another master's request
    return deadline;
}

// Writes what is due and returns true once a hang-up has been reached. If 45 bytes are due and the
// terminal takes 30, those 30 are consumed, 15 stay queued and writeBlocked makes the next wait
// ask for POLLOUT. An interrupted write consumes nothing and is tried again on the next pass.
bool PtyBusServer::writeDue(PacedLine& line, MeterBus::Clock::time_point now, bool& writeBlocked)
{
    const std::vector<std::uint8_t> bytes = line.due(now);
    std::size_t written = 0;
    if (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n >= 0) {
            written = static_cast<std::size_t>(n);
            writeBlocked = written < bytes.size();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            writeBlocked = true;
        } else if (errno != EINTR) {
            written = bytes.size(); // EIO and the like: the bytes are lost on the line
        }
    }
    // Called even when no byte was written, because a hang-up without bytes is removed here once
    // it is due.
    const PacedLine::Written w = line.consume(written, now);
    if (writeBlocked && m_options.secondMaster) {
        // Nobody reads the listener end: a tap on a bus does not hold
        // the bus up either, so what was never read is let go.
        tcflush(m_slave, TCIFLUSH);
        writeBlocked = false;
    }
    if (w.repliesCompleted > 0) {
        {
            std::lock_guard lock(m_mutex);
            m_repliesSent += w.repliesCompleted;
        }
        m_changed.notify_all();
    }
    return w.hangUp;
}

bool PtyBusServer::waitForLine(MeterBus::Clock::time_point deadline, std::vector<std::uint8_t>& buffer,
                               bool& writeBlocked, bool& ignoreMasterUntilDeadline)
{
    // ppoll() skips an entry whose descriptor is -1. POLLOUT is asked for only while blocked,
    // since a terminal with room would otherwise end every wait at once.
    pollfd fds[2] = {
        {ignoreMasterUntilDeadline ? -1 : m_master, static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0)), 0},
        {m_wakeRead, POLLIN, 0},
    };
    const timespec timeout = toTimespec(deadline - MeterBus::Clock::now());
    const int ready = ppoll(fds, 2, &timeout, nullptr);
    ignoreMasterUntilDeadline = false;
    // A signal just leads to another pass; other errors end the serving loop.
    if (ready < 0)
        return errno == EINTR;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        // Emptied completely, or the leftover bytes would end the next wait immediately.
        while (::read(m_wakeRead, drain, sizeof drain) > 0) {
        }
    }
    const short events = fds[0].revents;
    if (events & POLLOUT)
        writeBlocked = false;
    // Input is looked at before a hang-up, so bytes that arrived ahead of it are still read.
    // POLLHUP and POLLERR are reported even when not asked for, so leaving the descriptor out of
    // the next wait is what keeps the loop from spinning.
    if (events & POLLIN)
        readLine(buffer);
    else if (events & (POLLHUP | POLLERR))
        ignoreMasterUntilDeadline = true; // nothing to read: do not wake again before the next deadline
    return (events & POLLNVAL) == 0;
}

void PtyBusServer::waitUntilDrained()
{
    // Closing the master flushes what the client has not read yet, so the
    // last reply would never arrive. Give the client a moment to take it: the
    // terminal's input queue is empty on two looks in a row (the kernel moves
    // written bytes into it a little later), or a second has passed.
    constexpr auto kLook = std::chrono::milliseconds(2);
    // 500 looks of 2 ms make up the one second.
    constexpr int kMaxLooks = 500;
    int emptyLooks = 0;
    for (int look = 0; look < kMaxLooks && emptyLooks < 2 && !m_stopRequested; ++look) {
        // Waiting on the wake-up pipe instead of sleeping lets stop() cut the pause short.
        pollfd wakeUp{m_wakeRead, POLLIN, 0};
        const timespec pause = toTimespec(kLook);
        ppoll(&wakeUp, 1, &pause, nullptr);
        int queued = 0;
        if (ioctl(m_slave, FIONREAD, &queued) != 0)
            break;
        // Queue lengths of 5, 0, 3, 0, 0 end the wait at the fifth look: the 3 resets the count.
        emptyLooks = queued == 0 ? emptyLooks + 1 : 0;
    }
}

void PtyBusServer::logStamps(const std::vector<RequestStamp>& stamps)
{
    if (!m_requestLog || stamps.empty())
        return;
    // TCP connections log from their own thread.
    std::lock_guard lock(m_logMutex);
    for (const RequestStamp& stamp : stamps)
            m_requestLog(stamp);
}

void PtyBusServer::readLine(std::vector<std::uint8_t>& buffer)
{
    // Reads until nothing is left, which relies on the master being non-blocking.
    for (;;) {
        const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
        if (n <= 0)
            return; // EAGAIN: all read; EIO: no client, nothing to read
        const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
        std::vector<RequestStamp> stamps;
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), bytes.begin(), bytes.end());
            // Cut to half the limit rather than to the limit, so that the costly erase at the
            // front is rare: at 1,048,577 bytes the newest 524,288 are kept.
            if (m_received.size() > kMaxReceived)
                m_received.erase(m_received.begin(),
                                 m_received.begin() + static_cast<std::ptrdiff_t>(m_received.size() - kMaxReceived / 2));
            m_bus.receive(bytes, MeterBus::Clock::now());
            stamps = m_bus.takeStamps();
        }
        logStamps(stamps);
        m_changed.notify_all();
    }
}

RequestStats PtyBusServer::requestStats() const
{
    std::lock_guard lock(m_mutex);
    return m_bus.requestStats();
}

void PtyBusServer::countReceived(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_bus.countBytes(bytes);
}

// The replies go back to the caller and bypass the PacedLine, so they do not add to m_repliesSent
// or satisfy waitForReplies().
std::vector<Transmission> PtyBusServer::answerWhole(const std::vector<std::uint8_t>& frame)
{
    std::vector<Transmission> replies;
    std::vector<RequestStamp> stamps;
    {
        std::lock_guard lock(m_mutex);
        replies = m_bus.requestWhole(frame, MeterBus::Clock::now());
        stamps = m_bus.takeStamps();
    }
    logStamps(stamps);
    m_changed.notify_all();
    return replies;
}

LineSchedule PtyBusServer::lineSchedule() const
{
    std::lock_guard lock(m_mutex);
    return m_bus.lineSchedule();
}

// Returns a copy, as the serving thread may append or trim as soon as the lock is released.
std::vector<std::uint8_t> PtyBusServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void PtyBusServer::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

std::uint64_t PtyBusServer::repliesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_repliesSent;
}

std::uint64_t PtyBusServer::framesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_bus.framesReceived();
}

// The count is a running total, not a number of further replies. A total already reached returns
// true at once; false means the timeout passed first.
bool PtyBusServer::waitForReplies(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_repliesSent >= count; });
}

bool PtyBusServer::waitForFrames(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_bus.framesReceived() >= count; });
}

bool PtyBusServer::waitForStop(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return !m_serving; });
}

// An unknown address throws here, while setRegister() answers it with false.
std::array<std::uint16_t, 35> PtyBusServer::registersOf(int address) const
{
    std::lock_guard lock(m_mutex);
    const SimulatedMeter* meter = m_bus.meterAt(address);
    if (!meter)
        throw std::out_of_range("no simulated meter at address " + std::to_string(address));
    return meter->registers();
}

bool PtyBusServer::setRegister(int address, int reg, std::uint16_t value)
{
    std::lock_guard lock(m_mutex);
    SimulatedMeter* meter = m_bus.meterAt(address);
    if (!meter || reg < 0 || reg >= SimulatedMeter::kRegisters)
        return false;
    meter->setRegister(reg, value);
    return true;
}

// Replies already in the PacedLine go out as they were built; the new switches cannot change them.
void PtyBusServer::setFaults(const FaultOptions& faults)
{
    std::lock_guard lock(m_mutex);
    m_bus.setFaults(faults);
}

void PtyBusServer::setLiveValues(bool live)
{
    std::lock_guard lock(m_mutex);
    m_bus.setLiveValues(live);
}

} // namespace meter::sim
