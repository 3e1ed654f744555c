/*
 * Passes chunks, one write at a time and a stop flag between a reader thread and the UI thread,
 * all under one mutex. Reads and sent requests share one queue, so the UI thread sees them in the
 * order they were queued. Posting a write or a stop only records it here; the reader acts on it
 * once its own wake() is called.
 */
#include "link/reader_channel.h"

#include <utility>

namespace meter::link {

protocol::LineChunk ReaderChannel::stamped(protocol::LineChunk::Direction direction, const void* bytes, std::size_t count)
{
    protocol::LineChunk chunk;
    chunk.direction = direction;
    // Steady time, which clock changes cannot disturb, because the reader computes its rests from
    // it.
    chunk.at = Clock::now();
    chunk.unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    chunk.bytes.assign(first, first + count);
    return chunk;
}

void ReaderChannel::attach(std::function<void()> wakeUi, std::function<void(const std::string&)> reportLoss)
{
    std::lock_guard lock(m_mutex);
    m_wakeUi = std::move(wakeUi);
    m_reportLoss = std::move(reportLoss);
}

void ReaderChannel::detach()
{
    std::lock_guard lock(m_mutex);
    m_wakeUi = nullptr;
    m_reportLoss = nullptr;
    m_chunks.clear();
    m_queuedBytes = 0;
}

bool ReaderChannel::pushRead(protocol::LineChunk chunk, bool handOver)
{
    std::lock_guard lock(m_mutex);
    if (!m_wakeUi)
        return false;
    const std::size_t size = chunk.bytes.size();
    // Counted before the limit check, so the gauge also sees bytes that are then dropped.
    m_gauge.received(size, chunk.at);
    // A read is kept or dropped whole: with 262,000 bytes queued, 100 more fit under 262,144, but
    // 200 do not.
    if (m_queuedBytes + size > kQueueLimitBytes || m_chunks.size() >= kQueueLimitChunks) {
        m_gauge.dropped(size);
    } else {
        m_queuedBytes += size;
        m_chunks.push_back(std::move(chunk));
    }
    if (handOver)
        wakeUiLocked();
    // True even for a dropped chunk; false means only that nobody is attached.
    return true;
}

void ReaderChannel::pushWritten(protocol::LineChunk chunk)
{
    std::lock_guard lock(m_mutex);
    if (!m_wakeUi)
        return;
    // Skips the limits and m_queuedBytes; takeSlice() subtracts received bytes only, so the two
    // must stay matched.
    m_chunks.push_back(std::move(chunk));
    wakeUiLocked();
}

void ReaderChannel::handOver()
{
    std::lock_guard lock(m_mutex);
    wakeUiLocked();
}

void ReaderChannel::wakeUiLocked()
{
    // A delivery already pending takes these chunks too.
    if (m_wakeUi && !m_deliveryPending && !m_chunks.empty()) {
        // The hook runs with the mutex held, so it must not call back into this channel.
        m_deliveryPending = true;
        m_wakeUi();
    }
}

bool ReaderChannel::takeWrite(Write& write)
{
    std::lock_guard lock(m_mutex);
    if (!m_writePending)
        return false;
    m_writePending = false;
    write = std::move(m_write);
    return true;
}

void ReaderChannel::finishWrite(std::uint64_t ticket, bool ok)
{
    std::lock_guard lock(m_mutex);
    m_writesFinished = ticket;
    m_lastWriteOk = ok;
    m_writeDone.notify_all();
}

void ReaderChannel::reportLoss(const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    if (m_reportLoss)
        m_reportLoss(reason);
}

bool ReaderChannel::stopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

std::uint64_t ReaderChannel::postWrite(Write write)
{
    std::lock_guard lock(m_mutex);
    write.ticket = ++m_writesRequested;
    const std::uint64_t ticket = write.ticket;
    // There is one slot: a write not yet taken is replaced by the next.
    m_write = std::move(write);
    m_writePending = true;
    return ticket;
}

bool ReaderChannel::waitForWrite(std::uint64_t ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const bool finished = m_writeDone.wait_for(lock, timeout, [&] { return m_writesFinished >= ticket; });
    // If ticket 5 replaced ticket 4, finishing 5 ends the wait for 4, and the unequal tickets make
    // it false.
    return finished && m_writesFinished == ticket && m_lastWriteOk;
}

void ReaderChannel::requestStop()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
}

ReaderChannel::Slice ReaderChannel::takeSlice(std::size_t maxBytes)
{
    Slice slice;
    std::lock_guard lock(m_mutex);
    std::size_t bytes = 0;
    // With maxBytes 100, queued reads of 60, 60 and 10 give the first two.
    while (!m_chunks.empty() && bytes < maxBytes) {
        protocol::LineChunk& chunk = m_chunks.front();
        if (chunk.direction == protocol::LineChunk::Direction::Rx) {
            bytes += chunk.bytes.size();
            m_queuedBytes -= chunk.bytes.size();
        }
        slice.chunks.push_back(std::move(chunk));
        m_chunks.pop_front();
    }
    // Callers must keep taking until a slice is empty; before that, no new wake-up is sent.
    if (slice.chunks.empty())
        m_deliveryPending = false;
    return slice;
}

LineRateGauge::Reading ReaderChannel::lineRate()
{
    std::lock_guard lock(m_mutex);
    return m_gauge.reading();
}

void ReaderChannel::setModemLines(ModemLines lines)
{
    std::lock_guard lock(m_mutex);
    m_modemLines = lines;
}

std::optional<ReaderChannel::ModemLines> ReaderChannel::modemLines()
{
    std::lock_guard lock(m_mutex);
    return m_modemLines;
}

} // namespace meter::link
