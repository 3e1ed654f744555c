// The MQTT publisher against a broker that takes the connection and never
// answers: the attempt is given up on at the keep-alive time, in words that
// say so, and tried again.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "logger/mqtt_publisher.h"
#include "silent_listener.h"

using namespace meter::logger;

TEST(MqttPublisherStall, ABrokerThatNeverAnswersIsGivenUpOnAtTheKeepAliveAndSaidSo)
{
    const SilentListener broker;
    ASSERT_NE(broker.port(), 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<MqttEvent> events;
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.port();
    settings.statusTopic = "meter/test/status";
    settings.keepAliveSeconds = 5; // the least libmosquitto takes
    MqttPublisher publisher(settings, [&](const MqttEvent& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        changed.notify_all();
    });
    std::string error;
    ASSERT_TRUE(publisher.start(&error)) << error;
    publisher.publish({"meter/test/1/state", "{}", false});

    std::unique_lock lock(mutex);
    const auto failed = [&] {
        for (const MqttEvent& e : events)
            if (e.kind == MqttEvent::Kind::Failed || e.kind == MqttEvent::Kind::Lost)
                return true;
        return false;
    };
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(40), failed));
    for (const MqttEvent& e : events) {
        if (e.kind == MqttEvent::Kind::Failed || e.kind == MqttEvent::Kind::Lost) {
            EXPECT_NE(e.detail.find("keep-alive"), std::string::npos) << e.detail;
            break;
        }
    }
    // And tried again, not left waiting.
    const auto retried = [&] {
        for (const MqttEvent& e : events)
            if (e.kind == MqttEvent::Kind::RetryIn)
                return true;
        return false;
    };
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), retried));
    lock.unlock();
    publisher.stop(std::chrono::milliseconds(0));
}
