#include "link/serial_link.h"

#include <algorithm>
#include <climits>
#include <future>
#include <utility>

#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include "link/caller_thread_driver.h"
#include "link/device_node.h"
#include "link/link_address.h"
#include "link/port_holder.h"
#include "link/port_resolver.h"
#include "link/reader_channel.h"
#include "link/reader_thread.h"
#include "link/serial_reader.h"
#include "link/stepped_reader.h"
#include "protocol/line_timing.h"

namespace meter::link {

namespace {

/// Every read and write time-out of the line; a write of n bytes may take
/// kLineTimeoutMs × n + kLineTimeoutMs.
constexpr int kLineTimeoutMs = static_cast<int>(protocol::kReplyTimeout.count());
/// How long the UI thread waits beyond the write time-out before it gives up on
/// a reader that does not answer.
constexpr auto kSendGrace = std::chrono::seconds(2);
/// How long open() waits for the reader to report.
constexpr auto kOpenWait = std::chrono::seconds(10);
/// Bytes the UI thread hands out in one turn of its event loop: a few
/// milliseconds of work even for bytes that each end a frame check, so input
/// and paint events come between slices under any flood, while a reply (75
/// bytes) still goes in one.
constexpr std::size_t kSliceBytes = 4096;
/// A flood that goes on is reported again at most this often.
constexpr auto kFloodReportInterval = std::chrono::seconds(1);
/// An FTDI latency timer above this holds a reply's bytes back and hands them
/// over in pieces; 1 ms is the least the chip takes.
constexpr int kFastLatencyMs = 1;

} // namespace

struct SerialLink::Session {
    std::shared_ptr<ReaderChannel> channel;
    /// Read on this thread: the reader, and the driver that runs it (ended first).
    std::unique_ptr<SerialReader> reader;
    std::unique_ptr<CallerThreadDriver> driver;
    /// Otherwise the reader's own thread.
    std::unique_ptr<ReaderThread> thread;
    LinkStatus opened; ///< port and device this open is for
    LineRateGauge::Reading reportedRate;
    std::chrono::steady_clock::time_point floodReportedAt{};
    bool floodReportDue = false; ///< a later report is scheduled
};

SerialLink::SerialLink(LinkSetup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    qRegisterMetaType<protocol::LineChunk>();
}

SerialLink::~SerialLink()
{
    stopReader();
}

void SerialLink::setPortNumber(int n)
{
    m_portNumber = std::max(n, 1);
}

void SerialLink::setBaudRate(int b)
{
    m_baudRate = std::max(b, 0);
}

std::optional<ReaderChannel::ModemLines> SerialLink::modemLines() const
{
    return m_lastChannel ? m_lastChannel->modemLines() : std::nullopt;
}

bool SerialLink::open()
{
    close();

    LinkStatus status;
    status.portNumber = m_portNumber;
    status.devicePath = m_resolver ? m_resolver->devicePathFor(m_portNumber) : PortResolver().devicePathFor(m_portNumber);
    status.baudRate = m_baudRate;

    const quint64 generation = ++m_generation;
    auto channel = std::make_shared<ReaderChannel>(m_baudRate);
    channel->setListenOnly(m_listenOnly);
    m_lastChannel = channel;
    std::unique_ptr<SerialReader> reader = makeReader(m_setup, *channel, status.devicePath);
    attachChannel(*channel, generation, m_readOnCallerThread && reader->stepped());

    // The reader says how the open went; the port, the device and the rate are the link's.
    LinkStatus outcome;
    std::unique_ptr<Session> session = startReader(std::move(reader), channel, status.devicePath, outcome);
    outcome.portNumber = status.portNumber;
    outcome.devicePath = status.devicePath;
    outcome.baudRate = status.baudRate;
    if (!session) {
        setStatus(outcome);
        return false;
    }
    session->opened = status;
    m_session = std::move(session);
    setStatus(outcome);
    reportAdapter(outcome);
    return true;
}

void SerialLink::attachChannel(ReaderChannel& channel, quint64 generation, bool onCaller)
{
    auto lost = [this, generation](const std::string& reason) {
        QMetaObject::invokeMethod(
            this, [this, generation, text = QString::fromStdString(reason)] { finishDeviceLost(generation, text); },
            Qt::QueuedConnection);
    };
    if (onCaller) {
        // Called on this thread, inside the reader's step and under the
        // channel's lock: the step's end delivers.
        channel.attach([this] { m_handedOver = true; }, lost);
        return;
    }
    channel.attach(
        [this, generation] {
            QMetaObject::invokeMethod(this, [this, generation] { deliverReceived(generation); }, Qt::QueuedConnection);
        },
        lost);
}

std::unique_ptr<SerialLink::Session> SerialLink::startReader(std::unique_ptr<SerialReader> reader,
                                                             const std::shared_ptr<ReaderChannel>& channel,
                                                             const QString& path, LinkStatus& outcome)
{
    auto session = std::make_unique<Session>();
    session->channel = channel;
    if (m_readOnCallerThread && reader->stepped()) {
        outcome = reader->open(path, m_baudRate);
        if (!outcome.opened()) {
            channel->detach();
            return nullptr;
        }
        SteppedReader& steps = *reader->stepped();
        session->reader = std::move(reader);
        session->driver = std::make_unique<CallerThreadDriver>(steps, [this, generation = m_generation] {
            if (std::exchange(m_handedOver, false))
                deliverReceived(generation);
        });
        return session;
    }
    auto thread = std::make_unique<ReaderThread>(std::move(reader), channel, path, m_baudRate);
    std::future<LinkStatus> reported = thread->openOutcome();
    thread->start();
    if (reported.wait_for(kOpenWait) != std::future_status::ready) {
        ReaderThread::release(std::move(thread));
        outcome.kind = LinkStatus::Kind::OpenFailed;
        outcome.reason = QString::fromUtf8(QT_TRANSLATE_NOOP("LinkStatus", "设备没有响应"));
        return nullptr;
    }
    outcome = reported.get();
    if (!outcome.opened()) {
        ReaderThread::release(std::move(thread));
        return nullptr;
    }
    session->thread = std::move(thread);
    return session;
}

void SerialLink::reportAdapter(const LinkStatus& opened)
{
#if defined(Q_OS_UNIX)
    if (const std::optional<LinkAddress> address = LinkAddress::parse(opened.devicePath); !address || address->isNetwork())
        return;
    const std::optional<DeviceNode> device = DeviceNode::of(opened.devicePath, m_setup.roots);
    if (!device)
        return;
    reportAdapterLatency(opened, *device);
    // Said last: another program writing on the line is the worse news.
    reportSharedPort(opened, *device);
#else
    Q_UNUSED(opened);
#endif
}

void SerialLink::reportAdapterLatency(const LinkStatus& opened, const DeviceNode& device)
{
    const std::optional<LatencyTimer> latency = ftdiLatencyTimer(device, m_setup.roots);
    if (!latency || latency->milliseconds <= kFastLatencyMs)
        return;
    LinkStatus status = opened;
    status.kind = LinkStatus::Kind::AdapterLatency;
    status.latencyMs = latency->milliseconds;
    status.latencyFile = latency->file;
    setStatus(status);
}

void SerialLink::reportSharedPort(const LinkStatus& opened, const DeviceNode& device)
{
    // ModemManager opens a new CH340 or CP210x adapter without taking any
    // lock and sends it AT commands: our locks never see it, and its bytes
    // land between our requests. A pseudo-terminal's far end (a simulator,
    // socat) keeps its side open as a matter of course: that is the line
    // itself, not a second program on it.
    if (device.isPseudoTerminal())
        return;
    LinkStatus status = opened;
    status.kind = LinkStatus::Kind::SharedPort;
    if (nameOtherHolder(status, device, m_setup.roots))
        setStatus(status);
}

void SerialLink::close()
{
    if (!m_session)
        return;
    LinkStatus status = m_session->opened;
    stopReader();
    status.kind = LinkStatus::Kind::Closed;
    setStatus(status);
}

bool SerialLink::sendBytes(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength)
{
    std::chrono::milliseconds wait{};
    const std::optional<std::uint64_t> ticket = post(bytes, expectedReplyLength, &wait);
    if (!ticket)
        return false;
    return bytes.empty() || m_session->channel->waitForWrite(*ticket, wait);
}

bool SerialLink::postBytes(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength)
{
    return post(bytes, expectedReplyLength, nullptr).has_value();
}

std::optional<std::uint64_t> SerialLink::post(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength,
                                              std::chrono::milliseconds* wait)
{
    // A listener never writes: on a bus another master drives, anything sent
    // would collide with it.
    if (!m_session || m_listenOnly)
        return std::nullopt;
    if (bytes.empty())
        return 0; // nothing posted

    const qint64 count = static_cast<qint64>(bytes.size());
    ReaderChannel::Write write;
    write.bytes.assign(bytes.begin(), bytes.end());
    write.timeoutMs = static_cast<int>(std::min<qint64>(kLineTimeoutMs * count + kLineTimeoutMs, INT_MAX / 2));
    write.expectedReplyLength = expectedReplyLength;
    write.firstByteWanted = m_firstByteAtOnce;
    // Without a listener the reader neither stamps the write nor wakes the UI thread for it.
    write.chunkWanted = isSignalConnected(QMetaMethod::fromSignal(&SerialLink::lineChunk));
    if (wait)
        *wait = std::chrono::milliseconds(write.timeoutMs) + kSendGrace;
    const std::uint64_t ticket = m_session->channel->postWrite(std::move(write));
    if (!m_session->driver) {
        m_session->thread->reader().wake();
        return ticket;
    }
    // Written now, on this thread. What that handed over (bytes that came
    // before the request) is delivered from the event loop, not inside the
    // caller's send.
    m_session->driver->writePosted();
    if (std::exchange(m_handedOver, false)) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(this, [this, generation] { deliverReceived(generation); }, Qt::QueuedConnection);
    }
    return ticket;
}

bool SerialLink::sendText(std::string_view text)
{
    return sendBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0);
}

void SerialLink::deliverReceived(quint64 generation)
{
    // A handler that runs a nested event loop must not start a second batch
    // ahead of the rest of this one: the running loop takes the new bytes too.
    if (generation != m_generation || !m_session || m_delivering)
        return;
    m_delivering = true;
    const QPointer<SerialLink> self(this);
    const std::shared_ptr<ReaderChannel> channel = m_session->channel;
    std::size_t budget = kSliceBytes;
    bool drained = false;
    const bool perByte = isSignalConnected(QMetaMethod::fromSignal(&SerialLink::byteReceived));
    while (budget > 0) {
        const ReaderChannel::Slice slice = channel->takeSlice(budget);
        if (slice.chunks.empty()) {
            drained = true;
            break;
        }
        for (const protocol::LineChunk& chunk : slice.chunks) {
            emit lineChunk(chunk);
            // A handler that closed, reopened or deleted the link ends the batch.
            if (!self || generation != m_generation)
                return;
            if (chunk.direction != protocol::LineChunk::Direction::Rx)
                continue;
            m_batchReadAt = chunk.at;
            budget -= std::min(budget, chunk.bytes.size());
            emit bytesReceived(chunk.bytes);
            if (!self || generation != m_generation)
                return;
            if (!perByte)
                continue;
            for (const std::uint8_t byte : chunk.bytes) {
                emit byteReceived(byte);
                if (!self || generation != m_generation)
                    return;
            }
        }
    }
    m_delivering = false;
    reportFlood(*channel);
    // The rest waits for the next turn, after the input and paint events.
    if (!drained)
        QMetaObject::invokeMethod(this, [this, generation] { deliverReceived(generation); }, Qt::QueuedConnection);
}

void SerialLink::reportFlood(ReaderChannel& channel)
{
    const LineRateGauge::Reading rate = channel.lineRate();
    if (!rate.flooded && rate.droppedBytes == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    Session& session = *m_session;
    const bool first = !session.reportedRate.flooded && session.reportedRate.droppedBytes == 0;
    if (rate == session.reportedRate)
        return;
    if (!first && now - session.floodReportedAt < kFloodReportInterval) {
        // The last figures of a flood still reach the status bar once the line is quiet.
        if (!std::exchange(session.floodReportDue, true)) {
            const quint64 generation = m_generation;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kFloodReportInterval - (now - session.floodReportedAt));
            QTimer::singleShot(wait, this, [this, generation] {
                if (generation != m_generation || !m_session)
                    return;
                m_session->floodReportDue = false;
                reportFlood(*m_session->channel);
            });
        }
        return;
    }
    session.reportedRate = rate;
    session.floodReportedAt = now;
    LinkStatus status = session.opened;
    status.kind = LinkStatus::Kind::Flooded;
    status.bytesPerSecond = rate.peakPerSecond;
    status.droppedBytes = rate.droppedBytes;
    setStatus(status);
}

void SerialLink::finishDeviceLost(quint64 generation, const QString& reason)
{
    if (generation != m_generation || !m_session)
        return;
    LinkStatus status = m_session->opened;
    stopReader();
    status.kind = LinkStatus::Kind::DeviceLost;
    status.reason = reason;
    setStatus(status);
    emit deviceLost();
}

void SerialLink::stopReader()
{
    if (!m_session)
        return;
    ++m_generation;
    m_delivering = false;
    m_handedOver = false;
    std::unique_ptr<Session> session = std::move(m_session);
    if (session->thread)
        ReaderThread::release(std::move(session->thread));
    else
        session->channel->detach(); // the driver ends, then the reader closes the device

}

void SerialLink::setStatus(const LinkStatus& status)
{
    m_lastStatus = status;
    emit statusChanged(m_lastStatus);
}

} // namespace meter::link
