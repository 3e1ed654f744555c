#pragma once

#include <chrono>
#include <memory>

#include "link/link_address.h"
#include "link/serial_reader.h"
#include "link/stepped_reader.h"
#include "link/stream_framing.h"

namespace meter::link {

class ReaderChannel;

/// The reader for a meter bus behind an Ethernet gateway: a TCP connection of
/// its own, on a POSIX socket and a poll() loop like the serial reader's, with
/// a StreamFraming at the edge, so that the link above it delivers RTU frames
/// and stamps them as the serial reader does. A connection the peer closes or
/// resets is reported like a pulled adapter. It can be driven as steps
/// (SteppedReader) from another event loop in place of serve().
class TcpReader : public SerialReader, public SteppedReader {
public:
    /// How long a connection may take to be made.
    static constexpr std::chrono::seconds kConnectTimeout{3};

    TcpReader(ReaderChannel& channel, LinkAddress::Transport transport);
    ~TcpReader() override;
    TcpReader(const TcpReader&) = delete;
    TcpReader& operator=(const TcpReader&) = delete;

    /// `url` as LinkAddress reads it; the baud rate is the gateway's business.
    LinkStatus open(const QString& url, int baudRate) override;
    void serve() override;
    void wake() override;
    SteppedReader* stepped() override { return this; }

    int descriptor() const override { return m_fd; }
    Wait nextWait() const override { return Wait{}; }
    bool readable() override { return readAvailable(); }
    void timedOut(const Wait&) override {}
    bool writePosted() override { return write(); }

private:
    /// Reads what the socket holds now; false when the connection is gone.
    bool readAvailable();
    /// False when the connection is gone (and reported).
    bool write();
    void lose(const QString& reason);
    void closeSocket();

    ReaderChannel& m_channel;
    std::unique_ptr<StreamFraming> m_framing;
    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
};

} // namespace meter::link
