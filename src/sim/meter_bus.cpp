/*
 * Simulates meters on a half-duplex serial line, on time points the caller passes in; no clock is
 * read here. receive() feeds bytes to the framer, endFrames() decides whether the meters could
 * hear a finished frame, handleFrame() picks the meters, answer() builds a reply, and queueReply()
 * applies the faults before send() books the line and fills the outbox. The caller has to call
 * advance() by nextDeadline(), which closes frames after silence, runs the once-a-second work and
 * lets the second master poll. requestWhole() bypasses framing and outbox and returns the replies
 * directly.
 */
#include "sim/meter_bus.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/line_timing.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace meter::sim {

namespace {

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalDataAddress = 0x02;
constexpr std::uint8_t kIllegalDataValue = 0x03;
constexpr std::uint8_t kSlaveDeviceFailure = 0x04;
// 125 registers are 250 data bytes; with address, function, byte count and two CRC bytes the reply
// is 255 long, within the 256 bytes of a Modbus RTU frame.
constexpr int kMaxReadQuantity = 125;
constexpr std::uint8_t kGarbageByte = 0xFF; // an idle line read as data
constexpr auto kSecond = std::chrono::seconds(1);
// Further behind than this (a suspended process), the updates skip ahead
// instead of replaying every missed second.
constexpr auto kMaxCatchUp = std::chrono::seconds(5);

// Reads two bytes, high one first: 0x01 0x02 gives 258. The caller must have checked that at + 1
// lies inside the frame.
int word(const std::vector<std::uint8_t>& frame, std::size_t at)
{
    return frame[at] << 8 | frame[at + 1];
}

} // namespace

MeterBus::Duration MeterBus::byteTime(int baud)
{
    return protocol::characterTime(baud);
}

MeterBus::Duration MeterBus::silenceGap(int baud)
{
    return protocol::frameGap(baud);
}

MeterBus::MeterBus(BusOptions options, TimePoint start)
    : m_options(std::move(options)), m_gap(silenceGap(m_options.baud)),
      m_turnaround(std::chrono::nanoseconds(static_cast<long long>(m_options.turnaroundMs * 1e6))),
      m_minRequestGap(std::chrono::nanoseconds(static_cast<long long>(m_options.minRequestGapMs * 1e6))),
      m_start(start), m_framer(m_gap), m_lineInFree(start), m_lineOutFree(start), m_nextSecond(start + kSecond),
      m_nextMasterPoll(start)
{
    m_schedule.byteTime = byteTime(m_options.baud);
    m_schedule.pacing = m_options.pacing;
    // A negative size becomes 0, which means no chunks; cast directly it would turn into a huge
    // one.
    m_schedule.chunkBytes = static_cast<std::size_t>(std::max(m_options.chunkBytes, 0));
    m_schedule.chunkSpacing = std::chrono::nanoseconds(static_cast<long long>(m_options.chunkMs * 1e6));
    int profile = 0;
    for (int address : m_options.addresses)
        m_meters.emplace_back(address, profile++);
    // Puts scripted meters at their starting values before the first request can read them.
    followScripts(start);
}

LineSchedule MeterBus::lineSchedule() const
{
    return m_schedule;
}

// With pacing and a byte time of 1 ms, three bytes read together at 0 ms arrive at 1, 2 and 3 ms;
// m_lineInFree carries the last arrival over to the next call. The framer gets both the line time
// and the time of the read.
void MeterBus::receiveByte(std::uint8_t byte, TimePoint at, std::vector<EndedFrame>& ended)
{
    // A pseudo-terminal hands over a whole write at once; with pacing each
    // byte is taken to arrive when it would have crossed a real line.
    TimePoint t = at;
    if (m_options.pacing)
        t = std::max(at, m_lineInFree) + m_schedule.byteTime;
    m_lineInFree = t;
    m_framer.push(byte, t, at, ended);
}

void MeterBus::receive(std::span<const std::uint8_t> bytes, TimePoint at)
{
    m_stats.addBytes(bytes.size());
    std::vector<EndedFrame> ended;
    for (std::uint8_t byte : bytes)
        receiveByte(byte, at, ended);
    endFrames(ended);
}

// Finished frames are handled before the second runs, so a read among them sees the values from
// before that tick.
void MeterBus::advance(TimePoint now)
{
    std::vector<EndedFrame> ended;
    m_framer.advance(now, ended);
    endFrames(ended);
    // Due at 10 s but called at 16 s, this runs one second at 16 s and sets the next for 17 s, so
    // the loop below does nothing. Called at 13 s instead, the loop runs 10, 11, 12 and 13.
    if (now - m_nextSecond > kMaxCatchUp) {
        runSecond(now);
        m_nextSecond = now + kSecond;
    }
    while (now >= m_nextSecond) {
        runSecond(m_nextSecond);
        m_nextSecond += kSecond;
    }
    if (m_options.secondMaster)
        pollAsSecondMaster(now);
}

MeterBus::TimePoint MeterBus::nextDeadline() const
{
    TimePoint next = m_nextSecond;
    if (const auto end = m_framer.deadline())
        next = std::min(next, *end);
    // The other master cannot send while the line is taken, so a poll already due counts from when
    // the line falls free; otherwise the caller would wake for nothing.
    if (m_options.secondMaster)
        next = std::min(next, std::max(m_nextMasterPoll, m_lineOutFree));
    return next;
}

std::vector<Transmission> MeterBus::takeTransmissions()
{
    // The elements are moved out, which leaves emptied ones behind in the outbox until it is
    // cleared.
    std::vector<Transmission> out(std::make_move_iterator(m_outbox.begin()), std::make_move_iterator(m_outbox.end()));
    m_outbox.clear();
    return out;
}

std::vector<RequestStamp> MeterBus::takeStamps()
{
    std::vector<RequestStamp> out;
    out.swap(m_stamps);
    return out;
}

// Takes a frame that needs no silence to end it, so it is not tested for Busy or TooSoon, and its
// replies carry no turnaround. Unlike in endFrames(), the frame may be empty here, hence the size
// checks for the stamp.
std::vector<Transmission> MeterBus::requestWhole(const std::vector<std::uint8_t>& frame, TimePoint at)
{
    ++m_framesReceived;
    std::vector<Transmission> replies;
    RequestStamp stamp{at, frame.empty() ? 0 : frame[0], frame.size() > 1 ? frame[1] : 0, frame.size(),
                       RequestFate::Unanswered};
    stamp.fate = handleFrame(frame, at, &replies);
    m_stats.record(stamp);
    m_stamps.push_back(stamp);
    return replies;
}

// Gives the first match when meters share an address; handleFrame() collects them itself because
// it must reach every one.
SimulatedMeter* MeterBus::meterAt(int address)
{
    for (SimulatedMeter& meter : m_meters)
        if (meter.address() == address)
            return &meter;
    return nullptr;
}

const SimulatedMeter* MeterBus::meterAt(int address) const
{
    return const_cast<MeterBus*>(this)->meterAt(address);
}

void MeterBus::setFaults(const FaultOptions& faults)
{
    m_options.faults = faults;
    // Counting restarts, so the "every" and "after" faults count from the next reply, and a bus
    // silenced by stopAfter talks again.
    m_replyNumber = 0;
    m_silenced = false;
}

// With a reply ending at 50 ms and a minimum gap of 20 ms, a frame whose first byte comes at 45 ms
// is Busy, at 60 ms TooSoon, and at 70 ms it is handled. A reply queued in one round moves
// m_lastReplyEnd, so the next frame in the same batch is judged against it.
void MeterBus::endFrames(std::vector<EndedFrame>& ended)
{
    for (EndedFrame& frame : ended) {
        ++m_framesReceived;
        const std::vector<std::uint8_t>& bytes = frame.bytes;
        // bytes[0] is read unchecked: the framer must not hand over an empty frame.
        RequestStamp stamp{frame.firstRead, bytes[0], bytes.size() > 1 ? bytes[1] : 0, bytes.size(),
                           RequestFate::Unanswered};
        // Half duplex: while the meter talks it cannot listen, and a real one
        // does not keep what it half heard for later.
        if (m_lastReplyEnd && frame.firstByte < *m_lastReplyEnd)
            stamp.fate = RequestFate::Busy;
        else if (m_lastReplyEnd && m_minRequestGap.count() > 0 && frame.firstByte < *m_lastReplyEnd + m_minRequestGap)
            stamp.fate = RequestFate::TooSoon;
        else
            stamp.fate = handleFrame(bytes, frame.end, nullptr);
        m_stats.record(stamp);
        m_stamps.push_back(stamp);
    }
}

RequestFate MeterBus::handleFrame(const std::vector<std::uint8_t>& frame, TimePoint end,
                                  std::vector<Transmission>* direct)
{
    const std::string mode = protocol::modeCommand();
    // Tested before the CRC, so the command needs none; bytes after it are ignored, and it reaches
    // meters in either mode.
    if (frame.size() >= mode.size() && std::equal(mode.begin(), mode.end(), frame.begin())) {
        for (SimulatedMeter& meter : m_meters)
            meter.toggleOutputMode();
        return RequestFate::Unanswered;
    }
    // Address, function and two CRC bytes are the least a frame can have; this also makes frame[1]
    // valid below.
    if (frame.size() < 4 || !protocol::endsInValidCrc(frame))
        return RequestFate::Unanswered;

    const std::uint8_t address = frame[0];
    if (address == 0) {
        // Broadcast: only a write makes sense, every meter takes it, nobody answers.
        if (frame[1] == protocol::kWriteSingleRegister && frame.size() == kMaxRequest && word(frame, 2) < protocol::kRegisterCount)
            for (SimulatedMeter& meter : m_meters)
                if (!meter.inTextMode())
                    meter.setRegister(word(frame, 2), static_cast<std::uint16_t>(word(frame, 4)));
        return RequestFate::Unanswered;
    }
    // Collected first: a write to register 0x0000 moves a meter away from this address.
    std::vector<SimulatedMeter*> addressed;
    for (SimulatedMeter& meter : m_meters)
        if (meter.address() == address && !meter.inTextMode())
            addressed.push_back(&meter);
    bool answered = false;
    for (SimulatedMeter* meter : addressed) {
        std::vector<std::uint8_t> reply = answer(*meter, frame, end);
        // queueReply() stands left of the ||, so it runs for each reply; the other way round, the
        // first answer would keep later meters from replying.
        if (!reply.empty())
            answered = queueReply(std::move(reply), end, direct) || answered;
    }
    return answered ? RequestFate::Answered : RequestFate::Unanswered;
}

// An empty result means silence, given for a known function with the wrong length. The length test
// also has to come before the word() calls, which read up to frame[5].
std::vector<std::uint8_t> MeterBus::answer(SimulatedMeter& meter, const std::vector<std::uint8_t>& frame,
                                           TimePoint at)
{
    const std::uint8_t address = frame[0];
    const std::uint8_t function = frame[1];
    if (function == protocol::kReadHoldingRegisters) {
        if (frame.size() != kMaxRequest)
            return {};
        const int start = word(frame, 2);
        const int quantity = word(frame, 4);
        if (quantity < 1 || quantity > kMaxReadQuantity)
            return protocol::buildExceptionReply(address, function, kIllegalDataValue);
        if (start + quantity > protocol::kRegisterCount)
            return protocol::buildExceptionReply(address, function, kIllegalDataAddress);
        // Brings the scripts up to this moment, so a read gets the current point of a discharge
        // and not that of the last full second.
        followScripts(at);
        if (m_options.vary)
            meter.step();
        return protocol::buildReadReply(address, std::span<const std::uint16_t>(meter.registers()).subspan(
                                           static_cast<std::size_t>(start), static_cast<std::size_t>(quantity)));
    }
    if (function == protocol::kWriteSingleRegister) {
        if (frame.size() != kMaxRequest)
            return {};
        const int reg = word(frame, 2);
        if (reg >= protocol::kRegisterCount)
            return protocol::buildExceptionReply(address, function, kIllegalDataAddress);
        // Comes after the range check, so a write to a register that does not exist is still
        // answered with the address error.
        if (m_options.faults.refuseWrites)
            return protocol::buildExceptionReply(address, function, kSlaveDeviceFailure);
        meter.setRegister(reg, static_cast<std::uint16_t>(word(frame, 4)));
        // A Modbus single-register write is confirmed by echoing the request, CRC included.
        return frame;
    }
    return protocol::buildExceptionReply(address, function, kIllegalFunction);
}

// Returns whether a reply goes out. Numbers start at 1 and dropped replies count too; with
// stopAfter = 3, replies 1 to 3 pass, and the fourth silences the bus until setFaults().
bool MeterBus::queueReply(std::vector<std::uint8_t> reply, TimePoint end, std::vector<Transmission>* direct)
{
    if (m_silenced)
        return false;
    const FaultOptions& f = m_options.faults;
    const std::uint64_t number = ++m_replyNumber;
    if (f.stopAfter > 0 && number > static_cast<std::uint64_t>(f.stopAfter)) {
        m_silenced = true;
        return false;
    }
    // every(3) holds for replies 3, 6 and 9; zero or a negative number turns the fault off.
    const auto every = [number](int n) { return n > 0 && number % static_cast<std::uint64_t>(n) == 0; };

    Transmission t;
    t.notBefore = m_options.pacing && !direct ? end + m_turnaround : end;
    t.hangUpAfter = f.hangUpAfter > 0 && number == static_cast<std::uint64_t>(f.hangUpAfter);
    if (!every(f.dropEvery)) {
        // The CRC is computed anew so that the reply is intact but comes from another address.
        // This has to precede the corruption below, which the new CRC would otherwise undo.
        if (f.replyAddress) {
            reply[0] = static_cast<std::uint8_t>(*f.replyAddress);
            reply.resize(reply.size() - 2);
            protocol::appendCrc(reply);
        }
        if (every(f.corruptEvery)) {
            // Flips each bit of the two CRC bytes, so 0x12 becomes 0xED and the check is sure to
            // fail.
            reply[reply.size() - 2] ^= 0xFF;
            reply[reply.size() - 1] ^= 0xFF;
            t.corrupted = true;
        }
        // The noise goes in front of the reply, and t.garbage tells how many leading bytes it
        // takes up.
        if (f.garbageBytes > 0 && every(f.garbageEvery)) {
            t.bytes.assign(static_cast<std::size_t>(f.garbageBytes), kGarbageByte);
            t.garbage = t.bytes.size();
        }
        t.bytes.insert(t.bytes.end(), reply.begin(), reply.end());
        t.isReply = true;
    }
    // Kept apart because t is moved away below. A dropped reply can still carry the hang-up, as a
    // transmission without bytes.
    const bool sent = t.isReply;
    if (direct) {
        if (sent || t.hangUpAfter)
            direct->push_back(std::move(t));
    } else if (sent) {
        // Only replies set m_lastReplyEnd; text lines and the second master's requests occupy the
        // line but do not make a frame Busy.
        m_lastReplyEnd = send(std::move(t));
    } else if (t.hangUpAfter) {
        send(std::move(t));
    }
    return sent;
}

MeterBus::TimePoint MeterBus::send(Transmission t)
{
    // The same schedule the line will give it, so the meters know how long
    // they are talking.
    t.notBefore = std::max(t.notBefore, m_lineOutFree);
    // If the line is free at 30 ms, eight paced bytes of 1 ms each, wanted at 10 ms, start at 30
    // and end at 38 ms. Without bytes the end equals the start.
    m_lineOutFree = m_schedule.end(t.notBefore, t.bytes.size());
    m_outbox.push_back(std::move(t));
    return m_lineOutFree;
}

void MeterBus::runSecond(TimePoint at)
{
    followScripts(at);
    if (m_liveValues)
        for (SimulatedMeter& meter : m_meters)
            meter.tick(1.0);
    // Silence stops the text lines as well, while the values above go on changing.
    if (m_silenced)
        return;
    for (const SimulatedMeter& meter : m_meters) {
        if (!meter.inTextMode())
            continue;
        const std::string line = meter.textLine();
        Transmission t;
        t.bytes.assign(line.begin(), line.end());
        t.notBefore = at;
        send(std::move(t));
    }
}

void MeterBus::followScripts(TimePoint at)
{
    const double elapsed = std::chrono::duration<double>(at - m_start).count();
    for (const Discharge& d : m_options.discharges) {
        SimulatedMeter* meter = meterAt(d.address);
        if (!meter)
            continue;
        // From 12 V to 10 V over 100 s, 25 s in gives a share of 0.25 and 11.5 V. Past the end the
        // final voltage holds, and a duration of zero or less goes there at once.
        const double share = d.seconds > 0 ? std::clamp(elapsed / d.seconds, 0.0, 1.0) : 1.0;
        meter->follow(d.startVolts + (d.endVolts - d.startVolts) * share, d.amps);
    }
}

void MeterBus::pollAsSecondMaster(TimePoint now)
{
    // Half duplex for the other master too: it waits for the line to fall
    // silent, then sends, and the meters hear it like any request.
    if (now < m_nextMasterPoll || now < m_lineOutFree || !m_framer.idle())
        return;
    const std::vector<std::uint8_t> request = secondMasterRequest();
    Transmission t;
    t.bytes = request;
    t.notBefore = now;
    // Sent on the outgoing line so that the client sees the foreign request too. The loop below
    // feeds the same bytes to the framer through receiveByte(), which leaves them out of the
    // received byte count.
    send(std::move(t));
    std::vector<EndedFrame> ended;
    for (std::uint8_t byte : request)
        receiveByte(byte, now, ended);
    endFrames(ended);
    const auto every = std::chrono::milliseconds(std::max(m_options.secondMaster->everyMs, 1));
    // Adds to the planned time, not to now, so delays do not pile up: every 100 ms, a poll due at
    // 200 but made at 230 is followed by 300. Made at 350, the next is 450.
    m_nextMasterPoll += every;
    if (m_nextMasterPoll <= now)
        m_nextMasterPoll = now + every; // fell behind: no burst to catch up
}

std::vector<std::uint8_t> MeterBus::secondMasterRequest()
{
    const SecondMaster& m = *m_options.secondMaster;
    const std::uint64_t n = m_masterPolls++;
    // n starts at 0, so with writeEvery = 3 the polls 2, 5 and 8 are writes, the third of each
    // three.
    if (m.write && m.writeEvery > 0 && n % static_cast<std::uint64_t>(m.writeEvery) == static_cast<std::uint64_t>(m.writeEvery - 1)) {
        const protocol::RequestFrame w = protocol::buildWriteRequest(m.write->address, m.write->reg, m.write->value);
        return {w.begin(), w.end()};
    }
    const int address = m.addresses.empty() ? 1 : m.addresses[n % m.addresses.size()];
    // Start and count go out high byte first, as word() reads them back.
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(address), protocol::kReadHoldingRegisters,
                                      static_cast<std::uint8_t>(m.start >> 8), static_cast<std::uint8_t>(m.start),
                                      static_cast<std::uint8_t>(m.count >> 8), static_cast<std::uint8_t>(m.count)};
    protocol::appendCrc(request);
    return request;
}
} // namespace meter::sim
