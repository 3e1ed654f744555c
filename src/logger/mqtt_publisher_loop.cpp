/*
 * Runs the publisher turn by turn: run() looks for a stop request, starts a connect attempt when
 * one is due, waits in waitForSession() and gives the socket's events to step(). When step()
 * returns false the session is closed and, unless draining, a retry is scheduled. After the loop,
 * a session that is still open is disconnected and destroyed.
 */
#include "logger/mqtt_publisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring> // std::strlen

#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

// The publisher's thread: its poll() over the broker's socket and the wake-up
// pipe, and the drain at stop.

namespace meter::logger {

using Clock = std::chrono::steady_clock;

int MqttPublisher::waitForSession(bool draining, std::chrono::steady_clock::time_point now, short& revents)
{
    pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {-1, 0, 0}};
    int timeoutMs = 1000; // libmosquitto's keep-alive housekeeping
    if (m_session) {
        fds[1].fd = mosquitto_socket(m_session);
        fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(m_session) ? POLLOUT : 0));
    } else if (!draining) {
        // Rounded up, since 0.4 ms cut to 0 would make poll() return at once, again and again. A
        // wait of 2500 ms is taken in turns of at most 1000.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_nextAttempt - now).count();
        timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
    }
    if (draining)
        timeoutMs = std::min(timeoutMs, 50);
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        char drain[64];
        // Emptied completely, so that many wake-ups cost one turn; the non-blocking read end ends
        // the loop.
        while (::read(m_wakeRead, drain, sizeof drain) > 0) {
        }
    }
    revents = ready > 0 ? fds[1].revents : 0;
    return ready;
}

void MqttPublisher::run()
{
    Clock::time_point drainUntil{};
    bool draining = false;
    bool offlineSent = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (m_stopRequested && !draining) {
            draining = true;
            std::lock_guard lock(m_mutex);
            drainUntil = now + m_drain;
        }
        if (draining) {
            bool empty = false;
            {
                std::lock_guard lock(m_mutex);
                empty = m_queue.empty();
            }
            // Without a connection nothing can be acknowledged, so the drain does not wait for a
            // retry.
            if (!m_connected || now >= drainUntil || (empty && offlineSent))
                break;
            if (empty && !offlineSent) {
                // Said before a clean disconnect, after which the broker
                // does not send the will.
                mosquitto_publish(m_session, nullptr, m_settings.statusTopic.c_str(),
                                  static_cast<int>(std::strlen(kOffline)), kOffline, kQos, true);
                offlineSent = true;
            }
        }
        if (!m_session && !draining && now >= m_nextAttempt)
            attemptConnect();

        short revents = 0;
        const int ready = waitForSession(draining, now, revents);
        if (ready < 0 && errno != EINTR)
            break;
        // Called after a timeout as well, for the keep-alive work and for newly queued messages.
        if (m_session && !step(revents)) {
            closeSession();
            if (draining)
                break;
            scheduleRetry();
        }
        reportDropBurst(Clock::now());
    }
    // Drops whose burst was not yet due would otherwise go unreported.
    reportDropBurst(std::nullopt);
    if (m_session) {
        if (m_connected) {
            mosquitto_disconnect(m_session);
            mosquitto_loop_write(m_session, 1);
        }
        closeSession();
    }
}

} // namespace meter::logger
