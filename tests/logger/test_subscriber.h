#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

/// The test's own MQTT client: subscribes to everything with QoS 1 and keeps
/// each message it receives. With a session that outlives the connection
/// (`persistent`), the broker keeps what arrives while it is away, across a
/// restart of the broker, and the client reconnects by itself.
class TestSubscriber {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    TestSubscriber(int port, const std::string& clientId, bool persistent,
                   const std::string& user = {}, const std::string& password = {});
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    /// Publishes with QoS 1 as this client (Home Assistant's birth message, say).
    bool publish(const std::string& topic, const std::string& payload, bool retain);
    /// True once subscribed.
    bool waitUntilSubscribed(std::chrono::milliseconds timeout);
    std::vector<Message> messages() const;
    std::vector<Message> messagesOn(const std::string& topic) const;
    /// Waits until `done(messages)` holds; false after `timeout`.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& done, std::chrono::milliseconds timeout);

private:
    mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    bool m_subscribed = false;
};
