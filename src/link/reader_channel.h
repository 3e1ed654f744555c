#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/line_rate_gauge.h"
#include "protocol/line_chunk.h"

namespace meter::link {

/// What a serial reader thread and the UI thread share during one open: the
/// chunks read and written, not yet delivered; the write the UI thread hands
/// over and its outcome; the hooks back to the link.
///
/// The hooks are set by the link and cleared when it lets go of the reader;
/// the reader calls them only under the mutex, so it never reaches a link that
/// is gone. The queue holds at most kQueueLimitBytes received bytes in at most
/// kQueueLimitChunks reads: a line that delivers faster than the UI thread takes
/// bytes loses the newest ones, and they are counted, rather than growing the
/// process without end.
class ReaderChannel {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kQueueLimitBytes = 256 * 1024;
    static constexpr std::size_t kQueueLimitChunks = 16 * 1024;

    struct Write {
        std::vector<std::uint8_t> bytes;
        std::uint64_t ticket = 0;
        int timeoutMs = 0;
        std::size_t expectedReplyLength = 0;
        bool chunkWanted = false; ///< somebody listens for Tx chunks
        bool firstByteWanted = true; ///< the answer's first byte is handed over at once
    };

    /// What the UI thread takes in one turn of its event loop.
    struct Slice {
        std::vector<protocol::LineChunk> chunks;
    };

    explicit ReaderChannel(int baudRate) : m_gauge(baudRate) {}

    /// Set by the link before the reader starts: the port is only listened
    /// to, on a bus another master drives. The reader leaves RTS and DTR
    /// deasserted (on many RS-485 adapters RTS switches the transmitter on).
    void setListenOnly(bool listenOnly) { m_listenOnly = listenOnly; }
    bool listenOnly() const { return m_listenOnly; }

    /// The modem lines as the reader left them at open: as the device
    /// reports them (`reported`), or where it has none to report (a
    /// pseudo-terminal) as the reader set them.
    struct ModemLines {
        bool rts = false;
        bool dtr = false;
        bool reported = false;
        bool operator==(const ModemLines&) const = default;
    };
    void setModemLines(ModemLines lines);
    std::optional<ModemLines> modemLines();

    /// A chunk stamped now, on the calling thread: the reader's.
    static protocol::LineChunk stamped(protocol::LineChunk::Direction direction, const void* bytes, std::size_t count);

    // Set by the link at open, cleared with detach() when it lets go.
    void attach(std::function<void()> wakeUi, std::function<void(const std::string& reason)> reportLoss);
    void detach();

    // The reader's side.
    /// Queues a read; wakes the UI thread when `handOver`. False when nobody
    /// is attached any more.
    bool pushRead(protocol::LineChunk chunk, bool handOver);
    /// Queues a write that went out, and wakes the UI thread for it.
    void pushWritten(protocol::LineChunk chunk);
    /// Wakes the UI thread for chunks queued without a hand-over.
    void handOver();
    bool takeWrite(Write& write);
    void finishWrite(std::uint64_t ticket, bool ok);
    void reportLoss(const std::string& reason);
    bool stopRequested();

    // The UI thread's side.
    std::uint64_t postWrite(Write write);
    /// True when the reader finished this write, and it went out whole.
    bool waitForWrite(std::uint64_t ticket, std::chrono::milliseconds timeout);
    void requestStop();
    /// The oldest chunks, whole, until they hold at least `maxBytes` received
    /// bytes. An empty slice ends the delivery: the reader wakes the UI thread
    /// again for what it queues next.
    Slice takeSlice(std::size_t maxBytes);
    LineRateGauge::Reading lineRate();

private:
    void wakeUiLocked();

    std::mutex m_mutex;
    std::deque<protocol::LineChunk> m_chunks;
    std::size_t m_queuedBytes = 0;   ///< received bytes in m_chunks
    bool m_deliveryPending = false;  ///< a delivery is queued on the UI thread or running
    std::function<void()> m_wakeUi;
    std::function<void(const std::string&)> m_reportLoss;
    LineRateGauge m_gauge;

    std::condition_variable m_writeDone;
    bool m_writePending = false;
    Write m_write;
    std::uint64_t m_writesRequested = 0;
    std::uint64_t m_writesFinished = 0; ///< ticket of the last write the reader finished
    bool m_lastWriteOk = false;
    bool m_stop = false;
    bool m_listenOnly = false;
    std::optional<ModemLines> m_modemLines;
};

} // namespace meter::link
