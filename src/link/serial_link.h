#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "link/line_rate_gauge.h"
#include "link/link_setup.h"
#include "link/link_status.h"
#include "protocol/line_chunk.h"
#include "link/reader_channel.h"
#include "link/reader_choice.h"

namespace meter::link {

struct DeviceNode;
class PortResolver;
class ReaderChannel;
class ReaderThread;
class SerialReader;

/// The console's serial port: one COM port at 9600 8N1, no flow control, RTS on.
///
/// While the link is open a reader thread owns the device (a SerialReader:
/// the POSIX one or Qt SerialPort's, see reader_choice.h). It reads whatever
/// arrives into a bounded queue (reader_channel.h); the UI thread takes it a
/// slice per turn of its event loop and raises one byteReceived per byte, in
/// arrival order, so that a line that floods never keeps the window from
/// answering. Bytes that arrive while the UI thread is busy (a send, a pause, a
/// long handler) wait in the queue.
///
/// Every write and every read is also reported as a LineChunk stamped by the
/// reader when it wrote or read, in line order; the Rx chunk comes just before
/// the byteReceived calls of its bytes.
///
/// A program with a thread for nothing but its line may have the device read
/// by that thread's event loop instead (setReadOnCallerThread): the same
/// reader's steps, the same delivery, one thread fewer.
///
/// Every public function is called on the UI thread. The UI thread blocks only
/// in a send, until the reader has written, and in close(), until the reader
/// has ended; both waits are bounded.
class SerialLink : public QObject {
    Q_OBJECT
public:
    /// `setup`: the reader, the lock folder and the system's trees, as the
    /// program settled them at start-up.
    explicit SerialLink(LinkSetup setup, QObject* parent = nullptr);
    /// Closes like close(), without reporting a status: whoever listens may be
    /// half destroyed by now.
    ~SerialLink() override;

    void setPortNumber(int n);
    int portNumber() const { return m_portNumber; }
    void setBaudRate(int b);
    int baudRate() const { return m_baudRate; }
    /// Maps the port number to a device path at open(); without one the real
    /// file system decides.
    void setPortResolver(const PortResolver* resolver) { m_resolver = resolver; }
    /// As made: the system's trees in it are where port lists look too.
    const LinkSetup& setup() const { return m_setup; }
    /// The reader the next open() uses; by default the setup's.
    void setReaderKind(ReaderKind kind) { m_setup.reader = kind; }
    ReaderKind readerKind() const { return m_setup.reader; }

    /// From the next open() on, the port is only listened to: opened and
    /// read, never written (sendBytes refuses), RTS and DTR left deasserted.
    /// For a bus that another master drives.
    void setListenOnly(bool listenOnly) { m_listenOnly = listenOnly; }
    bool listenOnly() const { return m_listenOnly; }
    /// Whether the first byte of an answer is delivered the moment it arrives
    /// (a receive indicator wants it; the default) or with the rest of the
    /// answer, which spares the receiving thread a wake-up a read. The POSIX
    /// reader keeps to it; Qt SerialPort's hands over what each read brings.
    void setFirstByteAtOnce(bool atOnce) { m_firstByteAtOnce = atOnce; }
    /// From the next open() on, the device is read and written by the
    /// calling thread's event loop instead of a reader thread, where the
    /// reader allows it (the POSIX and TCP readers; Qt SerialPort's keeps its
    /// thread): one thread sleeps and wakes a read instead of two. For a thread
    /// that does nothing but this line (meter-log's); a handler that blocks
    /// there holds up the reading, and a send waits for its write on it.
    void setReadOnCallerThread(bool onCaller) { m_readOnCallerThread = onCaller; }
    /// The modem lines as the reader left them at the last open; none before.
    std::optional<ReaderChannel::ModemLines> modemLines() const;

    /// Closes first; true when the device is open and the reader runs.
    bool open();
    /// Stops the reader, waits for it, closes the device and drops every byte
    /// not yet delivered. Harmless when closed; allowed inside a byteReceived handler.
    void close();
    bool isOpen() const { return m_session != nullptr; }

    /// Discards unread input and unsent output, then writes the bytes and waits
    /// until they are written (at most 1000 ms a byte plus 1000 ms). False and
    /// nothing written when closed or listening only; true at once when there
    /// is nothing to write.
    /// `expectedReplyLength` is how long the answer will be when it comes (0:
    /// unknown or none); the reader paces its hand-over by it.
    bool sendBytes(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength);
    /// The same, without waiting for the write: false only when closed or
    /// listening only. A write that then fails, or that a newer one replaces
    /// before the reader took it, ends as an answer that never came. Spares
    /// the calling thread a sleep and a wake-up a request.
    bool postBytes(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength);
    /// The text's bytes, no terminating zero; no answer of known length.
    bool sendText(std::string_view text);

    LinkStatus lastStatus() const { return m_lastStatus; }

    /// When the reader read the bytes being delivered now, on the
    /// steady clock. For measuring the way from the line to the screen
    /// (bench/poll_cycle) and for meter-log's quiet line; nothing in the
    /// console uses it.
    std::chrono::steady_clock::time_point lastBatchReadAt() const { return m_batchReadAt; }

signals:
    void byteReceived(quint8 byte);
    /// The bytes of one read in one go, ahead of their byteReceived: for a
    /// handler that takes them together, which spares a signal a byte.
    void bytesReceived(std::span<const std::uint8_t> bytes);
    /// What the reader wrote (after the write) or read, with the time it did so.
    /// Tx chunks are made only while something listens at the time of the send.
    void lineChunk(const protocol::LineChunk& chunk);
    /// Opened (followed by AdapterLatency where the adapter holds bytes back,
    /// and by SharedPort where another process has the device open too), open
    /// failed, closed, device lost, line flooded.
    void statusChanged(const LinkStatus& status);
    /// The device went away while open; the link has already closed itself.
    void deviceLost();

private:
    struct Session;

    void deliverReceived(quint64 generation);
    void reportFlood(ReaderChannel& channel);
    void finishDeviceLost(quint64 generation, const QString& reason);
    void stopReader();
    void setStatus(const LinkStatus& status);
    /// Hands a write to the reader; its ticket, or nothing when it may not be sent.
    std::optional<std::uint64_t> post(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength,
                                      std::chrono::milliseconds* wait);
    /// The reader opened and served: on a thread of its own, or by this
    /// thread's event loop. Fills in `outcome`; none when the open failed.
    std::unique_ptr<Session> startReader(std::unique_ptr<SerialReader> reader, const std::shared_ptr<ReaderChannel>& channel,
                                         const QString& path, LinkStatus& outcome);
    void attachChannel(ReaderChannel& channel, quint64 generation, bool onCaller);
    /// What the system says about the device just opened, once an open.
    void reportAdapter(const LinkStatus& opened);
    void reportAdapterLatency(const LinkStatus& opened, const DeviceNode& device);
    void reportSharedPort(const LinkStatus& opened, const DeviceNode& device);

    int m_portNumber = 1;
    int m_baudRate = 9600;
    bool m_listenOnly = false;
    bool m_firstByteAtOnce = true;
    bool m_readOnCallerThread = false;
    /// Caller-thread reading: the reader handed bytes over in the step now running.
    bool m_handedOver = false;
    std::shared_ptr<ReaderChannel> m_lastChannel;
    const PortResolver* m_resolver = nullptr;
    LinkSetup m_setup;
    std::unique_ptr<Session> m_session;
    /// Counts opens and closes, so a delivery or a loss report queued for an
    /// earlier open finds it gone.
    quint64 m_generation = 0;
    bool m_delivering = false;
    LinkStatus m_lastStatus;
    std::chrono::steady_clock::time_point m_batchReadAt;
};

} // namespace meter::link

Q_DECLARE_METATYPE(meter::protocol::LineChunk)
