#pragma once

#include <chrono>

#include "link/port_lock.h"
#include "link/link_setup.h"
#include "link/serial_reader.h"
#include "link/stepped_reader.h"

namespace meter::link {

class ReaderChannel;

/// The reader on Unix: owns the device's descriptor outright, set up with
/// termios, and runs its own poll() loop over the descriptor and a wake-up
/// pipe. No Qt event loop runs on its thread, so a received byte costs one
/// wake-up and one read(), as in any plain serial program.
///
/// Handing every byte to the UI thread the moment it arrives would wake that
/// thread once a byte as well. When the last request has a known answer
/// length, the first byte goes over at once (unless the link was told it need
/// not), which turns the indicator green; the reader then sleeps through the
/// bytes the line still has to carry: in steps until it has seen them come at
/// the line's pace (which the first byte shows when it came no sooner than
/// the request and it take on the line), then until the whole rest is due,
/// and hands the rest over the moment it is complete. A reply that stops short goes over once the line
/// has been quiet for a few byte times. Every byte is still delivered once, in
/// order.
///
/// The same steps can be driven from another event loop (SteppedReader) in
/// place of serve().
class PosixSerialReader : public SerialReader, public SteppedReader {
public:
    PosixSerialReader(ReaderChannel& channel, const LinkSetup& setup);
    ~PosixSerialReader() override;
    PosixSerialReader(const PosixSerialReader&) = delete;
    PosixSerialReader& operator=(const PosixSerialReader&) = delete;

    LinkStatus open(const QString& path, int baudRate) override;
    void serve() override;
    void wake() override;
    SteppedReader* stepped() override { return this; }

    int descriptor() const override { return m_fd; }
    Wait nextWait() const override;
    bool readable() override;
    void timedOut(const Wait& waited) override;
    bool writePosted() override;

private:
    using Clock = std::chrono::steady_clock;

    LinkStatus configure(int baudRate);
    /// Reads what the device holds now; false when the device is gone.
    bool readAvailable();
    /// What poll() said of the device; false when it is gone.
    bool serviceLine(short revents);
    void write();
    void lose(const QString& reason);
    void closeDevice();

    ReaderChannel& m_channel;
    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
    PortLock m_lock;
    std::chrono::nanoseconds m_byteTime{0};
    std::chrono::nanoseconds m_quiet{0}; ///< a reply that stops short goes over after this

    // The pacing of one exchange.
    std::size_t m_expected = 0;     ///< length of the answer to the last request, 0: unknown
    std::size_t m_sinceRequest = 0; ///< bytes read since the last request went out
    bool m_holding = false;         ///< bytes queued that the UI thread has not been woken for
    bool m_firstByteWanted = true;  ///< the answer's first byte goes over at once
    std::size_t m_requestLength = 0; ///< bytes of the last request
    Clock::time_point m_writtenAt{}; ///< when it was handed to the device
    Clock::time_point m_firstAt{};  ///< when the answer's first bytes were read
    std::size_t m_firstChunk = 0;   ///< how many came in that first read
    Clock::time_point m_restUntil{};
};

} // namespace meter::link
