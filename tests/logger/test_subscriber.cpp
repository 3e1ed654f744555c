/*
 * Records what a broker on loopback delivers, so that a test can wait for messages and then
 * inspect them. The constructor only starts the connection; the library's own thread connects,
 * subscribes and runs the callbacks, which fill m_messages and m_subscribed under m_mutex and wake
 * a waiting test through m_changed. A test calls waitUntilSubscribed() before it relies on
 * delivery.
 */
#include "test_subscriber.h"

#include <mosquitto.h>

TestSubscriber::TestSubscriber(int port, const std::string& clientId, bool persistent, const std::string& user,
                               const std::string& password)
{
    mosquitto_lib_init();
    m_client = mosquitto_new(clientId.c_str(), !persistent, this);
    if (!m_client)
        return;
    if (!user.empty())
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    // Subscribing in this callback repeats it on each reconnect, which a client without a kept
    // session needs to go on receiving.
    mosquitto_connect_callback_set(m_client, [](mosquitto* client, void*, int rc) {
        if (rc == 0)
            mosquitto_subscribe(client, nullptr, "#", 1);
    });
    mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* self, int, int, const int*) {
        auto* me = static_cast<TestSubscriber*>(self);
        std::lock_guard lock(me->m_mutex);
        me->m_subscribed = true;
        me->m_changed.notify_all();
    });
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* me = static_cast<TestSubscriber*>(self);
        std::lock_guard lock(me->m_mutex);
        // The library frees the message after the callback, so topic and payload are copied; the
        // payload has a length and no guaranteed terminator.
        me->m_messages.push_back(
            {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
             m->retain});
        me->m_changed.notify_all();
    });
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    mosquitto_connect_async(m_client, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_client);
}

TestSubscriber::~TestSubscriber()
{
    if (m_client) {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, true);
        mosquitto_destroy(m_client);
    }
    mosquitto_lib_cleanup();
}

bool TestSubscriber::waitUntilSubscribed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_subscribed; });
}

std::vector<TestSubscriber::Message> TestSubscriber::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<TestSubscriber::Message> TestSubscriber::messagesOn(const std::string& topic) const
{
    std::vector<Message> on;
    // messages() locks and returns a copy; holding m_mutex here as well would deadlock, as it is
    // not recursive.
    for (const Message& m : messages())
        if (m.topic == topic)
            on.push_back(m);
    return on;
}

bool TestSubscriber::waitFor(const std::function<bool(const std::vector<Message>&)>& done,
                             std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // done runs with m_mutex held, so it has to use the vector it is given; calling messages()
    // from it would deadlock.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_messages); });
}

bool TestSubscriber::publish(const std::string& topic, const std::string& payload, bool retain)
{
    return mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                             retain) == MOSQ_ERR_SUCCESS;
}
