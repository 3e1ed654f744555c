/*
 * Keeps messages in a queue until the broker has acknowledged them, and sends them over a
 * libmosquitto session that is made anew for each connect attempt. Callers only change the queue
 * or the states under m_mutex and then wake the thread through a pipe; the thread turns socket
 * events into libmosquitto calls in step(), and the callbacks onConnect(), onPublish() and
 * onMessage() run inside those calls. step() ends in handOver(), which moves waiting messages into
 * the session. When a session closes, its unacknowledged messages count as waiting again, so the
 * next one sends them.
 */
#include "logger/mqtt_publisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring> // std::strerror

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

namespace meter::logger {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// libmosquitto's library state is process-wide; this keeps it set up while
/// any publisher lives.
class MosquittoLibrary {
public:
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
};

// The static is built once, at the first call, even if several threads arrive together. Cleanup
// runs at program exit, so stopping one publisher does not take the library from another.
void ensureLibrary()
{
    static MosquittoLibrary library;
}

std::string errorText(int rc)
{
    // This code only says that a system call failed; the cause is in errno, read as it stands at
    // the time of this call.
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
}

} // namespace

MqttPublisher::MqttPublisher(MqttSettings settings, EventHandler onEvent)
    : m_settings(std::move(settings)), m_onEvent(std::move(onEvent))
{
}

MqttPublisher::~MqttPublisher()
{
    // The thread must have ended before the pipe is closed, since it polls the read end.
    stop(0ms);
    for (int fd : {m_wakeRead, m_wakeWrite})
        if (fd >= 0)
            ::close(fd);
}

bool MqttPublisher::start(std::string* error)
{
    ensureLibrary();
    int pipeFds[2];
    // Both ends are non-blocking: the thread reads until nothing is left, and a caller of wake()
    // must not wait when the pipe is full.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    // A first session here, so that settings that can never work (a CA file
    // that cannot be read) fail at start, not on the thread later.
    if (!openSession(error))
        return false;
    // The trial session never connects. The thread opens its own, and the attempt time set below
    // makes that due at once.
    closeSession();
    m_nextAttempt = Clock::now();
    m_thread = std::thread([this] { run(); });
    return true;
}

void MqttPublisher::publish(MqttMessage message)
{
    bool firstDrop = false;
    {
        // The lock ends before report(), because the handler may call publish() or queued(), which
        // take the same mutex.
        std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(message), 0});
        // The oldest waiting go; those handed to the session may still
        // arrive, and a message counted as dropped must never.
        while (m_queue.size() - m_handedOver > m_settings.queueLimit) {
            // Index m_handedOver is the oldest waiting message. With a limit of 3, 2 handed over
            // and 6 in the queue, 4 are waiting, so index 2 goes and 3 remain. With a limit of 0
            // and nothing else waiting, this is the new message itself.
            m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(m_handedOver));
            ++m_dropped;
            if (m_connected)
                m_droppedConnected.add(Clock::now()); // said by the thread, once a burst
            else
                firstDrop = m_droppedInOutage++ == 0 || firstDrop;
        }
    }
    if (firstDrop)
        report({MqttEvent::Kind::QueueFull, m_settings.queueLimit, {}, {}});
    wake();
}

// The message's retain flag is not looked at: states are sent as retained by both announce() and
// handOver(). Several changes of a topic before the thread's next turn leave one entry, with the
// last payload.
void MqttPublisher::publishState(MqttMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        m_states[message.topic] = message.payload;
        m_changedStates.insert(message.topic);
    }
    wake();
}

void MqttPublisher::stop(std::chrono::milliseconds drain)
{
    // True before start() and after an earlier stop(), so a second call neither joins again nor
    // reports again.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_drain = drain;
    }
    // Set after m_drain, so that the thread, once it sees the flag, finds the drain time that
    // belongs to it.
    m_stopRequested = true;
    wake();
    m_thread.join();
    if (const std::size_t unsent = queued(); unsent > 0)
        report({MqttEvent::Kind::UnsentAtStop, unsent, {}, {}});
}

std::size_t MqttPublisher::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void MqttPublisher::wake()
{
    const char one = 1;
    // A failed write on a full pipe does no harm: the bytes already there wake the thread just as
    // well.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &one, 1);
}

void MqttPublisher::report(const MqttEvent& event) const
{
    if (m_onEvent)
        m_onEvent(event);
}

bool MqttPublisher::openSession(std::string* error)
{
    // A fresh session each time: what the last one had not got acknowledged
    // is in our queue, and would otherwise go out twice from libmosquitto's.
    m_session = mosquitto_new(nullptr, true, this);
    // Passing `this` to mosquitto_new() gives the callbacks their `self`. A null client id is
    // accepted only together with a clean session, the `true` argument.
    if (!m_session) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // Each step runs only if the one before succeeded, so rc holds the first failure. The will has
    // to be set before connecting, as it travels in the connect packet.
    int rc = mosquitto_int_option(m_session, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.user.empty())
        rc = mosquitto_username_pw_set(m_session, m_settings.user.c_str(),
                                       m_settings.password ? m_settings.password->c_str() : nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.caFile.empty())
        rc = mosquitto_tls_set(m_session, m_settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.statusTopic.empty())
        rc = mosquitto_will_set(m_session, m_settings.statusTopic.c_str(), static_cast<int>(std::strlen(kOffline)),
                                kOffline, kQos, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (error)
            *error = errorText(rc);
        closeSession();
        return false;
    }
    mosquitto_connect_callback_set(m_session, [](mosquitto*, void* self, int code) {
        static_cast<MqttPublisher*>(self)->onConnect(code);
    });
    mosquitto_publish_callback_set(m_session, [](mosquitto*, void* self, int mid) {
        static_cast<MqttPublisher*>(self)->onPublish(mid);
    });
    mosquitto_message_callback_set(m_session, [](mosquitto*, void* self, const mosquitto_message* m) {
        // The payload is not null-terminated, so its length decides the string's size.
        static_cast<MqttPublisher*>(self)->onMessage(
            m->topic ? m->topic : "",
            std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(std::max(m->payloadlen, 0))));
    });
    // A refusal belongs to the session that met it; left set, it would make step() end the new one
    // at its first turn.
    m_refused = false;
    return true;
}

// Works without a session too. Clearing each mid and the count puts the handed-over messages back
// among the waiting, still in their old order and ahead of newer ones. From then on they can be
// dropped for room as well.
void MqttPublisher::closeSession()
{
    if (m_session)
        mosquitto_destroy(m_session);
    m_session = nullptr;
    m_connected = false;
    std::lock_guard lock(m_mutex);
    for (Pending& p : m_queue)
        p.mid = 0;
    m_handedOver = 0;
}

void MqttPublisher::scheduleRetry()
{
    const auto delay = m_backoff.next();
    m_nextAttempt = Clock::now() + delay;
    // m_attempt is raised only when the next attempt begins, hence the 1 added: after a connection
    // that had succeeded it is 0, and the retry is announced as attempt 1.
    report({MqttEvent::Kind::RetryIn, m_attempt + 1, delay, {}});
}

void MqttPublisher::reportDropBurst(std::optional<Clock::time_point> now)
{
    std::uint64_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        dropped = now ? m_droppedConnected.due(*now) : m_droppedConnected.take();
    }
    if (dropped > 0)
        report({MqttEvent::Kind::DroppedWhileConnected, dropped, {}, {}});
}

void MqttPublisher::onConnect(int rc)
{
    if (rc != 0) {
        // Makes step() end the session once this callback has returned; the session must not be
        // destroyed from inside its own callback.
        m_refused = true;
        report({MqttEvent::Kind::Refused, m_attempt, {}, mosquitto_connack_string(rc)});
        return;
    }
    // Set before handOver(), which does nothing while this is false.
    m_connected = true;
    m_backoff.reset();
    m_attempt = 0;
    report({MqttEvent::Kind::Connected, 0, {}, {}});
    if (!m_settings.birthTopic.empty())
        mosquitto_subscribe(m_session, nullptr, m_settings.birthTopic.c_str(), kQos);
    // Goes before the queue, so that discovery and states are sent ahead of the readings that
    // waited.
    announce();
    std::uint64_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        dropped = m_droppedInOutage;
        m_droppedInOutage = 0;
    }
    if (dropped > 0)
        report({MqttEvent::Kind::DroppedWhileAway, dropped, {}, {}});
    handOver();
}

void MqttPublisher::announce()
{
    if (!m_settings.statusTopic.empty())
        mosquitto_publish(m_session, nullptr, m_settings.statusTopic.c_str(), static_cast<int>(std::strlen(kOnline)),
                          kOnline, kQos, true);
    for (const MqttMessage& m : m_settings.onConnect)
        mosquitto_publish(m_session, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(),
                          kQos, m.retain);
    // Sends from a copy, so callers of publish() are not held up while the states go out. Clearing
    // the changed topics under the same lock keeps handOver() from sending these payloads a second
    // time; a change made after it is marked anew.
    std::map<std::string, std::string> states;
    {
        std::lock_guard lock(m_mutex);
        states = m_states;
        m_changedStates.clear();
    }
    // No message id is kept for these. If the connection breaks before they arrive, the next
    // connect sends them all again.
    for (const auto& [topic, payload] : states)
        mosquitto_publish(m_session, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), kQos,
                          true);
}

void MqttPublisher::onMessage(const std::string& topic, const std::string& payload)
{
    // Home Assistant forgets what it was told when it restarts; its birth
    // message is the sign to tell it again.
    if (topic == m_settings.birthTopic && payload == kOnline) {
        report({MqttEvent::Kind::BirthSeen, 0, {}, {}});
        announce();
    }
}

// Runs when the broker has acknowledged a message. Ids of states and discovery match nothing here
// and are passed over. Acknowledgements may come out of order: with ids 5, 6 and 7 handed over,
// one for 6 leaves 5 and 7 at the front and the count at 2, so the handed-over messages still lead
// the queue.
void MqttPublisher::onPublish(int mid)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->mid == mid) {
            m_queue.erase(it);
            --m_handedOver;
            return;
        }
    }
}

void MqttPublisher::handOver()
{
    if (!m_connected)
        return;
    std::lock_guard lock(m_mutex);
    // Only the latest of a state matters: what changed while away goes out
    // with the rest of the states after the next connect.
    for (const std::string& topic : m_changedStates) {
        // The entry exists: publishState() writes the payload and marks the topic under one lock.
        const std::string& payload = m_states[topic];
        mosquitto_publish(m_session, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), kQos,
                          true);
    }
    m_changedStates.clear();
    for (Pending& p : m_queue) {
        // With 25 waiting and none handed over, 20 go now; the other 5 follow as acknowledgements
        // free places, since step() calls this every turn.
        if (m_handedOver >= kHandedOverAtMost)
            return;
        if (p.mid != 0)
            continue;
        int mid = 0;
        const MqttMessage& m = p.message;
        if (mosquitto_publish(m_session, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), kQos, m.retain) != MOSQ_ERR_SUCCESS)
            return; // the session is going; its loop step reports why
        // The id and the count change together under the lock, as publish() relies on the count to
        // find the first message it may drop.
        p.mid = mid;
        ++m_handedOver;
    }
}

/// One turn of libmosquitto's work after poll(); false when the session ended.
bool MqttPublisher::step(short revents)
{
    int rc = MOSQ_ERR_SUCCESS;
    // Errors and hang-ups go to the read step too, so that libmosquitto meets the failure and
    // returns its code.
    if (revents & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(m_session, 1);
    if (rc == MOSQ_ERR_SUCCESS && m_session && (revents & POLLOUT))
        rc = mosquitto_loop_write(m_session, 1);
    // Also runs when revents is 0, after a timeout or a wake-up: keep-alive needs it, and a newly
    // queued message reaches handOver() this way.
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(m_session);
    if (rc == MOSQ_ERR_SUCCESS && !m_refused) {
        handOver();
        return true;
    }
    // A refusal was already reported by onConnect(), with the broker's reason.
    if (!m_refused) {
        const bool wasConnected = m_connected;
        reportDropBurst(std::nullopt); // what went while connected is said before the loss
        report({wasConnected ? MqttEvent::Kind::Lost : MqttEvent::Kind::Failed, m_attempt, {}, errorText(rc)});
    }
    return false;
}

void MqttPublisher::attemptConnect()
{
    ++m_attempt;
    report({MqttEvent::Kind::Connecting, m_attempt, {}, {}});
    std::string error;
    if (!openSession(&error)) {
        report({MqttEvent::Kind::Failed, m_attempt, {}, error});
        // Success below only means that the attempt is under way; the broker's answer reaches
        // onConnect() from a later step(). On failure no session is left open, which is what lets
        // run() try again when the time comes.
        scheduleRetry();
    } else if (const int rc = mosquitto_connect_async(m_session, m_settings.host.c_str(), m_settings.port,
                                                      m_settings.keepAliveSeconds);
               rc != MOSQ_ERR_SUCCESS) {
        report({MqttEvent::Kind::Failed, m_attempt, {}, errorText(rc)});
        closeSession();
        scheduleRetry();
    }
}

} // namespace meter::logger
