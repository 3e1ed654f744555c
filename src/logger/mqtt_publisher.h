#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logger/drop_burst.h"
#include "operation/backoff.h"
#include "logger/mqtt_message.h"

struct mosquitto;

namespace meter::logger {

struct MqttSettings {
    std::string host;
    int port = 1883;
    std::string user;                    ///< empty: no credentials
    std::optional<std::string> password;
    std::string caFile;                  ///< not empty: TLS, the server checked against it
    std::string statusTopic;             ///< holds "online" while connected, the will "offline"
    std::size_t queueLimit = 10000;
    /// Sent (retained) after every connect, before the queue: discovery.
    std::vector<MqttMessage> onConnect;
    /// Not empty: subscribed to; when it says "online" (Home Assistant's
    /// birth message after its restart), onConnect and the retained state
    /// are sent again.
    std::string birthTopic;
    int keepAliveSeconds = 30;
};

/// What happened to the connection; the program turns these into its messages.
struct MqttEvent {
    enum class Kind {
        Connecting,     ///< attempt `count` begins
        Connected,
        Refused,        ///< the broker answered the connect with a refusal (`detail`: its reason)
        Failed,         ///< attempt failed before the broker answered (`detail`: why)
        Lost,           ///< an established connection ended (`detail`: why)
        RetryIn,        ///< the next attempt follows in `delay`
        QueueFull,      ///< the first reading dropped in this outage
        DroppedWhileAway, ///< `count` messages (readings and power paths) were dropped before the broker came back
        /// `count` messages were dropped while connected, the broker
        /// acknowledging slower than they came; once a burst (DropBurst)
        DroppedWhileConnected,
        UnsentAtStop,   ///< the run ended with `count` messages the broker never acknowledged
        BirthSeen,      ///< Home Assistant said it is back; discovery went out again
    };
    Kind kind;
    std::uint64_t count = 0;
    std::chrono::milliseconds delay{0};
    std::string detail;
};

/// Publishes to one broker over libmosquitto from a thread of its own, so that
/// a slow or absent broker never holds up polling.
///
/// Messages given to publish() wait in a queue of at most `queueLimit`; the
/// oldest waiting are dropped to make room, never one of the (at most
/// kHandedOverAtMost) on their way. They go out with QoS 1 and leave the queue
/// only when the broker has acknowledged them, so a connection that breaks
/// loses none of them: each new connection starts with a fresh session and
/// sends again what was not acknowledged (a message may then arrive twice).
/// A connection that cannot be made or breaks is retried after 1 s, then twice
/// as long each time up to 30 s.
///
/// The thread runs its own poll() over the broker's socket and a wake-up pipe
/// and drives libmosquitto's read, write and housekeeping steps itself; no
/// other thread calls into libmosquitto.
class MqttPublisher {
public:
    /// Called on the publisher's thread, or in publish() on the caller's.
    using EventHandler = std::function<void(const MqttEvent&)>;

    MqttPublisher(MqttSettings settings, EventHandler onEvent);
    /// Stops like stop() with no time to drain.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    /// Starts the thread; false with `error` set when the settings cannot work
    /// (a CA file that cannot be read, no thread).
    bool start(std::string* error);
    /// Queues a message with QoS 1. Any thread.
    void publish(MqttMessage message);
    /// A retained message that stands for a state (a meter's availability):
    /// only its latest payload counts, so it does not wait in the queue; it
    /// goes out when connected, and again after every connect and birth
    /// message. Any thread.
    void publishState(MqttMessage message);
    /// Gives the broker up to `drain` to take what is queued, sets the status
    /// to "offline", disconnects and ends the thread; what is left is
    /// reported (UnsentAtStop). Safe to call twice.
    void stop(std::chrono::milliseconds drain);

    std::size_t queued() const;
    std::uint64_t dropped() const { return m_dropped; }
    bool connected() const { return m_connected; }

private:
    static constexpr int kQos = 1;
    /// Messages handed to the session and not yet acknowledged, at the most:
    /// libmosquitto's own window. More would only wait in its memory, out of
    /// the queue's bound, and could no longer be dropped.
    static constexpr std::size_t kHandedOverAtMost = 20;
    static constexpr char kOnline[] = "online";
    static constexpr char kOffline[] = "offline";

    struct Pending {
        MqttMessage message;
        int mid = 0; ///< 0: not yet handed to the session
    };

    void run();
    /// One attempt to reach the broker; a failure schedules the next.
    void attemptConnect();
    /// Waits for the broker's socket, a wake-up or the next attempt; poll()'s
    /// result, the socket's events in `revents`.
    int waitForSession(bool draining, std::chrono::steady_clock::time_point now, short& revents);
    bool openSession(std::string* error);
    void closeSession();
    void handOver();
    bool step(short revents);
    void onConnect(int rc);
    void onPublish(int mid);
    void onMessage(const std::string& topic, const std::string& payload);
    /// Discovery and the latest of each state, straight to the session.
    void announce();
    void scheduleRetry();
    /// Says the drops while connected once their burst is due, or at once
    /// without `now` (the connection ends).
    void reportDropBurst(std::optional<std::chrono::steady_clock::time_point> now);
    void report(const MqttEvent& event) const;
    void wake();

    const MqttSettings m_settings;
    const EventHandler m_onEvent;

    mutable std::mutex m_mutex;
    std::deque<Pending> m_queue;            // guarded by m_mutex
    /// The first m_handedOver of m_queue are with the session (mid set), the
    /// rest wait: handOver() hands them in order.
    std::size_t m_handedOver = 0;           // guarded by m_mutex
    std::uint64_t m_droppedInOutage = 0;    // guarded by m_mutex
    DropBurst m_droppedConnected;           // guarded by m_mutex
    std::map<std::string, std::string> m_states; // guarded by m_mutex
    std::set<std::string> m_changedStates;       // guarded by m_mutex: not yet sent since they changed
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopRequested{false};
    std::chrono::milliseconds m_drain{0};   // guarded by m_mutex

    // The thread's own.
    mosquitto* m_session = nullptr;
    bool m_refused = false;
    std::chrono::steady_clock::time_point m_nextAttempt{};
    std::uint64_t m_attempt = 0;
    operation::Backoff m_backoff{std::chrono::seconds(1), std::chrono::seconds(30)};

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

} // namespace meter::logger
