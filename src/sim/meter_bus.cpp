#include "sim/meter_bus.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace meter::sim {

namespace {

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalDataAddress = 0x02;
constexpr std::uint8_t kIllegalDataValue = 0x03;
constexpr std::uint8_t kSlaveDeviceFailure = 0x04;
constexpr int kMaxReadQuantity = 125;
constexpr std::uint8_t kGarbageByte = 0xFF; // an idle line read as data
constexpr auto kSecond = std::chrono::seconds(1);
// Further behind than this (a suspended process), the updates skip ahead
// instead of replaying every missed second.
constexpr auto kMaxCatchUp = std::chrono::seconds(5);

std::vector<std::uint8_t> exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    std::vector<std::uint8_t> reply{address, static_cast<std::uint8_t>(function | 0x80), code};
    protocol::appendCrc(reply);
    return reply;
}

bool crcMatches(const std::vector<std::uint8_t>& frame)
{
    const std::size_t n = frame.size();
    const int crc = protocol::crc16(std::span<const std::uint8_t>(frame.data(), n - 2));
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == ((crc >> 8) & 0xFF);
}

int word(const std::vector<std::uint8_t>& frame, std::size_t at)
{
    return frame[at] << 8 | frame[at + 1];
}

} // namespace

MeterBus::Duration MeterBus::byteTime(int baud)
{
    // 8N1: start bit, 8 data bits, stop bit. 9600 baud: 1.0417 ms a byte.
    return std::chrono::nanoseconds(10'000'000'000LL / std::max(baud, 1));
}

MeterBus::Duration MeterBus::silenceGap(int baud)
{
    // Modbus counts 11 bits a character for the gap (start, 8 data, parity or
    // a second stop, stop): 9600 baud gives 872.7 characters a second, so 3.5
    // characters take 4.0104 ms. Above 19200 baud the protocol fixes it at 1.75 ms.
    if (baud > 19200)
        return std::chrono::microseconds(1750);
    return std::chrono::nanoseconds(35LL * 11 * 100'000'000LL / std::max(baud, 1));
}

MeterBus::MeterBus(BusOptions options, TimePoint start)
    : m_options(std::move(options)), m_byteTime(byteTime(m_options.baud)), m_gap(silenceGap(m_options.baud)),
      m_turnaround(std::chrono::nanoseconds(static_cast<long long>(m_options.turnaroundMs * 1e6))),
      m_lineInFree(start), m_nextSecond(start + kSecond)
{
    int profile = 0;
    for (int address : m_options.addresses)
        m_meters.emplace_back(address, profile++);
}

void MeterBus::receive(std::span<const std::uint8_t> bytes, TimePoint at)
{
    for (std::uint8_t byte : bytes) {
        // A pseudo-terminal hands over a whole write at once; with pacing each
        // byte is taken to arrive when it would have crossed a real line.
        TimePoint t = at;
        if (m_options.pacing)
            t = std::max(at, m_lineInFree) + m_byteTime;
        m_lineInFree = t;
        if (!m_frame.empty() && t - m_lastByte >= m_gap)
            endFrame(m_lastByte + m_gap);
        m_frame.push_back(byte);
        m_lastByte = t;
        if (m_frame.size() == kMaxRequest)
            endFrame(t);
    }
}

void MeterBus::advance(TimePoint now)
{
    if (!m_frame.empty() && now >= m_lastByte + m_gap)
        endFrame(m_lastByte + m_gap);
    if (now - m_nextSecond > kMaxCatchUp) {
        runSecond(now);
        m_nextSecond = now + kSecond;
    }
    while (now >= m_nextSecond) {
        runSecond(m_nextSecond);
        m_nextSecond += kSecond;
    }
}

MeterBus::TimePoint MeterBus::nextDeadline() const
{
    if (!m_frame.empty())
        return std::min(m_nextSecond, m_lastByte + m_gap);
    return m_nextSecond;
}

std::vector<Transmission> MeterBus::takeTransmissions()
{
    std::vector<Transmission> out(std::make_move_iterator(m_outbox.begin()), std::make_move_iterator(m_outbox.end()));
    m_outbox.clear();
    return out;
}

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
    m_replyNumber = 0;
    m_silenced = false;
}

void MeterBus::endFrame(TimePoint end)
{
    std::vector<std::uint8_t> frame;
    frame.swap(m_frame);
    ++m_framesReceived;
    handleFrame(frame, end);
}

void MeterBus::handleFrame(const std::vector<std::uint8_t>& frame, TimePoint end)
{
    const std::string mode = protocol::modeCommand();
    if (frame.size() >= mode.size() && std::equal(mode.begin(), mode.end(), frame.begin())) {
        for (SimulatedMeter& meter : m_meters)
            meter.toggleOutputMode();
        return;
    }
    if (frame.size() < 4 || !crcMatches(frame))
        return;

    const std::uint8_t address = frame[0];
    if (address == 0) {
        // Broadcast: only a write makes sense, every meter takes it, nobody answers.
        if (frame[1] == protocol::kWriteSingleRegister && frame.size() == kMaxRequest && word(frame, 2) < protocol::kRegisterCount)
            for (SimulatedMeter& meter : m_meters)
                if (!meter.inTextMode())
                    meter.setRegister(word(frame, 2), static_cast<std::uint16_t>(word(frame, 4)));
        return;
    }
    // Collected first: a write to register 0x0000 moves a meter away from this address.
    std::vector<SimulatedMeter*> addressed;
    for (SimulatedMeter& meter : m_meters)
        if (meter.address() == address && !meter.inTextMode())
            addressed.push_back(&meter);
    for (SimulatedMeter* meter : addressed) {
        std::vector<std::uint8_t> reply = answer(*meter, frame);
        if (!reply.empty())
            queueReply(std::move(reply), end);
    }
}

std::vector<std::uint8_t> MeterBus::answer(SimulatedMeter& meter, const std::vector<std::uint8_t>& frame)
{
    const std::uint8_t address = frame[0];
    const std::uint8_t function = frame[1];
    if (function == protocol::kReadHoldingRegisters) {
        if (frame.size() != kMaxRequest)
            return {};
        const int start = word(frame, 2);
        const int quantity = word(frame, 4);
        if (quantity < 1 || quantity > kMaxReadQuantity)
            return exceptionReply(address, function, kIllegalDataValue);
        if (start + quantity > protocol::kRegisterCount)
            return exceptionReply(address, function, kIllegalDataAddress);
        return protocol::buildReadReply(address, std::span<const std::uint16_t>(meter.registers()).subspan(
                                           static_cast<std::size_t>(start), static_cast<std::size_t>(quantity)));
    }
    if (function == protocol::kWriteSingleRegister) {
        if (frame.size() != kMaxRequest)
            return {};
        const int reg = word(frame, 2);
        if (reg >= protocol::kRegisterCount)
            return exceptionReply(address, function, kIllegalDataAddress);
        if (m_options.faults.refuseWrites)
            return exceptionReply(address, function, kSlaveDeviceFailure);
        meter.setRegister(reg, static_cast<std::uint16_t>(word(frame, 4)));
        return frame;
    }
    return exceptionReply(address, function, kIllegalFunction);
}

void MeterBus::queueReply(std::vector<std::uint8_t> reply, TimePoint end)
{
    if (m_silenced)
        return;
    const FaultOptions& f = m_options.faults;
    const std::uint64_t number = ++m_replyNumber;
    if (f.stopAfter > 0 && number > static_cast<std::uint64_t>(f.stopAfter)) {
        m_silenced = true;
        return;
    }
    const auto every = [number](int n) { return n > 0 && number % static_cast<std::uint64_t>(n) == 0; };

    Transmission t;
    t.notBefore = m_options.pacing ? end + m_turnaround : end;
    t.hangUpAfter = f.hangUpAfter > 0 && number == static_cast<std::uint64_t>(f.hangUpAfter);
    if (!every(f.dropEvery)) {
        if (f.replyAddress) {
            reply[0] = static_cast<std::uint8_t>(*f.replyAddress);
            reply.resize(reply.size() - 2);
            protocol::appendCrc(reply);
        }
        if (every(f.corruptEvery)) {
            reply[reply.size() - 2] ^= 0xFF;
            reply[reply.size() - 1] ^= 0xFF;
        }
        if (f.garbageBytes > 0 && every(f.garbageEvery))
            t.bytes.assign(static_cast<std::size_t>(f.garbageBytes), kGarbageByte);
        t.bytes.insert(t.bytes.end(), reply.begin(), reply.end());
        t.isReply = true;
    }
    if (t.isReply || t.hangUpAfter)
        m_outbox.push_back(std::move(t));
}

void MeterBus::runSecond(TimePoint at)
{
    if (m_liveValues)
        for (SimulatedMeter& meter : m_meters)
            meter.tick(1.0);
    if (m_silenced)
        return;
    for (const SimulatedMeter& meter : m_meters) {
        if (!meter.inTextMode())
            continue;
        const std::string line = meter.textLine();
        Transmission t;
        t.bytes.assign(line.begin(), line.end());
        t.notBefore = at;
        m_outbox.push_back(std::move(t));
    }
}

} // namespace meter::sim
