#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace meter::sim {

class PtyBusServer;

/// How requests and replies travel on a TCP connection.
enum class TcpFraming {
    ModbusTcp,  ///< MBAP header (transaction id echoed, unit id = meter address), no CRC
    RtuOverTcp, ///< the RTU frames as on the line, CRC and all
};

/// Serves the meters of a `PtyBusServer` on a TCP port as well, from a
/// thread of its own: several connections at once, each request answered by
/// the same meters that answer on the line. Replies go out whole, or in the
/// line's chunks when those are set. The hang-up fault belongs to the line
/// and is not played here.
///
/// Every public function may be called from any thread.
class TcpBusServer {
public:
    /// `port` 0 picks a free one; `port()` says which after `start`.
    TcpBusServer(PtyBusServer& bus, TcpFraming framing, std::string bindAddress, int port);
    ~TcpBusServer();
    TcpBusServer(const TcpBusServer&) = delete;
    TcpBusServer& operator=(const TcpBusServer&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    int port() const { return m_port; }

    /// A gateway restarting: every connection is closed and the port is
    /// listened on again. Returns once that is done (false if listening failed).
    bool restart();
    /// Connections open now.
    int connections() const { return m_connections; }

private:
    void run();
    bool listenAgain(std::string* error);
    /// After a wake-up: a restart that was asked for closes the connections
    /// and listens again; true when it did.
    bool restartIfAsked(const std::function<void()>& closeConnections);

    PtyBusServer& m_bus;
    const TcpFraming m_framing;
    const std::string m_bindAddress;
    std::atomic<int> m_port;
    int m_listen = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_connections{0};

    std::mutex m_restartMutex;
    std::condition_variable m_restarted;
    std::uint64_t m_restartsAsked = 0; // guarded by m_restartMutex
    std::uint64_t m_restartsDone = 0;  // guarded by m_restartMutex
    bool m_restartOk = true;           // guarded by m_restartMutex
};

} // namespace meter::sim
